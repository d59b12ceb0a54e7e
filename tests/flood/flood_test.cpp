// The real tray program in smoke mode under a flood of input: valid states, rejected lines,
// over-long lines and invalid UTF-8, written by one thread while another reads the answers;
// and a controller that closes its end of standard output in the middle of the stream.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tray_process.hpp"

namespace quill {
namespace {

using testing_support::TrayProcess;
using testing_support::random_identity;
using testing_support::start_tray;
using testing_support::PROTOCOL_ERROR;
using testing_support::VISIBLE;
using testing_support::READY;

const std::array<std::string, 5> STATUSES{"busy", "ready", "partial", "stopped", "suspended"};
constexpr std::size_t LIMIT = 65536;

double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A valid state line (without its ending); shape picks one of three menus.
std::string state_line(const std::string& status, const std::string& icon_status, const std::string& tooltip,
                       int shape) {
  std::string menu = R"([{"id":"logs","text":"Open logs","enabled":true,"action":"logs"})";
  if (shape % 3 == 1) menu += R"(,{"id":"sep","text":"","enabled":true,"separator":true})";
  if (shape % 3 == 2) {
    menu += R"(,{"id":"more","text":"More \u00e9","enabled":true,"children":[["about","About",true,"about"]]})";
  }
  menu += "]";
  return R"({"status":")" + status + R"(","iconStatus":")" + icon_status + R"(","tooltip":")" + tooltip +
         R"(","menu":)" + menu + "}";
}

// The flood: every line with its ending, and the statuses that must come back, in order.
struct Flood {
  std::vector<std::string> lines;
  std::vector<std::string> applied_statuses;
  std::size_t rejected = 0;
  std::size_t bytes = 0;
};

// Mixes valid states (a quarter of the lines) with invalid JSON, invalid states, invalid
// UTF-8, empty lines and lines just over (rejected) or exactly at (applied) the length
// limit; endings are LF or CRLF. Every state has its own tooltip; one in ten rebuilds the
// menu and one in fifty changes the icon, which is what costs most under Wine.
Flood make_flood(std::size_t count) {
  std::mt19937 random(20240601);
  Flood flood;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string icon = "ready";
  int shape = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& status = STATUSES[pick(5)];
    if (pick(50) == 0) icon = STATUSES[pick(5)];
    if (pick(10) == 0) shape = static_cast<int>(pick(3));
    std::string tooltip = "Quillmere \xc2\xb7 line " + std::to_string(i);
    std::string line;
    bool valid = false;
    std::size_t kind = i % 2000 == 7 ? 100 : i % 2000 == 1007 ? 101 : pick(20);
    if (kind < 5) {
      line = state_line(status, icon, tooltip, shape);
      valid = true;
    } else if (kind < 9) {
      line = pick(2) == 0 ? "{\"status\":" : "not json at all";
    } else if (kind < 12) {
      line = state_line("Ready", icon, tooltip, shape);  // not a status word
    } else if (kind < 14) {
      line = R"({"status":"ready","iconStatus":"ready","tooltip":"","menu":[]})";  // empty menu
    } else if (kind < 18) {
      line = state_line(status, icon, tooltip + (pick(2) == 0 ? "\xff" : "\xe9t\xc3"), shape);  // invalid UTF-8
    } else if (kind < 20) {
      line = pick(2) == 0 ? std::string() : std::string("   \t");
    } else if (kind == 100) {
      // Over the limit by a little or a lot.
      std::string base = state_line(status, icon, "", shape);
      line = state_line(status, icon, std::string(LIMIT + 1 + pick(8000) - base.size(), 'x'), shape);
    } else {
      // Exactly at the limit: still a valid state.
      std::string base = state_line(status, icon, "", shape);
      line = state_line(status, icon, std::string(LIMIT - base.size(), 'y'), shape);
      valid = true;
    }
    if (valid) {
      flood.applied_statuses.push_back(status);
    } else {
      ++flood.rejected;
    }
    line += pick(4) == 0 ? "\r\n" : "\n";
    flood.bytes += line.size();
    flood.lines.push_back(std::move(line));
  }
  return flood;
}

