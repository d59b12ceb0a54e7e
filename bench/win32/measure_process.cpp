#include "measure_process.hpp"

#include <stdexcept>

namespace quill::measure {
namespace {

void close(HANDLE& h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  h = nullptr;
}

}  // namespace

double now_seconds() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

std::wstring command_line(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const auto& argument : arguments) {
    if (!line.empty()) line += L' ';
    line += testing_support::quote_argument(argument);
  }
  return line;
}

PipedProcess::PipedProcess(const std::vector<std::wstring>& arguments,
                           const std::map<std::wstring, std::wstring>& environment) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr;
  ::CreatePipe(&child_in, &input_, &inherit, 1 << 16);
  ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
  ::CreatePipe(&output_, &child_out, &inherit, 1 << 16);
  ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);

  std::wstring line = command_line(arguments);
  std::map<std::wstring, std::optional<std::wstring>> changes(environment.begin(), environment.end());
  std::wstring block = testing_support::environment_block(changes);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  BOOL ok = ::CreateProcessW(arguments[0].c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                             block.data(), nullptr, &startup, &info);
  close(child_in);
  close(child_out);
  if (!ok) throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
}

PipedProcess::~PipedProcess() {
  close_input();
  if (wait(30000) == std::nullopt) ::TerminateProcess(process_, 9);
  close(output_);
  close(process_);
}

bool PipedProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (input_ == nullptr || !::WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> PipedProcess::read_line() {
  for (;;) {
    std::size_t newline = buffer_.find('\n', consumed_);
    if (newline != std::string::npos) {
      std::string line = buffer_.substr(consumed_, newline - consumed_);
      consumed_ = newline + 1;
      if (consumed_ > (1 << 16)) {
        buffer_.erase(0, consumed_);
        consumed_ = 0;
      }
      return line;
    }
    char chunk[4096];
    DWORD got = 0;
    if (!::ReadFile(output_, chunk, sizeof chunk, &got, nullptr) || got == 0) return std::nullopt;
    buffer_.append(chunk, got);
  }
}

void PipedProcess::close_input() { close(input_); }

std::optional<DWORD> PipedProcess::wait(DWORD timeout_ms) {
  if (::WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return code;
}

std::optional<DWORD> run_to_end(const std::vector<std::wstring>& arguments) {
  std::wstring line = command_line(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(arguments[0].c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info)) {
    return std::nullopt;
  }
  ::CloseHandle(info.hThread);
  ::WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hProcess);
  return code;
}

}  // namespace quill::measure
