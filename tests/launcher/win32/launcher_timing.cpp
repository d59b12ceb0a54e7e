// Measures the launcher's extra time: the test child started directly against the same child
// started through the launcher, alternating, N runs each (default 50); "alone" is the launcher
// without arguments, which ends at once. Not a test; run it with
//   scripts/with-wine scripts/wine-run build/windows/bin/launcher_timing.exe [N]

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "e2e_support.hpp"

namespace {

using quill::launcher_e2e::beside_this_exe;
using quill::launcher_e2e::ChildProcess;
using quill::launcher_e2e::TempFolder;

// Milliseconds that one start-and-wait of program takes.
double time_one_run(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  LARGE_INTEGER frequency, start, end;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&start);
  ChildProcess process({.program = program, .arguments = arguments, .pipes = false});
  const auto code = process.wait(30000);
  ::QueryPerformanceCounter(&end);
  if (code != 0u && !arguments.empty()) std::fprintf(stderr, "run failed: exit %lu\n", code ? *code : 0xFFFFFFFFul);
  return 1000.0 * double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

// Mean and median of the samples, printed on one line.
void print_summary(const char* label, std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples) sum += s;
  std::printf("%-10s runs %zu  mean %7.1f ms  median %7.1f ms  min %7.1f ms  max %7.1f ms\n", label, samples.size(),
              sum / double(samples.size()), samples[samples.size() / 2], samples.front(), samples.back());
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int runs = argc > 1 ? std::max(1, static_cast<int>(std::wcstol(argv[1], nullptr, 10))) : 50;
  const std::wstring launcher = beside_this_exe(L"launcher.exe");
  const std::wstring child = beside_this_exe(L"launcher_test_child.exe");
  TempFolder temp;
  const std::vector<std::wstring> direct{L"--exit", L"0"};
  const std::vector<std::wstring> through{L"--cwd",   temp.path(), L"--stdout", temp.path() + L"\\out.log",
                                          L"--stderr", temp.path() + L"\\err.log", L"--", child, L"--exit", L"0"};
  time_one_run(child, direct);  // warm-up
  time_one_run(launcher, through);

  std::vector<double> direct_ms, launcher_ms, alone_ms;
  for (int i = 0; i < runs; ++i) {
    direct_ms.push_back(time_one_run(child, direct));
    launcher_ms.push_back(time_one_run(launcher, through));
    alone_ms.push_back(time_one_run(launcher, {}));
  }
  print_summary("direct", direct_ms);
  print_summary("launcher", launcher_ms);
  print_summary("alone", alone_ms);
  std::sort(direct_ms.begin(), direct_ms.end());
  std::sort(launcher_ms.begin(), launcher_ms.end());
  std::printf("extra (median) %.1f ms\n", launcher_ms[launcher_ms.size() / 2] - direct_ms[direct_ms.size() / 2]);
  return 0;
}
