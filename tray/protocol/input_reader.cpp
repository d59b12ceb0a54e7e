#include "tray/protocol/input_reader.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tray/protocol/decode_line.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/protocol/utf8.hpp"

namespace quill {
namespace {

// Bytes asked of the stream per read.
constexpr std::size_t READ_CHUNK_BYTES = 64 * 1024;

// Bytes kept of one line: the limit plus the carriage return that may stand before its
// line feed. A longer line is no longer stored, only skipped up to its line feed.
constexpr std::size_t MAX_STORED_BYTES = MAX_LINE_BYTES + 1;

// Answers a rejected line or a failed read.
void emit_protocol_error() { emit_event("protocol-error"); }

// Gives one complete line its one outcome: a post or a "protocol-error". bytes lacks the
// line feed; too_long says the line was cut off and skipped.
void handle_line(std::string_view bytes, bool ended_by_line_feed, bool too_long, const LoopProxy& proxy,
                 bool smoke_mode) {
  if (too_long || !is_valid_utf8(bytes)) return emit_protocol_error();
  if (ended_by_line_feed && bytes.ends_with('\r')) bytes.remove_suffix(1);
  if (bytes.size() > MAX_LINE_BYTES) return emit_protocol_error();

  DecodedLine decoded = decode_input_line(bytes, smoke_mode);
  // What the loop does with a post, or whether it is still there to take it, is its own
  // business: a closed queue drops the message and reading goes on.
  if (auto* request = std::get_if<ExerciseMenu>(&decoded)) {
    (void)proxy.send(std::move(*request));
  } else if (auto* state = std::get_if<TrayState>(&decoded)) {
    (void)proxy.send(State{std::move(*state)});
  } else {
    emit_protocol_error();
  }
}

}  // namespace

void run_input_reader(InputStream& input, LoopProxy proxy, bool smoke_mode) {
  std::vector<char> chunk(READ_CHUNK_BYTES);
  // The part of the current line read so far. It never grows past MAX_STORED_BYTES, so a
  // line of any length costs the same memory.
  std::string line;
  line.reserve(MAX_STORED_BYTES);
  bool too_long = false;
  int errors_in_a_row = 0;

  // Adds bytes of the current line, or gives up storing it once it is too long.
  auto store = [&](std::string_view bytes) {
    if (too_long) return;
    if (line.size() + bytes.size() > MAX_STORED_BYTES) {
      too_long = true;
      line.clear();
      return;
    }
    line.append(bytes);
  };

  for (;;) {
    InputStream::ReadResult result = input.read(chunk.data(), chunk.size());
    if (result.status == InputStream::ReadStatus::Error) {
      // The part of the line read before the error is lost; the error is its answer.
      line.clear();
      too_long = false;
      emit_protocol_error();
      if (++errors_in_a_row >= MAX_READ_ERRORS_IN_A_ROW) break;
      continue;
    }
    if (result.status == InputStream::ReadStatus::End || result.bytes == 0) break;
    errors_in_a_row = 0;

    std::string_view data(chunk.data(), std::min(result.bytes, chunk.size()));
    for (std::size_t feed = data.find('\n'); feed != std::string_view::npos; feed = data.find('\n')) {
      std::string_view tail = data.substr(0, feed);
      if (line.empty() && !too_long) {
        // The whole line lies in this chunk: use it where it is.
        handle_line(tail, true, tail.size() > MAX_STORED_BYTES, proxy, smoke_mode);
      } else {
        store(tail);
        handle_line(line, true, too_long, proxy, smoke_mode);
      }
      line.clear();
      too_long = false;
      data.remove_prefix(feed + 1);
    }
    store(data);
  }

  // A last line without a line feed is taken whole.
  if (!line.empty() || too_long) handle_line(line, false, too_long, proxy, smoke_mode);
  (void)proxy.send(InputClosed{});
}

}  // namespace quill
