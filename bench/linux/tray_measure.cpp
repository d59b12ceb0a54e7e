// End-to-end figures of the Linux tray program, printed as a markdown table:
//   tray_measure [--starts N] [--latency N] [--states N] [--tray PROGRAM]
// start-up to "ready", end of input to exit, state-to-"state-applied" latency and sustained
// states per second for each kind of change, the tray's peak resident memory and its
// wake-ups while idle. Runs beside quillmere_tray, on a session bus with a notification
// area (scripts/with-panel).

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/tray_figures.hpp"
#include "measure_process.hpp"

namespace quill::measure {
namespace {

struct Options {
  int starts = 10;
  int latency = 300;
  int states = 2000;
  std::string tray;
};

// 64 random lower-case hexadecimal digits.
std::string random_identity() {
  static std::mt19937_64 generator(std::random_device{}());
  std::string id;
  for (int i = 0; i < 64; ++i) id.push_back("0123456789abcdef"[generator() % 16]);
  return id;
}

// A smoke-mode tray with a fresh identity.
PipedProcess start_tray(const Options& options) {
  return PipedProcess({options.tray, "--smoke"}, {{"QUILLMERE_TRAY_INSTANCE_ID", random_identity()}});
}

// Reads lines until this one; false when output ends first.
bool read_until(PipedProcess& tray, const std::string& wanted) {
  while (auto line = tray.read_line()) {
    if (*line == wanted) return true;
  }
  return false;
}

// The peak resident set so far, in bytes.
std::size_t peak_resident(const PipedProcess& tray) { return proc_status_field(tray.pid(), "VmHWM") * 1024; }

// Start to "ready", end of input to exit, and the memory and wake-ups of a started tray.
void measure_start(const Options& options) {
  std::vector<double> ready, exit;
  std::size_t peak_at_ready = 0, rss_at_ready = 0;
  for (int i = 0; i < options.starts; ++i) {
    double t0 = now_seconds();
    PipedProcess tray = start_tray(options);
    if (!read_until(tray, R"({"event":"ready"})")) {
      std::fprintf(stderr, "tray_measure: no \"ready\"\n");
      return;
    }
    ready.push_back((now_seconds() - t0) * 1000);
    read_until(tray, R"({"event":"tray-visible"})");
    peak_at_ready = std::max(peak_at_ready, peak_resident(tray));
    rss_at_ready = std::max(rss_at_ready, proc_status_field(tray.pid(), "VmRSS") * 1024);
    double t1 = now_seconds();
    tray.close_input();
    if (tray.wait(60000) != 0) std::fprintf(stderr, "tray_measure: the tray did not exit 0\n");
    exit.push_back((now_seconds() - t1) * 1000);
  }
  Summary r = summarize(ready), e = summarize(exit);
  row("start to \"ready\"", format("%.1f ms", r.median),
      format("median of %.0f starts; %.1f-%.1f ms", ready.size(), r.low, r.high));
  row("end of input to exit", format("%.1f ms", e.median),
      format("median of %.0f; includes taking the item off the bus (%.1f-%.1f ms)", exit.size(), e.low, e.high));
  row("tray peak resident memory at \"ready\"", format("%.1f MiB", peak_at_ready / 1048576.0),
      format("largest of the starts; /proc/PID/status VmHWM (VmRSS %.1f MiB)", rss_at_ready / 1048576.0));
}

// Context switches of an idle tray (its threads summed) over two seconds after one state.
void measure_idle(const Options& options) {
  PipedProcess tray = start_tray(options);
  read_until(tray, R"({"event":"tray-visible"})");
  tray.write(state_line(0, Change::All));
  read_until(tray, applied_line(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the host's reads settle
  std::size_t before = proc_status_field(tray.pid(), "voluntary_ctxt_switches") +
                       proc_status_field(tray.pid(), "nonvoluntary_ctxt_switches");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::size_t after = proc_status_field(tray.pid(), "voluntary_ctxt_switches") +
                      proc_status_field(tray.pid(), "nonvoluntary_ctxt_switches");
  row("wake-ups while idle", format("%.0f in 2 s", static_cast<double>(after - before)),
      "context switches of all the tray's threads, /proc/PID/task/*/status");
}

// One line at a time: write, then wait for its "state-applied".
void measure_latency(const Options& options, Change change) {
  PipedProcess tray = start_tray(options);
  read_until(tray, R"({"event":"tray-visible"})");
  std::vector<double> samples;
  for (int i = 0; i < options.latency; ++i) {
    std::string line = state_line(i, change);
    double t0 = now_seconds();
    tray.write(line);
    if (!read_until(tray, applied_line(i))) return;
    if (i >= 10) samples.push_back((now_seconds() - t0) * 1000);  // after a warm-up
  }
  Summary s = summarize(samples);
  row("state to \"state-applied\", " + std::string(describe(change)), format("%.3f ms", s.median),
      format("median of %.0f lines; p95 %.3f ms, max %.2f ms", samples.size(), s.p95, s.high));
}

// Lines written by one thread as fast as the pipe takes them, answers read by another.
void measure_throughput(const Options& options, Change change, std::size_t& peak) {
  PipedProcess tray = start_tray(options);
  read_until(tray, R"({"event":"tray-visible"})");
  double t0 = now_seconds();
  std::thread writer([&] {
    std::string batch;
    for (int i = 0; i < options.states; ++i) {
      batch += state_line(i, change);
      if (i % 50 == 49 || i + 1 == options.states) {
        tray.write(batch);
        batch.clear();
      }
    }
  });
  int answered = 0;
  for (; answered < options.states; ++answered) {
    if (!read_until(tray, applied_line(answered))) break;
  }
  double seconds = now_seconds() - t0;
  writer.join();
  peak = std::max(peak, peak_resident(tray));
  row("states per second, " + std::string(describe(change)), format("%.0f", answered / seconds),
      format("%.0f states written at once, answered in %.2f s", answered, seconds));
}

// --starts, --latency, --states take a count; --tray a program path.
Options parse(int argc, char** argv) {
  Options options;
  options.tray = beside_this_exe("quillmere_tray");
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string name = argv[i], value = argv[i + 1];
    if (name == "--tray") options.tray = value;
    else if (name == "--starts") options.starts = std::atoi(value.c_str());
    else if (name == "--latency") options.latency = std::atoi(value.c_str());
    else if (name == "--states") options.states = std::atoi(value.c_str());
  }
  return options;
}

}  // namespace
}  // namespace quill::measure

int main(int argc, char** argv) {
  using namespace quill::measure;
  ::signal(SIGPIPE, SIG_IGN);
  Options options = parse(argc, argv);
  std::printf("| Measure | Value | How |\n|---|---|---|\n");
  measure_start(options);
  measure_idle(options);
  for (Change change : CHANGES) measure_latency(options, change);
  std::size_t peak = 0;
  for (Change change : CHANGES) measure_throughput(options, change, peak);
  row("tray peak resident memory after the runs", format("%.1f MiB", peak / 1048576.0),
      "largest of the trays above, each after its burst of states; VmHWM");
  return 0;
}
