// End-to-end figures of the real programs, printed as a markdown table:
//   tray_measure [--starts N] [--latency N] [--states N] [--floor N] [--flood N]
// start-up to "ready", end of input to exit, the floor (a bare Shell_NotifyIconW of a
// tooltip and of an icon, a line's round trip through a bare echo program),
// state-to-"state-applied" latency for each kind of change, also as a multiple of the
// floor, sustained states per second, the tray's peak working set, and an unpaced flood in
// normal and in smoke mode. Runs beside quillmere_tray.exe and echo_lines.exe. (The launcher's extra time is launcher_timing.exe's.)

#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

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
  int floor = 300;    // shell calls per kind, and echo round trips
  int flood = 60000;  // states in each flood
};

// Medians measured earlier in the run that later figures are given as multiples of.
struct Floors {
  double tooltip_ms = 0;  // a bare Shell_NotifyIconW(NIM_MODIFY) of a tooltip
  double icon_ms = 0;     // the same of an icon
  double echo_ms = 0;     // a line's round trip through a bare echo program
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

// One line at a time: write, then wait for its "state-applied"; also as a multiple of the
// floor of what the state needs of the shell, and for a state that changes nothing, of a
// bare echo's round trip.
void measure_latency(const Options& options, Change change, const Floors& floors) {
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
  bool icon = change == Change::Icon || change == Change::All;
  double floor = icon ? floors.icon_ms : floors.tooltip_ms;
  if (floor > 0) {
    row("  as a multiple of the shell floor", format("%.1fx", s.median / floor),
        std::string("of a bare NIM_MODIFY of ") + (icon ? "an icon" : "a tooltip"));
  }
  if (change == Change::Nothing && floors.echo_ms > 0) {
    row("  as a multiple of the echo round trip", format("%.2fx", s.median / floors.echo_ms),
        "a state that changes nothing against a bare echo of a line over the same pipes");
  }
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

// ---- The floor: what the shell and the pipes cost by themselves ---------------------------

// A 32x32 icon of one colour.
HICON solid_icon(BYTE red, BYTE green, BYTE blue) {
  std::vector<DWORD> pixels(32 * 32, 0xFF000000u | (DWORD{red} << 16) | (DWORD{green} << 8) | blue);
  HBITMAP colour = ::CreateBitmap(32, 32, 1, 32, pixels.data());
  std::vector<BYTE> mask_bits(32 * 32 / 8, 0);
  HBITMAP mask = ::CreateBitmap(32, 32, 1, 1, mask_bits.data());
  ICONINFO info{TRUE, 0, 0, mask, colour};
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(colour);
  ::DeleteObject(mask);
  return icon;
}

// Times bare Shell_NotifyIconW(NIM_MODIFY) calls on an icon of our own: alternately two
// tooltips, then alternately two icons made beforehand. Nothing else runs meanwhile.
void measure_shell_floor(const Options& options, Floors& floors) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = ::DefWindowProcW;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"quill_measure_floor";
  ::RegisterClassW(&window_class);
  HWND window = ::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  window_class.hInstance, nullptr);
  HICON icons[2] = {solid_icon(200, 40, 40), solid_icon(40, 40, 200)};
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window;
  data.uID = 1;
  data.uFlags = NIF_ICON | NIF_TIP;
  data.hIcon = icons[0];
  wcscpy_s(data.szTip, L"floor");
  if (window == nullptr || !::Shell_NotifyIconW(NIM_ADD, &data)) {
    std::fprintf(stderr, "tray_measure: cannot add the floor's icon\n");
    return;
  }
  std::vector<double> tooltip, icon;
  for (int i = 0; i < options.floor; ++i) {
    NOTIFYICONDATAW change = data;
    change.uFlags = NIF_TIP;
    wcscpy_s(change.szTip, i % 2 == 0 ? L"Quillmere: 1 file to sync" : L"Quillmere: 2 files to sync");
    double t0 = now_seconds();
    ::Shell_NotifyIconW(NIM_MODIFY, &change);
    if (i >= 10) tooltip.push_back((now_seconds() - t0) * 1000);
  }
  for (int i = 0; i < options.floor; ++i) {
    NOTIFYICONDATAW change = data;
    change.uFlags = NIF_ICON;
    change.hIcon = icons[(i + 1) % 2];
    double t0 = now_seconds();
    ::Shell_NotifyIconW(NIM_MODIFY, &change);
    if (i >= 10) icon.push_back((now_seconds() - t0) * 1000);
  }
  ::Shell_NotifyIconW(NIM_DELETE, &data);
  ::DestroyIcon(icons[0]);
  ::DestroyIcon(icons[1]);
  ::DestroyWindow(window);

  Summary t = summarize(tooltip), c = summarize(icon);
  floors.tooltip_ms = t.median;
  floors.icon_ms = c.median;
  row("floor: bare Shell_NotifyIconW(NIM_MODIFY), tooltip", format("%.3f ms", t.median),
      format("median of %.0f calls; p95 %.3f ms", tooltip.size(), t.p95));
  row("floor: bare Shell_NotifyIconW(NIM_MODIFY), icon", format("%.3f ms", c.median),
      format("median of %.0f calls; p95 %.3f ms", icon.size(), c.p95));
}

