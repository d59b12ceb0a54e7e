// A bare line echo for the latency floor of a pipe round trip: reads standard input a
// line at a time and writes each line straight back to standard output, until the end of
// input. Built like the tray program (GUI subsystem, static), so that the pipes and the
// process are of the same kind.

#include <windows.h>

#include <string>

// Reads to the end of input, writing back every complete line as soon as it is in.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  std::string pending;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    pending.append(buffer, got);
    std::size_t end = pending.rfind('\n');
    if (end == std::string::npos) continue;
    DWORD written = 0;
    ::WriteFile(out, pending.data(), static_cast<DWORD>(end + 1), &written, nullptr);
    pending.erase(0, end + 1);
  }
  return 0;
}
