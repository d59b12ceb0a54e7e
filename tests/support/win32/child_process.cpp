#include "tests/support/win32/child_process.hpp"

#include <chrono>
#include <random>
#include <stdexcept>

namespace quill::testing_support {
namespace {

void close(HANDLE& h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  h = nullptr;
}

}  // namespace

std::wstring quote_argument(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

std::wstring environment_block(const std::map<std::wstring, std::optional<std::wstring>>& changes) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* p = strings; *p != L'\0'; p += wcslen(p) + 1) {
    std::wstring entry(p);
    std::size_t eq = entry.find(L'=', 1);
    if (eq == std::wstring::npos) continue;
    variables[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : changes) {
    if (value) {
      variables[name] = *value;
    } else {
      variables.erase(name);
    }
  }
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  block.push_back(L'\0');
  return block;
}

std::wstring beside_this_exe(const std::wstring& file_name) {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, length);
  dir.resize(dir.find_last_of(L"\\/") + 1);
  return dir + file_name;
}

ChildProcess::ChildProcess(const ChildOptions& options) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE child_in = nullptr, child_out = nullptr, child_err = nullptr;
  if (options.pipe_input) {
    ::CreatePipe(&child_in, &input_, &inherit, 0);
    ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    write(options.initial_input);
  }
  ::CreatePipe(&output_, &child_out, &inherit, 0);
  ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
  ::CreatePipe(&error_, &child_err, &inherit, 0);
  ::SetHandleInformation(error_, HANDLE_FLAG_INHERIT, 0);

  std::wstring command_line = quote_argument(options.program);
  for (const auto& argument : options.arguments) command_line += L" " + quote_argument(argument);
  std::wstring environment = environment_block(options.environment);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  startup.hStdError = child_err;
  PROCESS_INFORMATION info{};
  BOOL ok = ::CreateProcessW(options.program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info);
  close(child_in);
  close(child_out);
  close(child_err);
  if (!ok) throw std::runtime_error("CreateProcessW failed: " + std::to_string(::GetLastError()));
  ::CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = info.dwProcessId;
  out_thread_ = std::thread(pump, output_, &out_);
  err_thread_ = std::thread(pump, error_, &err_);
}

ChildProcess::~ChildProcess() {
  close_input();
  if (wait(0) == std::nullopt) kill();
  wait(20000);
  // A process the child started may still hold the pipes open: drain briefly, then stop.
  for (Stream* stream : {&out_, &err_}) {
    std::unique_lock lock(stream->mutex);
    stream->changed.wait_for(lock, std::chrono::seconds(2), [&] { return stream->ended; });
    stream->stop = true;
  }
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
  close(output_);
  close(error_);
  close(process_);
}

void ChildProcess::pump(HANDLE pipe, Stream* stream) {
  // Peek before reading, so that close_output can stop the pump without a pending read.
  char buffer[4096];
  for (;;) {
    {
      std::lock_guard lock(stream->mutex);
      if (stream->stop) break;
    }
    DWORD available = 0;
    if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
    if (available == 0) {
      ::Sleep(1);
      continue;
    }
    DWORD got = 0;
    if (!::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    std::lock_guard lock(stream->mutex);
    stream->text.append(buffer, got);
    stream->changed.notify_all();
  }
  std::lock_guard lock(stream->mutex);
  stream->ended = true;
  stream->changed.notify_all();
}

bool ChildProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (input_ == nullptr || !::WriteFile(input_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
      return false;
    bytes.remove_prefix(written);
  }
  return true;
}

void ChildProcess::close_input() { close(input_); }

void ChildProcess::close_output() {
  {
    std::lock_guard lock(out_.mutex);
    out_.stop = true;
  }
  if (out_thread_.joinable()) out_thread_.join();
  close(output_);
}

std::optional<std::string> ChildProcess::read_line(DWORD timeout_ms) {
  std::unique_lock lock(out_.mutex);
  std::size_t newline = std::string::npos;
  bool ready = out_.changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    newline = out_.text.find('\n', out_.consumed);
    return newline != std::string::npos || out_.ended;
  });
  if (!ready || newline == std::string::npos) return std::nullopt;
  std::string line = out_.text.substr(out_.consumed, newline - out_.consumed);
  out_.consumed = newline + 1;
  return line;
}

std::optional<DWORD> ChildProcess::wait(DWORD timeout_ms) {
  if (::WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  ::GetExitCodeProcess(process_, &code);
  return code;
}

std::string ChildProcess::collected(Stream& stream) {
  // Once the child has exited, wait (bounded) for the pump to reach the end of the pipe.
  std::unique_lock lock(stream.mutex);
  if (wait(0)) stream.changed.wait_for(lock, std::chrono::seconds(10), [&] { return stream.ended; });
  return stream.text;
}

std::string ChildProcess::output() { return collected(out_); }

std::string ChildProcess::errors() { return collected(err_); }

void ChildProcess::kill() { ::TerminateProcess(process_, 9); }

std::unique_ptr<ChildProcess> start_tray(std::optional<std::wstring> identity, std::vector<std::wstring> arguments,
                                         std::string initial_input) {
  ChildOptions options;
  options.initial_input = std::move(initial_input);
  options.program = beside_this_exe(L"quillmere_tray.exe");
  options.arguments = std::move(arguments);
  options.environment[L"QUILLMERE_TRAY_INSTANCE_ID"] = std::move(identity);
  return std::make_unique<ChildProcess>(options);
}

std::wstring random_identity() {
  static std::mt19937_64 generator(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount64());
  const wchar_t* digits = L"0123456789abcdef";
  std::wstring id;
  for (int i = 0; i < 64; ++i) id.push_back(digits[generator() % 16]);
  return id;
}

}  // namespace quill::testing_support
