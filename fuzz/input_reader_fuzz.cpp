// Fuzz target: the input reader's framing on arbitrary byte streams. The stream is served
// whole, in pieces of one size, or in pieces of varying sizes with an occasional read error;
// a line near the length limit can be padded in. Every line (and every read error) must get
// exactly one outcome, in order: the post that decode_input_line gives for it, or one
// "protocol-error" line; InputClosed comes exactly once and last.
//
// Input layout: six header bytes, then the stream.
//   0: bit 0 smoke mode; bits 1-2 how the stream is served; bits 3-4 both set: pad a long line in
//   1: piece size, or the seed of the piece sizes
//   2-3: padding length around the limit; 4: where the padding goes; 5: what it is made of

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz_support.hpp"
#include "tray/fake/platform.hpp"
#include "tray/loop_message.hpp"
#include "tray/protocol/decode_line.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/protocol/input_reader.hpp"

namespace {

using quill::fuzz::check;
using quill::fuzz::ReadUnit;

constexpr std::size_t HEADER = 6;
const std::string PROTOCOL_ERROR_LINE = "{\"event\":\"protocol-error\"}";

// A stream served as scripted: runs of bytes, each in pieces, and read errors between them.
class ScriptedInput : public quill::InputStream {
 public:
  struct Segment {
    bool error = false;
    std::string bytes;
  };

  explicit ScriptedInput(std::vector<Segment> segments) : segments_(std::move(segments)) {}

  ReadResult read(char* buffer, std::size_t capacity) override {
    while (next_ < segments_.size() && !segments_[next_].error && offset_ == segments_[next_].bytes.size()) {
      ++next_;
      offset_ = 0;
    }
    if (next_ == segments_.size()) return {ReadStatus::End, 0};
    const Segment& segment = segments_[next_];
    if (segment.error) {
      ++next_;
      return {ReadStatus::Error, 0};
    }
    std::size_t n = std::min(capacity, segment.bytes.size() - offset_);
    std::memcpy(buffer, segment.bytes.data() + offset_, n);
    offset_ += n;
    return {ReadStatus::Data, n};
  }

 private:
  std::vector<Segment> segments_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
};

// Cuts the stream into segments of pseudo-random sizes, with a read error now and then
// (never two in a row, so that no reader may take them for a stream that only fails).
std::vector<ScriptedInput::Segment> script(std::string_view stream, std::uint64_t seed, bool with_errors) {
  quill::fuzz::SplitMix random(seed);
  std::vector<ScriptedInput::Segment> segments;
  while (!stream.empty()) {
    if (with_errors && random.next() % 6 == 0 && (segments.empty() || !segments.back().error)) {
      segments.push_back({true, {}});
    }
    std::uint64_t pick = random.next();
    std::size_t size = pick % 8 == 0 ? 1 + (pick >> 8) % 70000 : 1 + (pick >> 8) % 16;
    size = std::min(size, stream.size());
    segments.push_back({false, std::string(stream.substr(0, size))});
    stream.remove_prefix(size);
  }
  return segments;
}

// The units a reader must answer, by the framing rules: read errors drop the partial line.
std::vector<ReadUnit> expected_units(const std::vector<ScriptedInput::Segment>& segments) {
  std::vector<ReadUnit> units;
  std::string pending;
  for (const auto& segment : segments) {
    if (segment.error) {
      pending.clear();
      units.push_back({true, {}});
      continue;
    }
    // Only the new bytes can hold a line feed.
    std::string_view bytes = segment.bytes;
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n')) {
      pending += bytes.substr(0, lf + 1);
      units.push_back({false, std::move(pending)});
      pending.clear();
      bytes.remove_prefix(lf + 1);
    }
    pending += bytes;
  }
  if (!pending.empty()) units.push_back({false, pending});
  return units;
}

// The message a line must be posted as, or nothing when it must be a "protocol-error".
std::optional<quill::LoopMessage> expected_post(const ReadUnit& unit, bool smoke) {
  if (unit.read_error || !quill::fuzz::is_valid_utf8(unit.raw)) return std::nullopt;
  std::string_view line = quill::fuzz::strip_line_ending(unit.raw);
  if (line.size() > quill::MAX_LINE_BYTES) return std::nullopt;
  quill::DecodedLine decoded = quill::decode_input_line(line, smoke);
  if (auto* state = std::get_if<quill::TrayState>(&decoded)) return quill::State{std::move(*state)};
  if (auto* request = std::get_if<quill::ExerciseMenu>(&decoded)) return quill::ExerciseMenu{request->entry_id};
  return std::nullopt;
}

