// The tray program as a Windows child process (under Wine): the portable TrayProcess over
// ChildProcess.

#include "tests/support/tray_process.hpp"

#include <windows.h>
#include <psapi.h>

#include <random>

#include "common/win32/text.hpp"
#include "tests/support/win32/child_process.hpp"

namespace quill::testing_support {
namespace {

class Win32TrayProcess final : public TrayProcess {
 public:
  explicit Win32TrayProcess(const ChildOptions& options) : child_(options) {}

  bool write(std::string_view bytes) override { return child_.write(bytes); }
  void close_input() override { child_.close_input(); }
  void close_output() override { child_.close_output(); }
  std::optional<std::string> read_line(int timeout_ms) override {
    return child_.read_line(static_cast<DWORD>(timeout_ms));
  }
  std::optional<int> wait(int timeout_ms) override {
    std::optional<DWORD> code = child_.wait(static_cast<DWORD>(timeout_ms));
    if (!code) return std::nullopt;
    return static_cast<int>(*code);
  }
  std::string output() override { return child_.output(); }
  std::string errors() override { return child_.errors(); }

  std::size_t peak_memory() override {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    if (!::GetProcessMemoryInfo(child_.process(), &counters, sizeof(counters))) return 0;
    return counters.PeakWorkingSetSize;
  }
  void kill() override { child_.kill(); }

 private:
  ChildProcess child_;
};

}  // namespace

std::unique_ptr<TrayProcess> start_tray(std::optional<std::string> identity, std::vector<std::string> arguments,
                                        std::string initial_input) {
  ChildOptions options;
  options.initial_input = std::move(initial_input);
  options.program = beside_this_exe(L"quillmere_tray.exe");
  for (const std::string& argument : arguments) options.arguments.push_back(win32::to_utf16_replacing(argument));
  options.environment[L"QUILLMERE_TRAY_INSTANCE_ID"] =
      identity ? std::optional<std::wstring>(win32::to_utf16_replacing(*identity)) : std::nullopt;
  return std::make_unique<Win32TrayProcess>(options);
}

std::string random_identity() {
  static std::mt19937_64 generator(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount64());
  const char* digits = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 64; ++i) id.push_back(digits[generator() % 16]);
  return id;
}

}  // namespace quill::testing_support