// Writes lines to the child on a thread of its own, at most `window` lines ahead of the
// answers counted with answered() (no limit when window is 0); joined when destroyed
// (after the child is gone, if need be).
class Writer {
 public:
  Writer(TrayProcess& child, const std::vector<std::string>& lines, std::size_t window = 0)
      : done_(finished_.get_future()), thread_([&child, &lines, window, this] {
          bool ok = true;
          std::string chunk;
          for (std::size_t i = 0; i < lines.size() && ok; ++i) {
            chunk += lines[i];
            if ((i + 1) % 64 != 0 && i + 1 != lines.size()) continue;
            if (window != 0) {
              std::unique_lock lock(mutex_);
              changed_.wait(lock, [&] { return stop_ || i + 1 <= answered_ + window; });
              if (stop_) break;
            }
            ok = child.write(chunk);
            chunk.clear();
          }
          finished_.set_value(ok);
        }) {}
  ~Writer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Counts one more answer read, letting the writer go further ahead.
  void answered() {
    {
      std::lock_guard lock(mutex_);
      ++answered_;
    }
    changed_.notify_all();
  }

  // Whether all lines were written, once the writer is done; nothing if it is still blocked.
  std::optional<bool> wait(std::chrono::seconds limit) {
    if (done_.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return done_.get();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t answered_ = 0;
  bool stop_ = false;
  std::promise<bool> finished_;
  std::future<bool> done_;
  std::thread thread_;
};

// A smoke-mode tray that has said "ready" and "tray-visible".
class FloodedTray : public testing::Test {
 protected:
  void SetUp() override {
    tray = start_tray(random_identity(), {"--smoke"});
    ASSERT_EQ(tray->read_line(30000), READY);
    ASSERT_EQ(tray->read_line(), VISIBLE);
  }

  std::unique_ptr<TrayProcess> tray;
};

TEST_F(FloodedTray, AnswersEveryOneOfAHundredThousandLinesOnceWithFlatMemory) {
  const Flood flood = make_flood(100000);
  const std::size_t before = tray->peak_memory();
  const auto started = std::chrono::steady_clock::now();

  std::size_t early = 0;
  std::size_t applied = 0, rejected = 0, out_of_order = 0, unexpected = 0;
  {
    // Up to 2000 lines ahead of the answers: a busy controller, without a backlog that
    // would hide a leak in the growth of the loop's queue.
    Writer writer(*tray, flood.lines, 2000);
    const std::string applied_prefix = R"({"event":"state-applied","status":")";
    for (std::size_t answers = 0; answers < flood.lines.size(); ++answers) {
      std::optional<std::string> line = tray->read_line(30000);
      if (!line) {
        tray->kill();
        FAIL() << "no answer after " << answers << " answers (" << applied << " applied, " << rejected
               << " rejected)";
      }
      writer.answered();
      if (*line == PROTOCOL_ERROR) {
        ++rejected;
      } else if (line->starts_with(applied_prefix) && line->ends_with("\"}")) {
        std::string status = line->substr(applied_prefix.size(), line->size() - applied_prefix.size() - 2);
        if (applied >= flood.applied_statuses.size() || status != flood.applied_statuses[applied]) ++out_of_order;
        ++applied;
      } else {
        if (++unexpected <= 5) ADD_FAILURE() << "unexpected line: " << line->substr(0, 200);
      }
      if (answers + 1 == flood.lines.size() / 10) early = tray->peak_memory();
    }
    EXPECT_EQ(writer.wait(std::chrono::seconds(30)), std::optional<bool>(true));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::size_t after = tray->peak_memory();

  EXPECT_EQ(applied, flood.applied_statuses.size());
  EXPECT_EQ(rejected, flood.rejected);
  EXPECT_EQ(out_of_order, 0u) << "state-applied statuses out of order";
  EXPECT_EQ(unexpected, 0u);

  tray->close_input();
  EXPECT_EQ(tray->wait(30000), 0);
  EXPECT_EQ(tray->read_line(1000), std::nullopt) << "nothing more after the answers";
  EXPECT_EQ(tray->errors(), "") << "nothing on standard error (a sanitizer's report included)";

  // Ten per cent in, the program has seen over-long lines and every menu shape, so whatever
  // it keeps has grown to its size; 90,000 lines more must not add to it (a leak of a few
  // hundred bytes a line would show as tens of MiB).
#ifndef QUILL_SANITIZED
  EXPECT_LT(after, early + 8 * 1024 * 1024)
      << "peak memory grew from " << mib(early) << " MiB to " << mib(after) << " MiB";
#else
  // AddressSanitizer keeps freed blocks in quarantine, so memory grows with the traffic;
  // its LeakSanitizer checks for leaks at the exit instead (the exit status above).
#endif
  std::printf("flood: %zu lines (%.1f MiB, %zu applied, %zu rejected) answered in %.1f s (%.0f lines/s)\n",
              flood.lines.size(), mib(flood.bytes), applied, rejected, seconds, flood.lines.size() / seconds);
  std::printf("flood: peak memory %.1f MiB at ready, %.1f MiB after 10%% of the lines, %.1f MiB at the end\n",
              mib(before), mib(early), mib(after));
  RecordProperty("seconds", std::to_string(seconds));
  RecordProperty("peak_memory_at_ready", std::to_string(before));
  RecordProperty("peak_memory_at_end", std::to_string(after));
}

TEST_F(FloodedTray, KeepsConsumingInputAfterTheControllerClosesItsEndOfStdout) {
  std::vector<std::string> first, rest;
  for (std::size_t i = 0; i < 20; ++i) first.push_back(state_line(STATUSES[i % 5], "busy", "x", 0) + "\n");
  // Several MiB, far more than the pipe and the reader's buffer hold: only a program that
  // keeps reading lets all of it through. One line in five is a state to apply.
  for (std::size_t i = 0; i < 10000; ++i) {
    rest.push_back(i % 5 == 0 ? state_line(STATUSES[i % 5], "busy", std::string(300, 't'), static_cast<int>(i % 3)) + "\n"
                              : "not json " + std::string(400, 'n') + "\n");
  }

  for (const auto& line : first) ASSERT_TRUE(tray->write(line));
  for (std::size_t i = 0; i < first.size(); ++i) {
    ASSERT_EQ(tray->read_line(), R"({"event":"state-applied","status":")" + STATUSES[i % 5] + "\"}");
  }

  tray->close_output();
  {
    Writer writer(*tray, rest);
    std::optional<bool> written = writer.wait(std::chrono::seconds(120));
    if (!written) tray->kill();  // unblocks the writer
    ASSERT_EQ(written, std::optional<bool>(true)) << "the program stopped reading its input";
  }
  EXPECT_EQ(tray->wait(300), std::nullopt) << "the program must still run until its input ends";
  tray->close_input();
  // It may still have states queued to apply before it sees the end.
  EXPECT_EQ(tray->wait(120000), 0);
  EXPECT_EQ(tray->errors(), "");
}


// ---- Unpaced floods: 60,000 states written as fast as the pipe takes them ----------------

constexpr std::size_t FLOOD_STATES = 60000;

// Flood state number i with its line feed. The status word cycles, so that acknowledgements
// name their states; tooltip, menu shape and icon change every `every` states.
struct FloodPace {
  std::size_t tooltip, menu, icon;
};

std::string flood_state(std::size_t i, FloodPace every) {
  return state_line(STATUSES[i % 5], STATUSES[(i / every.icon) % 5], "Quillmere \xc2\xb7 " + std::to_string(i / every.tooltip),
                    static_cast<int>(i / every.menu)) +
         "\n";
}

// The peak memory read every few milliseconds until the program exits; whether it exited
// within limit_ms, and with which status.
struct Watched {
  std::size_t peak = 0;
  std::optional<int> status;
};

Watched watch_until_exit(TrayProcess& tray, int limit_ms) {
  Watched watched;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!(watched.status = tray.wait(5))) {
    watched.peak = std::max(watched.peak, tray.peak_memory());
    if (std::chrono::steady_clock::now() > give_up) break;
  }
  return watched;
}

