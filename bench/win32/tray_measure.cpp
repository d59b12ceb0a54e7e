// End-to-end figures of the real programs, printed as a markdown table:
//   tray_measure [--starts N] [--latency N] [--states N]
// start-up to "ready", end of input to exit, state-to-"state-applied" latency and sustained
// states per second for each kind of change, and the tray's peak working set. Runs beside
// quillmere_tray.exe. (The launcher's extra time is launcher_timing.exe's.)

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>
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
};

// A smoke-mode tray with a fresh identity.
std::unique_ptr<ChildProcess> start_tray() {
  testing_support::ChildOptions options;
  options.program = testing_support::beside_this_exe(L"quillmere_tray.exe");
  options.arguments = {L"--smoke"};
  options.environment[L"QUILLMERE_TRAY_INSTANCE_ID"] = win32::to_utf16_replacing(random_identity());
  options.measuring = true;
  return std::make_unique<ChildProcess>(options);
}

// Reads lines until this one; false when output ends first.
bool read_until(ChildProcess& tray, const std::string& wanted) {
  while (auto line = tray.read_line()) {
    if (*line == wanted) return true;
  }
  return false;
}

std::size_t peak_working_set(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

// Start to "ready", and end of input to exit.
void measure_start(const Options& options) {
  std::vector<double> ready, exit;
  std::size_t peak_at_ready = 0;
  for (int i = 0; i < options.starts; ++i) {
    double t0 = now_seconds();
    const std::unique_ptr<ChildProcess> tray = start_tray();
    if (!read_until(*tray, R"({"event":"ready"})")) {
      std::fprintf(stderr, "tray_measure: no \"ready\"\n");
      return;
    }
    ready.push_back((now_seconds() - t0) * 1000);
    read_until(*tray, R"({"event":"tray-visible"})");
    peak_at_ready = std::max(peak_at_ready, peak_working_set(tray->process()));
    double t1 = now_seconds();
    tray->close_input();
    if (tray->wait(60000) != DWORD{0}) std::fprintf(stderr, "tray_measure: the tray did not exit 0\n");
    exit.push_back((now_seconds() - t1) * 1000);
  }
  Summary r = summarize(ready), e = summarize(exit);
  row("start to \"ready\"", format("%.1f ms", r.median),
      format("median of %.0f starts; %.1f-%.1f ms", ready.size(), r.low, r.high));
  row("end of input to exit", format("%.0f ms", e.median),
      format("median of %.0f; includes removing the icon (%.0f-%.0f ms)", exit.size(), e.low, e.high));
  row("tray peak working set at \"ready\"", format("%.1f MiB", peak_at_ready / 1048576.0),
      "largest of the starts; GetProcessMemoryInfo, PeakWorkingSetSize");
}

// One line at a time: write, then wait for its "state-applied".
void measure_latency(const Options& options, Change change) {
  const std::unique_ptr<ChildProcess> tray = start_tray();
  read_until(*tray, R"({"event":"tray-visible"})");
  std::vector<double> samples;
  for (int i = 0; i < options.latency; ++i) {
    std::string line = state_line(i, change);
    double t0 = now_seconds();
    tray->write(line);
    if (!read_until(*tray, applied_line(i))) return;
    if (i >= 10) samples.push_back((now_seconds() - t0) * 1000);  // after a warm-up
  }
  Summary s = summarize(samples);
  row(("state to \"state-applied\", " + std::string(describe(change))), format("%.2f ms", s.median), format("median of %.0f lines; p95 %.2f ms, max %.2f ms", samples.size(), s.p95, s.high));
}

// Lines written by one thread as fast as the pipe takes them, answers read by another.
void measure_throughput(const Options& options, Change change, std::size_t& peak) {
  const std::unique_ptr<ChildProcess> tray = start_tray();
  read_until(*tray, R"({"event":"tray-visible"})");
  double t0 = now_seconds();
  std::thread writer([&] {
    std::string batch;
    for (int i = 0; i < options.states; ++i) {
      batch += state_line(i, change);
      if (i % 50 == 49 || i + 1 == options.states) {
        tray->write(batch);
        batch.clear();
      }
    }
  });
  int answered = 0;
  for (; answered < options.states; ++answered) {
    if (!read_until(*tray, applied_line(answered))) break;
  }
  double seconds = now_seconds() - t0;
  writer.join();
  peak = std::max(peak, peak_working_set(tray->process()));
  row(("states per second, " + std::string(describe(change))), format("%.0f", answered / seconds),
      format("%.0f states written at once, answered in %.2f s", answered, seconds));
}

}  // namespace
}  // namespace quill::measure

int wmain(int argc, wchar_t** argv) {
  using namespace quill::measure;
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    int value = _wtoi(argv[i + 1]);
    std::wstring name = argv[i];
    if (name == L"--starts") options.starts = value;
    else if (name == L"--latency") options.latency = value;
    else if (name == L"--states") options.states = value;
  }
  std::printf("| Measure | Value | How |\n|---|---|---|\n");
  measure_start(options);
  for (Change change : CHANGES) measure_latency(options, change);
  std::size_t peak = 0;
  for (Change change : CHANGES) measure_throughput(options, change, peak);
  row("tray peak working set after the runs", format("%.1f MiB", peak / 1048576.0), "largest of the trays above, each after its burst of states");
  return 0;
}
