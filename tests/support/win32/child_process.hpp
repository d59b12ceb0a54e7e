#pragma once
// Test support: runs a Windows program with pipes on its standard streams and an
// environment of our choosing, and reads its output line by line with time limits.

#include <windows.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quill::testing_support {

// Event lines the tray program writes, as read_line gives them.
inline const std::string READY = R"({"event":"ready"})";
inline const std::string VISIBLE = R"({"event":"tray-visible"})";
inline const std::string PROTOCOL_ERROR = R"({"event":"protocol-error"})";

// Full path of a program that sits beside the running test executable.
std::wstring beside_this_exe(const std::wstring& file_name);

// An always-quoted argument that the standard splitting rules read back exactly.
std::wstring quote_argument(const std::wstring& argument);

// The current environment with variables set (or removed, for nullopt), as a block for
// CreateProcessW with CREATE_UNICODE_ENVIRONMENT.
std::wstring environment_block(const std::map<std::wstring, std::optional<std::wstring>>& changes);

struct ChildOptions {
  std::wstring program;
  std::vector<std::wstring> arguments;                            // after argument 0
  std::map<std::wstring, std::optional<std::wstring>> environment;  // set, or remove with nullopt
  bool pipe_input = true;                                          // false: no standard input handle
  std::string initial_input;  // already waiting in the input pipe when the child starts
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes bytes to the child's standard input; false once the pipe is broken.
  bool write(std::string_view bytes);
  // Closes the writing end of the child's standard input.
  void close_input();
  // Closes our reading end of the child's standard output.
  void close_output();

  // The next line of standard output without its line feed; nothing on time-out or end.
  std::optional<std::string> read_line(DWORD timeout_ms = 10000);
  // Waits for the child to exit; its exit code, or nothing on time-out.
  std::optional<DWORD> wait(DWORD timeout_ms = 20000);
  // Everything read from standard output and standard error so far (after wait: all of it).
  std::string output();
  std::string errors();

  DWORD pid() const { return pid_; }
  HANDLE process() const { return process_; }
  void kill();

 private:
  struct Stream {
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    std::size_t consumed = 0;  // bytes already returned by read_line
    bool ended = false;
    bool stop = false;  // asked to stop reading
  };
  static void pump(HANDLE pipe, Stream* stream);
  std::string collected(Stream& stream);

  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  HANDLE error_ = nullptr;
  Stream out_;
  Stream err_;
  std::thread out_thread_;
  std::thread err_thread_;
};

// Runs the tray program beside this exe with the given identity (nullopt: unset) and arguments.
std::unique_ptr<ChildProcess> start_tray(std::optional<std::wstring> identity,
                                         std::vector<std::wstring> arguments = {}, std::string initial_input = {});

// A fresh random identity, so that tests never meet each other's guards.
std::wstring random_identity();

}  // namespace quill::testing_support