// Normal mode: states are only looked at, so a flood must neither pile up in memory nor
// hold up the exit. Each state here changes the tooltip and the icon, and every other one
// the menu: about 6 ms each under Wine, so a tray that showed them all would need six
// minutes after the end of its input.
TEST(UnpacedFlood, NormalModeKeepsMemoryFlatAndExitsPromptlyAtTheEnd) {
  auto tray = start_tray(random_identity());
  ASSERT_EQ(tray->read_line(30000), READY);
  ASSERT_EQ(tray->read_line(), VISIBLE);
  const std::size_t before = tray->peak_memory();

  std::vector<std::string> lines;
  for (std::size_t i = 0; i < FLOOD_STATES; ++i) lines.push_back(flood_state(i, {1, 2, 1}));
  {
    Writer writer(*tray, lines);
    std::optional<bool> written = writer.wait(std::chrono::seconds(300));
    if (!written) tray->kill();  // unblocks the writer
    ASSERT_EQ(written, std::optional<bool>(true)) << "the tray stopped reading its input";
  }
  const std::size_t at_end = tray->peak_memory();
  const auto end_of_input = std::chrono::steady_clock::now();
  tray->close_input();
  // Under Wine about 2 s of the exit is Wine removing the last icon; the margin is for a
  // busy machine (scripts/bench measures the time itself).
  Watched watched = watch_until_exit(*tray, 30000);
  watched.peak = std::max(watched.peak, at_end);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - end_of_input).count();
  if (!watched.status) tray->kill();
  ASSERT_TRUE(watched.status.has_value()) << "still running 30 s after the end of input";
  EXPECT_EQ(watched.status, 0);
  EXPECT_EQ(tray->output(), READY + "\n" + VISIBLE + "\n") << "normal mode writes no acknowledgements";

