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
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "measure_process.hpp"

namespace quill::measure {
namespace {

const char* const STATUSES[] = {"busy", "ready", "partial", "stopped", "suspended"};

struct Options {
  int starts = 10;
  int latency = 300;
  int states = 2000;
};

// Median and 95th percentile of samples, in the samples' unit.
struct Summary {
  double median = 0, p95 = 0, low = 0, high = 0;
};

Summary summarize(std::vector<double> samples) {
  Summary s;
  if (samples.empty()) return s;
  std::sort(samples.begin(), samples.end());
  s.median = samples[samples.size() / 2];
  s.p95 = samples[std::min(samples.size() - 1, samples.size() * 95 / 100)];
  s.low = samples.front();
  s.high = samples.back();
  return s;
}

std::wstring random_identity() {
  static std::mt19937_64 generator(::GetTickCount64() ^ ::GetCurrentProcessId());
  std::wstring id;
  for (int i = 0; i < 64; ++i) id.push_back(L"0123456789abcdef"[generator() % 16]);
  return id;
}

// A smoke-mode tray with a fresh identity.
PipedProcess start_tray() {
  return PipedProcess({beside_this_exe(L"quillmere_tray.exe"), L"--smoke"},
                      {{L"QUILLMERE_TRAY_INSTANCE_ID", random_identity()}});
}

// Reads lines until this one; false when output ends first.
bool read_until(PipedProcess& tray, const std::string& wanted) {
  while (auto line = tray.read_line()) {
    if (*line == wanted) return true;
  }
  return false;
}

// What changes from one state to the next.
enum class Change { Nothing, Tooltip, Menu, Icon, All };

const char* describe(Change change) {
  switch (change) {
    case Change::Nothing: return "same state again";
    case Change::Tooltip: return "tooltip changed";
    case Change::Menu: return "menu rebuilt";
    case Change::Icon: return "icon image changed";
    default: return "menu rebuilt, icon and tooltip changed";
  }
}

// State line number i, changing what `change` says from line i - 1. The status word always
// changes, so that each answer names its own line.
std::string state_line(int i, Change change) {
  bool menu_changes = change == Change::Menu || change == Change::All;
  bool icon_changes = change == Change::Icon || change == Change::All;
  bool tooltip_changes = change == Change::Tooltip || change == Change::All;
  std::string icon = icon_changes ? STATUSES[i % 5] : "ready";
  std::string menu = R"([{"id":"open","text":"Open Quillmere","enabled":true,"action":"open"},)"
                     R"({"id":"pause","text":"Pause syncing","enabled":true,"action":"pause"},)"
                     R"({"id":"more","text":"More","enabled":true,"children":[)"
                     R"({"id":"logs","text":"Show logs","enabled":true,"action":"logs"},)"
                     R"({"id":"about","text":"About","enabled":true,"action":"about"}]})";
  if (menu_changes && i % 2 == 1) menu += R"(,{"id":"sep","text":"","enabled":true,"separator":true})";
  menu += R"(,{"id":"quit","text":"Quit","enabled":true,"action":"quit"}])";
  std::string tooltip = "Quillmere: " + std::to_string(tooltip_changes ? i : 0) + " files to sync";
  return R"({"status":")" + std::string(STATUSES[i % 5]) + R"(","iconStatus":")" + icon + R"(","tooltip":")" +
         tooltip + R"(","menu":)" + menu + "}\n";
}

std::string applied_line(int i) { return R"({"event":"state-applied","status":")" + std::string(STATUSES[i % 5]) + "\"}"; }

std::size_t peak_working_set(HANDLE process) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(process, &counters, sizeof(counters))) return 0;
  return counters.PeakWorkingSetSize;
}

void row(const std::string& measure, const std::string& value, const std::string& notes) {
  std::printf("| %s | %s | %s |\n", measure.c_str(), value.c_str(), notes.c_str());
  std::fflush(stdout);
}

std::string format(const char* pattern, double a, double b = 0, double c = 0) {
  char text[128];
  std::snprintf(text, sizeof text, pattern, a, b, c);
  return text;
}

// Start to "ready", and end of input to exit.
void measure_start(const Options& options) {
  std::vector<double> ready, exit;
  std::size_t peak_at_ready = 0;
  for (int i = 0; i < options.starts; ++i) {
    double t0 = now_seconds();
    PipedProcess tray = start_tray();
    if (!read_until(tray, R"({"event":"ready"})")) {
      std::fprintf(stderr, "tray_measure: no \"ready\"\n");
      return;
    }
    ready.push_back((now_seconds() - t0) * 1000);
    read_until(tray, R"({"event":"tray-visible"})");
    peak_at_ready = std::max(peak_at_ready, peak_working_set(tray.process()));
    double t1 = now_seconds();
    tray.close_input();
    if (tray.wait(60000) != DWORD{0}) std::fprintf(stderr, "tray_measure: the tray did not exit 0\n");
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
  PipedProcess tray = start_tray();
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
  row(("state to \"state-applied\", " + std::string(describe(change))), format("%.2f ms", s.median), format("median of %.0f lines; p95 %.2f ms, max %.2f ms", samples.size(), s.p95, s.high));
}

// Lines written by one thread as fast as the pipe takes them, answers read by another.
void measure_throughput(const Options& options, Change change, std::size_t& peak) {
  PipedProcess tray = start_tray();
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
  peak = std::max(peak, peak_working_set(tray.process()));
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
  const Change changes[] = {Change::Nothing, Change::Tooltip, Change::Menu, Change::Icon, Change::All};
  for (Change change : changes) measure_latency(options, change);
  std::size_t peak = 0;
  for (Change change : changes) measure_throughput(options, change, peak);
  row("tray peak working set after the runs", format("%.1f MiB", peak / 1048576.0), "largest of the trays above, each after its burst of states");
  return 0;
}
