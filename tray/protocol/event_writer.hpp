#pragma once
// Event lines on standard output: their exact text and the one writer for them.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tray/streams.hpp"

namespace quill {

// Text of one event line without its line feed: compact, keys in byte order.
std::string format_event_line(const nlohmann::json& payload);

// Writes one event line and flushes it, whole, from any thread. Never fails toward the caller.
void emit_event(std::string_view name, nlohmann::json payload = nlohmann::json::object());

// Sets the stream that event lines go to; null means no usable standard output.
// The platform calls this once at start-up, before any thread but the main one exists.
void set_event_output(OutputStream* output);

}  // namespace quill
