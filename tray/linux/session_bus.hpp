#pragma once
// The connection to the user's session D-Bus, opened when the icon first needs it.

#include <poll.h>

#include <memory>
#include <optional>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include <sdbus-c++/Error.h>
#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/Message.h>
#include <sdbus-c++/TypeTraits.h>

namespace quill::linux {

// The error name of a call or property read that failed for a reason of our own.
inline constexpr const char* FAILED = "org.freedesktop.DBus.Error.Failed";

// A property getter whose failures all reach the bus library as sdbus::Error.
template <class Get>
sdbus::property_get_callback getter(Get get) {
  return [get = std::move(get)](sdbus::PropertyGetReply& reply) {
    try {
      get(reply);
    } catch (const sdbus::Error&) {
      throw;
    } catch (const std::exception& e) {
      throw sdbus::Error(FAILED, e.what());
    }
  };
}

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
