#pragma once
// The connection to the user's session D-Bus, opened when the icon first needs it.

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IConnection.h>

namespace quill::linux {

class SessionBus {
 public:
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // The open connection, opening it on first use; an error text when there is no bus.
  std::variant<sdbus::IConnection*, std::string> connect();

  // What to wait for on the connection: nothing before it is open. timeout_ms is -1 when
  // the bus waits for nothing but its socket.
  struct Wait {
    pollfd fd;
    int timeout_ms;
  };
  std::optional<Wait> wait_for() const;

  // Handles everything the connection has ready (calls, signals, replies, writes); false
  // when the connection has failed, such as when the bus went away.
  bool dispatch();

 private:
  std::unique_ptr<sdbus::IConnection> connection_;
  bool failed_ = false;
};

}  // namespace quill::linux