#ifndef QUILL_SANITIZED
  EXPECT_LE(watched.peak, before + 2 * 1024 * 1024)
      << "peak memory grew from " << mib(before) << " MiB to " << mib(watched.peak) << " MiB";
#else
  // AddressSanitizer's quarantine of freed blocks grows with the traffic; LeakSanitizer
  // checks the exit instead (the exit status above).
#endif
  std::printf("normal-mode flood: %zu states; exit %.2f s after the end of input; peak memory %.2f -> %.2f MiB\n",
              FLOOD_STATES, seconds, mib(before), mib(watched.peak));
}

// Smoke mode acknowledges every state, so none may be dropped: the reader waits for room
// in the loop's queue (and the controller's pipe with it), and memory stays bounded.
TEST(UnpacedFlood, SmokeModeAcknowledgesEveryStateInOrderWithBoundedMemory) {
  auto tray = start_tray(random_identity(), {"--smoke"});
  ASSERT_EQ(tray->read_line(30000), READY);
  ASSERT_EQ(tray->read_line(), VISIBLE);
  const std::size_t before = tray->peak_memory();

  std::vector<std::string> lines;
  for (std::size_t i = 0; i < FLOOD_STATES; ++i) lines.push_back(flood_state(i, {100, 10, 1000}));
  std::size_t in_order = 0;
  {
    Writer writer(*tray, lines);
    const std::string applied_prefix = R"({"event":"state-applied","status":")";
    for (; in_order < FLOOD_STATES; ++in_order) {
      std::optional<std::string> line = tray->read_line(30000);
      if (!line) {
        tray->kill();
        FAIL() << "no answer after " << in_order << " acknowledgements";
      }
      if (*line != applied_prefix + STATUSES[in_order % 5] + "\"}") {
        tray->kill();
        FAIL() << "acknowledgement " << in_order << " is " << line->substr(0, 200);
      }
    }
    EXPECT_EQ(writer.wait(std::chrono::seconds(30)), std::optional<bool>(true));
  }
  const std::size_t after = tray->peak_memory();
  tray->close_input();
  EXPECT_EQ(tray->wait(30000), 0);
  EXPECT_EQ(tray->read_line(1000), std::nullopt) << "nothing more after the acknowledgements";

#ifndef QUILL_SANITIZED
  EXPECT_LE(after, before + 4 * 1024 * 1024)
      << "peak memory grew from " << mib(before) << " MiB to " << mib(after) << " MiB";
#endif
  std::printf("smoke-mode flood: %zu states acknowledged in order; peak memory %.2f -> %.2f MiB\n", in_order,
              mib(before), mib(after));
}

}  // namespace
}  // namespace quill
