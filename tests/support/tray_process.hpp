#pragma once
// Test support: the real tray program with pipes on its standard streams, the same for
// every system, so that one table of end-to-end cases runs against each program. On
// Windows it runs under Wine; on Linux it runs natively on a private session bus that the
// support starts for the test process (and stops, by its PID, when the process ends).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::testing_support {

// Event lines the tray program writes, as read_line gives them.
inline const std::string READY = R"({"event":"ready"})";
inline const std::string VISIBLE = R"({"event":"tray-visible"})";
inline const std::string PROTOCOL_ERROR = R"({"event":"protocol-error"})";

// A running tray program. Its output is read on threads of its own, so the program never
// blocks on a full pipe unless close_output was called.
class TrayProcess {
 public:
  virtual ~TrayProcess() = default;

  // Writes bytes to the program's standard input; false once the pipe is broken.
  virtual bool write(std::string_view bytes) = 0;
  // Closes the writing end of the program's standard input.
  virtual void close_input() = 0;
  // Closes our reading end of the program's standard output.
  virtual void close_output() = 0;

  // The next line of standard output without its line feed; nothing on time-out or end.
  virtual std::optional<std::string> read_line(int timeout_ms = 10000) = 0;
  // Waits for the program to exit; its exit status, or nothing on time-out.
  virtual std::optional<int> wait(int timeout_ms = 20000) = 0;
  // Everything read from standard output and standard error so far (after wait: all of it).
  virtual std::string output() = 0;
  virtual std::string errors() = 0;

  // The most memory the running program has held so far (peak working set or resident
  // set), in bytes.
  virtual std::size_t peak_memory() = 0;
  virtual void kill() = 0;
};

// Starts the tray program beside this test executable with the given identity (nothing:
// the variable unset) and arguments; initial_input is already waiting in its input pipe.
std::unique_ptr<TrayProcess> start_tray(std::optional<std::string> identity, std::vector<std::string> arguments = {},
                                        std::string initial_input = {});

// A fresh random identity, so that tests never meet each other's guards.
std::string random_identity();

}  // namespace quill::testing_support
