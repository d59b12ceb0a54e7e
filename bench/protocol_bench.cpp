// Cost of reading one control line: decoding (parse, read, validate) and the reader loop.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tray/loop_message.hpp"
#include "tray/protocol/decode_line.hpp"
#include "tray/protocol/input_reader.hpp"
#include "tray/protocol/messages.hpp"
#include "tray/protocol/validation.hpp"

namespace quill {
namespace {

using nlohmann::json;

json entry_json(const std::string& id, const std::string& text, const std::string& action = "") {
  json e = {{"id", id}, {"text", text}, {"enabled", true}};
  if (!action.empty()) e["action"] = action;
  return e;
}

// A state as a controller sends it day to day: 8 entries, one of them a small submenu.
std::string typical_line() {
  json menu = json::array({entry_json("status", "Quillmere is running"), entry_json("open", "Open Quillmere", "open"),
                           entry_json("pause", "Pause syncing", "pause")});
  json sub = entry_json("more", "More");
  sub["children"] = json::array({entry_json("logs", "Show logs", "logs"), entry_json("about", "About", "about")});
  menu.push_back(sub);
  menu.push_back({{"id", "sep"}, {"text", ""}, {"enabled", false}, {"separator", true}});
  menu.push_back(entry_json("quit", "Quit", "quit"));
  json state = {{"status", "ready"}, {"iconStatus", "ready"}, {"tooltip", "Quillmere: all files up to date"}, {"menu", menu}};
  return state.dump();
}

// A state at every limit: 20 top-level entries, 32 entries in all, 64-character texts and ids.
std::string full_line() {
  const std::string text(64, 'T');
  json menu = json::array();
  int child = 0;
  for (int i = 0; i < 20; ++i) {
    std::string id = std::to_string(i);
    id.resize(64, 'i');
    json e = entry_json(id, text, i % 3 == 0 ? "" : std::string(64, 'a'));
    if (i % 3 == 0 && child < 12) {
      e["children"] = json::array();
      for (int k = 0; k < 2 && child < 12; ++k, ++child) {
        std::string child_id = "c" + std::to_string(child);
        child_id.resize(64, 'c');
        e["children"].push_back(entry_json(child_id, text, std::string(64, 'a')));
      }
    }
    menu.push_back(e);
  }
  json state = {{"status", "partial"}, {"iconStatus", "busy"}, {"tooltip", std::string(64, 't')}, {"menu", menu}};
  return state.dump();
}

// The longest line accepted: a typical state whose tooltip fills it to 65536 bytes.
std::string max_line() {
  json state = json::parse(typical_line());
  std::string line = state.dump();
  state["tooltip"] = std::string(MAX_LINE_BYTES - line.size() + state["tooltip"].get_ref<const std::string&>().size(), 'x');
  return state.dump();
}

void decode(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    DecodedLine decoded = decode_input_line(line, false);
    if (!std::holds_alternative<TrayState>(decoded)) state.SkipWithError("the line was rejected");
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
  state.counters["line_bytes"] = static_cast<double>(line.size());
}

void BM_DecodeTypicalState(benchmark::State& state) { decode(state, typical_line()); }
void BM_DecodeFullState(benchmark::State& state) { decode(state, full_line()); }
void BM_DecodeMaxLine(benchmark::State& state) { decode(state, max_line()); }

void BM_ValidateFullState(benchmark::State& state) {
  auto decoded = decode_input_line(full_line(), false);
  const TrayState& tray_state = std::get<TrayState>(decoded);
  for (auto _ : state) benchmark::DoNotOptimize(validate_state(tray_state));
}

void BM_ValidateTypicalState(benchmark::State& state) {
  auto decoded = decode_input_line(typical_line(), false);
  const TrayState& tray_state = std::get<TrayState>(decoded);
  for (auto _ : state) benchmark::DoNotOptimize(validate_state(tray_state));
}

// Serves `size` bytes of one line without holding them, then a line feed.
class GeneratedLine : public InputStream {
 public:
  explicit GeneratedLine(std::size_t size) : remaining_(size) {}
  ReadResult read(char* buffer, std::size_t capacity) override {
    if (remaining_ == 0) {
      if (ended_) return {ReadStatus::End, 0};
      ended_ = true;
      buffer[0] = '\n';
      return {ReadStatus::Data, 1};
    }
    std::size_t n = std::min(capacity, remaining_);
    std::memset(buffer, 'x', n);
    remaining_ -= n;
    return {ReadStatus::Data, n};
  }

 private:
  std::size_t remaining_;
  bool ended_ = false;
};

// Skipping an over-long line: the cost per byte of a line that is never stored.
void BM_ReaderSkipsOverlongLine(benchmark::State& state) {
  const std::size_t size = std::size_t{64} << 20;
  auto queue = std::make_shared<MessageQueue>(nullptr);
  for (auto _ : state) {
    GeneratedLine input(size);
    run_input_reader(input, LoopProxy(queue), false);
    while (queue->pop()) {
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(BM_DecodeTypicalState);
BENCHMARK(BM_DecodeFullState);
BENCHMARK(BM_DecodeMaxLine);
BENCHMARK(BM_ValidateTypicalState);
BENCHMARK(BM_ValidateFullState);
BENCHMARK(BM_ReaderSkipsOverlongLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quill
