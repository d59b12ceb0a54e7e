// The input reader over a stream of ordinary lines, and the event writer per line.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "tray/fake/platform.hpp"
#include "tray/loop_message.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/protocol/input_reader.hpp"

namespace quill {
namespace {

const char* const TYPICAL_LINE =
    R"({"status":"ready","iconStatus":"ready","tooltip":"Quillmere: all files up to date","menu":[)"
    R"({"id":"status","text":"Quillmere is running","enabled":false},)"
    R"({"id":"open","text":"Open Quillmere","enabled":true,"action":"open"},)"
    R"({"id":"more","text":"More","enabled":true,"children":[)"
    R"({"id":"logs","text":"Show logs","enabled":true,"action":"logs"},)"
    R"({"id":"about","text":"About","enabled":true,"action":"about"}]},)"
    R"({"id":"sep","text":"","enabled":true,"separator":true},)"
    R"({"id":"quit","text":"Quit","enabled":true,"action":"quit"}]})";

// 10,000 lines through the reader: nine states to one rejected line, CRLF and LF endings.
void BM_ReaderOrdinaryLines(benchmark::State& state) {
  std::string text;
  const int lines = 10000;
  for (int i = 0; i < lines; ++i) text += i % 10 == 9 ? "not json\n" : std::string(TYPICAL_LINE) + (i % 2 ? "\r\n" : "\n");
  fake::StringOutput output;
  set_event_output(&output);
  auto queue = std::make_shared<MessageQueue>(nullptr);
  for (auto _ : state) {
    fake::StringInput input(text, static_cast<std::size_t>(state.range(0)));
    run_input_reader(input, LoopProxy(queue), false);
    while (queue->pop()) {
    }
    output.text.clear();
  }
  set_event_output(nullptr);
  state.SetItemsProcessed(state.iterations() * lines);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Output that keeps nothing.
class NullOutput : public OutputStream {
 public:
  void write(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
  void flush() override {}
};

void BM_FormatEventLine(benchmark::State& state) {
  nlohmann::json payload = {{"event", "state-applied"}, {"status", "partial"}};
  for (auto _ : state) benchmark::DoNotOptimize(format_event_line(payload));
}

// emit_event whole: payload, line, lock, write.
void BM_EmitStateApplied(benchmark::State& state) {
  NullOutput output;
  set_event_output(&output);
  for (auto _ : state) emit_event("state-applied", {{"status", "partial"}});
  set_event_output(nullptr);
}

// Served in 4 KiB pieces and in pieces as large as the reader asks for.
BENCHMARK(BM_ReaderOrdinaryLines)->Arg(4096)->Arg(1 << 30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatEventLine);
BENCHMARK(BM_EmitStateApplied);

}  // namespace
}  // namespace quill
