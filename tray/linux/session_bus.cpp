#include "tray/linux/session_bus.hpp"

#include <exception>

namespace quill::linux {

SessionBus::SessionBus() = default;

// Closing flushes what is still queued for the bus.
SessionBus::~SessionBus() = default;

std::variant<sdbus::IConnection*, std::string> SessionBus::connect() {
  if (connection_) return connection_.get();
  try {
    connection_ = sdbus::createSessionBusConnection();
    return connection_.get();
  } catch (const sdbus::Error& e) {
    return "cannot connect to the session D-Bus (is DBUS_SESSION_BUS_ADDRESS set?): " + e.getMessage() + " [" +
           e.getName() + "]";
  } catch (const std::exception& e) {
    return std::string("cannot connect to the session D-Bus: ") + e.what();
  }
}

std::optional<SessionBus::Wait> SessionBus::wait_for() const {
  if (!connection_ || failed_) return std::nullopt;
  try {
    sdbus::IConnection::PollData data = connection_->getEventLoopPollData();
    return Wait{pollfd{data.fd, data.events, 0}, data.getPollTimeout()};
  } catch (const std::exception&) {
    // Reported by the next dispatch, which meets the same failure.
    return Wait{pollfd{-1, 0, 0}, 0};
  }
}

bool SessionBus::dispatch() {
  if (!connection_) return true;
  if (failed_) return false;
  try {
    while (connection_->processPendingRequest()) {
    }
    return true;
  } catch (const std::exception&) {
    failed_ = true;
    return false;
  }
}

}  // namespace quill::linux