// True when the posted message is the one expected.
bool same_message(const quill::LoopMessage& posted, const quill::LoopMessage& expected) {
  if (const auto* a = std::get_if<quill::State>(&posted)) {
    const auto* b = std::get_if<quill::State>(&expected);
    return b != nullptr && a->state == b->state;
  }
  if (const auto* a = std::get_if<quill::ExerciseMenu>(&posted)) {
    const auto* b = std::get_if<quill::ExerciseMenu>(&expected);
    return b != nullptr && a->entry_id == b->entry_id;
  }
  return false;
}

// The stream with a run of filler bytes around the line length limit put in.
std::string padded(std::string_view body, const std::uint8_t* header) {
  // Runs of each filler, built once, long enough for every padding length.
  static const std::array<std::string, 4> runs = [] {
    std::array<std::string, 4> built;
    const char* const fillers[] = {" ", "x", "\xc3\xa9", "\t"};
    for (std::size_t i = 0; i < built.size(); ++i) {
      while (built[i].size() < quill::MAX_LINE_BYTES + 512) built[i] += fillers[i];
    }
    return built;
  }();
  const std::string& run = runs[header[5] % 4];
  std::size_t length = quill::MAX_LINE_BYTES - 512 + ((header[2] | (header[3] << 8)) % 1024);
  length -= length % (run[0] == '\xc3' ? 2 : 1);  // whole characters only
  std::size_t at = body.empty() ? 0 : header[4] % (body.size() + 1);
  std::string stream;
  stream.reserve(body.size() + length);
  stream.append(body.substr(0, at)).append(run, 0, length).append(body.substr(at));
  return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  std::uint8_t header[HEADER] = {};
  std::memcpy(header, bytes, std::min(size, HEADER));
  std::string_view body(reinterpret_cast<const char*>(bytes), size);
  body.remove_prefix(std::min(size, HEADER));

  const bool smoke = (header[0] & 1) != 0;
  const int serving = (header[0] >> 1) & 3;
  std::string stream = (header[0] & 0x18) == 0x18 ? padded(body, header) : std::string(body);

  std::unique_ptr<quill::InputStream> input;
  std::vector<ScriptedInput::Segment> segments;
  if (serving < 2) {
    input = std::make_unique<quill::fake::StringInput>(stream, serving == 0 ? SIZE_MAX : header[1] + 1u);
    segments.push_back({false, stream});
  } else {
    segments = script(stream, header[1] * 0x100000001ull + size, serving == 3);
    input = std::make_unique<ScriptedInput>(segments);
  }

  auto queue = std::make_shared<quill::MessageQueue>(nullptr);
  quill::fake::StringOutput output;
  quill::set_event_output(&output);
  quill::run_input_reader(*input, quill::LoopProxy(queue), smoke);
  quill::set_event_output(nullptr);

  std::vector<quill::LoopMessage> posted;
  while (auto message = queue->pop()) posted.push_back(std::move(*message));
  check(!posted.empty() && std::holds_alternative<quill::InputClosed>(posted.back()), "InputClosed is not last");
  posted.pop_back();

  std::size_t expected_errors = 0, next_post = 0;
  for (const ReadUnit& unit : expected_units(segments)) {
    std::optional<quill::LoopMessage> expected = expected_post(unit, smoke);
    if (!expected) {
      ++expected_errors;
      continue;
    }
    check(next_post < posted.size(), "a line that should be posted was not");
    check(same_message(posted[next_post], *expected), "a line was posted as another message or out of order");
    ++next_post;
  }
  check(next_post == posted.size(), "more messages posted than lines (or InputClosed twice)");

  std::size_t error_lines = 0;
  std::string_view text = output.text;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    check(lf != std::string_view::npos, "output ends inside a line");
    check(text.substr(0, lf) == PROTOCOL_ERROR_LINE, "the reader wrote something other than protocol-error");
    ++error_lines;
    text.remove_prefix(lf + 1);
  }
  check(error_lines == expected_errors, "protocol-error lines differ from the rejected lines");
  return 0;
}