// A line's round trip through echo_lines.exe over pipes made as for the tray: write a
// line as long as a state line, read it back.
void measure_echo_floor(const Options& options, Floors& floors) {
  testing_support::ChildOptions child;
  child.program = testing_support::beside_this_exe(L"echo_lines.exe");
  child.measuring = true;
  ChildProcess echo(child);
  std::vector<double> samples;
  for (int i = 0; i < options.floor; ++i) {
    std::string line = state_line(i, Change::Nothing);
    double t0 = now_seconds();
    echo.write(line);
    std::optional<std::string> back = echo.read_line();
    if (!back) {
      std::fprintf(stderr, "tray_measure: the echo program ended\n");
      return;
    }
    if (i >= 10) samples.push_back((now_seconds() - t0) * 1000);
  }
  Summary s = summarize(samples);
  floors.echo_ms = s.median;
  row("floor: a line's round trip through a bare echo program", format("%.3f ms", s.median),
      format("median of %.0f lines; p95 %.3f ms; same pipes as the tray's", samples.size(), s.p95));
}

// ---- Floods: states written as fast as the pipe takes them ---------------------------------

// Flood state number i: every state changes the tooltip and the icon, every other one the
// menu's shape; the costliest kind of state to show.
std::string flood_line(int i) { return state_line(i, Change::All); }

// Peak working set read while the process runs, every few milliseconds until it exits;
// the last reading, and the time of the exit.
struct Watched {
  std::size_t peak = 0;
  double exited_at = 0;
};

Watched watch_until_exit(HANDLE process, DWORD limit_ms) {
  Watched watched;
  double give_up = now_seconds() + limit_ms / 1000.0;
  while (::WaitForSingleObject(process, 2) == WAIT_TIMEOUT) {
    watched.peak = std::max(watched.peak, peak_working_set(process));
    if (now_seconds() > give_up) return watched;
  }
  watched.exited_at = now_seconds();
  return watched;
}

// Normal mode: the whole flood written at once, then the end of input; how long the tray
// takes to exit after that, and what its peak working set did.
void measure_normal_flood(const Options& options) {
  testing_support::ChildOptions child;
  child.program = testing_support::beside_this_exe(L"quillmere_tray.exe");
  child.environment[L"QUILLMERE_TRAY_INSTANCE_ID"] = win32::to_utf16_replacing(random_identity());
  child.measuring = true;
  ChildProcess tray(child);
  read_until(tray, R"({"event":"tray-visible"})");
  std::size_t before = peak_working_set(tray.process());
  double t0 = now_seconds();
  std::string batch;
  for (int i = 0; i < options.flood; ++i) {
    batch += flood_line(i);
    if (i % 100 == 99 || i + 1 == options.flood) {
      tray.write(batch);
      batch.clear();
    }
  }
  double written = now_seconds();
  std::size_t at_end = peak_working_set(tray.process());
  tray.close_input();
  Watched watched = watch_until_exit(tray.process(), 600000);
  std::size_t after = std::max(at_end, watched.peak);
  row("normal mode, unpaced flood: states written", format("%.0f in %.2f s", options.flood, written - t0),
      "every state changes tooltip and icon, every other one the menu; no acknowledgements");
  row("normal mode, unpaced flood: end of input to exit",
      watched.exited_at > 0 ? format("%.0f ms", (watched.exited_at - written) * 1000) : std::string("no exit in 600 s"),
      "includes removing the icon (about 2 s under Wine)");
  row("normal mode, unpaced flood: peak working set",
      format("%.1f MiB before, %.1f MiB after (+%.2f MiB)", before / 1048576.0, after / 1048576.0,
             (static_cast<double>(after) - static_cast<double>(before)) / 1048576.0),
      "before: at \"tray-visible\"; after: last reading before the exit");
}

// Smoke mode: the whole flood written by one thread as fast as the pipe takes it while
// this one reads the acknowledgements, which must be one per state, in order.
void measure_smoke_flood(const Options& options) {
  const std::unique_ptr<ChildProcess> started = start_tray();
  ChildProcess& tray = *started;
  read_until(tray, R"({"event":"tray-visible"})");
  std::size_t before = peak_working_set(tray.process());
  double t0 = now_seconds();
  std::thread writer([&] {
    std::string batch;
    for (int i = 0; i < options.flood; ++i) {
      batch += state_line(i, Change::Tooltip);
      if (i % 100 == 99 || i + 1 == options.flood) {
        tray.write(batch);
        batch.clear();
      }
    }
  });
  int in_order = 0, other = 0;
  while (in_order + other < options.flood) {
    std::optional<std::string> line = tray.read_line();
    if (!line) break;
    if (*line == applied_line(in_order)) {
      ++in_order;
    } else {
      ++other;
    }
  }
  double seconds = now_seconds() - t0;
  writer.join();
  std::size_t after = peak_working_set(tray.process());
  tray.close_input();
  tray.wait(60000);
  row("smoke mode, unpaced flood: acknowledgements",
      format("%.0f of %.0f in order, %.0f other", in_order, options.flood, other),
      format("every state changes the tooltip; answered in %.1f s (%.0f states/s)", seconds,
             in_order / std::max(seconds, 1e-9)));
  row("smoke mode, unpaced flood: peak working set",
      format("%.1f MiB before, %.1f MiB after (+%.2f MiB)", before / 1048576.0, after / 1048576.0,
             (static_cast<double>(after) - static_cast<double>(before)) / 1048576.0),
      "the reader waits while 16 states wait in the loop's queue");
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
    else if (name == L"--floor") options.floor = value;
    else if (name == L"--flood") options.flood = value;
  }
  std::printf("| Measure | Value | How |\n|---|---|---|\n");
  measure_start(options);
  Floors floors;
  measure_shell_floor(options, floors);
  measure_echo_floor(options, floors);
  for (Change change : CHANGES) measure_latency(options, change, floors);
  std::size_t peak = 0;
  for (Change change : CHANGES) measure_throughput(options, change, peak);
  row("tray peak working set after the runs", format("%.1f MiB", peak / 1048576.0), "largest of the trays above, each after its burst of states");
  if (options.flood > 0) {
    measure_normal_flood(options);
    measure_smoke_flood(options);
  }
  return 0;
}
