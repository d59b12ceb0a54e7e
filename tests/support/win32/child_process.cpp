#include "tests/support/win32/child_process.hpp"

#include <chrono>
#include <stdexcept>

#include "common/win32/text.hpp"
#include "launcher/command_line.hpp"

namespace quill::testing_support {

std::wstring beside_this_exe(const std::wstring& file_name) {
  std::wstring path(MAX_PATH, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
  path.resize(length);
  path.resize(path.find_last_of(L"\\/") + 1);
  return path + file_name;
}

std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& arguments) {
  std::u16string line;
  append_quoted_argument(line, win32::to_u16(program));
  for (const std::wstring& argument : arguments) {
    line.push_back(u' ');
    append_quoted_argument(line, win32::to_u16(argument));
  }
  return win32::to_wide(line);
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

ChildProcess::ChildProcess(const ChildOptions& options) : measuring_(options.measuring) {
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  const DWORD pipe_bytes = measuring_ ? 1 << 16 : 0;
  // The child's ends of the pipes: ours to close once the child holds its copies.
  win32::unique_handle child_in, child_out, child_err;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  BOOL inherit = options.inherit_handles ? TRUE : FALSE;
  if (options.pipes) {
    if (options.pipe_input) {
      ::CreatePipe(child_in.put(), input_.put(), &inheritable, pipe_bytes);
      ::SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
      write(options.initial_input);
    }
    ::CreatePipe(output_.put(), child_out.put(), &inheritable, pipe_bytes);
    ::SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);
    if (!measuring_) {
      ::CreatePipe(error_.put(), child_err.put(), &inheritable, pipe_bytes);
      ::SetHandleInformation(error_.get(), HANDLE_FLAG_INHERIT, 0);
    }
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in.get();
    startup.hStdOutput = child_out.get();
    startup.hStdError = measuring_ ? ::GetStdHandle(STD_ERROR_HANDLE) : child_err.get();
    inherit = TRUE;
  }

  std::wstring line = command_line(options.program, options.arguments);
  std::wstring environment = options.environment.empty() ? std::wstring() : environment_block(options.environment);
  PROCESS_INFORMATION created{};
  // No window: a console program would otherwise get a console of its own.
  if (!::CreateProcessW(options.program.c_str(), line.data(), nullptr, nullptr, inherit,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.empty() ? nullptr : environment.data(),
                        options.working_directory.empty() ? nullptr : options.working_directory.c_str(), &startup,
                        &created)) {
    start_error_ = ::GetLastError();
  } else {
    win32::unique_handle thread(created.hThread);
    process_.reset(created.hProcess);
    pid_ = created.dwProcessId;
  }
  // A stream that no thread reads has ended as far as output() and errors() are concerned.
  const bool pump_output = started() && output_ && !measuring_;
  const bool pump_errors = started() && error_;
  out_.ended = !pump_output;
  err_.ended = !pump_errors;
  if (pump_output) out_thread_ = std::thread(pump, output_.get(), &out_);
  if (pump_errors) err_thread_ = std::thread(pump, error_.get(), &err_);
}

ChildProcess::~ChildProcess() {
  close_input();
  // A measurement lets the program end by itself, as it does in use, so that no figure
  // after it starts beside the remains of a killed one; a test ends it at once.
  if (started() && wait(measuring_ ? 30000 : 0) == std::nullopt) kill();
  wait(20000);
  // A process the child started may still hold the pipes open: drain briefly, then stop.
  for (Stream* stream : {&out_, &err_}) {
    std::unique_lock lock(stream->mutex);
    stream->changed.wait_for(lock, std::chrono::seconds(2), [&] { return stream->ended; });
    stream->stop = true;
  }
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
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
    stream->append(std::string_view(buffer, got));
  }
  stream->end();
}

bool ChildProcess::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!input_ || !::WriteFile(input_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

void ChildProcess::close_input() { input_.reset(); }

void ChildProcess::close_output() {
  {
    std::lock_guard lock(out_.mutex);
    out_.stop = true;
  }
  if (out_thread_.joinable()) out_thread_.join();
  output_.reset();
}

std::optional<std::string> ChildProcess::read_line(DWORD timeout_ms) {
  if (measuring_) return read_line_here();
  return out_.read_line(static_cast<int>(timeout_ms));
}

std::optional<std::string> ChildProcess::read_line_here() {
  // Only the caller's thread touches out_ in this mode; read lines are dropped from the
  // buffer now and then, so that a long run does not keep all of them.
  std::string& buffer = out_.text;
  std::size_t& consumed = out_.consumed;
  for (;;) {
    const std::size_t newline = buffer.find('\n', consumed);
    if (newline != std::string::npos) {
      std::string line = buffer.substr(consumed, newline - consumed);
      consumed = newline + 1;
      if (consumed > (1 << 16)) {
        buffer.erase(0, consumed);
        consumed = 0;
      }
      return line;
    }
    char chunk[4096];
    DWORD got = 0;
    if (!output_ || !::ReadFile(output_.get(), chunk, sizeof chunk, &got, nullptr) || got == 0) return std::nullopt;
    buffer.append(chunk, got);
  }
}

std::optional<DWORD> ChildProcess::wait(DWORD timeout_ms) {
  if (!started() || ::WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_.get(), &code)) return std::nullopt;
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

void ChildProcess::kill(UINT exit_code) {
  if (started()) ::TerminateProcess(process_.get(), exit_code);
}

std::optional<DWORD> run_to_end(const std::wstring& program, const std::vector<std::wstring>& arguments,
                                const std::wstring& working_directory) {
  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  options.working_directory = working_directory;
  options.pipes = false;
  ChildProcess child(options);
  return child.wait(30000);
}

}  // namespace quill::testing_support
