// Fuzz target: event lines. A payload of random UTF-8 keys and string values is formatted;
// the line must match the escaping table exactly (checked against our own writer), hold no
// raw CR or LF, and parse back to the same object. Raw bytes that are not UTF-8 must not
// break the writer either.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "tray/protocol/event_writer.hpp"

namespace {

using quill::fuzz::check;

// Appends the UTF-8 form of a code point (never a surrogate).
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// A random text of valid UTF-8, biased towards the characters that need escaping.
std::string random_text(FuzzedDataProvider& data) {
  std::string text;
  std::size_t length = data.ConsumeIntegralInRange<std::size_t>(0, 24);
  for (std::size_t i = 0; i < length && data.remaining_bytes() > 0; ++i) {
    std::uint32_t cp = 0;
    switch (data.ConsumeIntegralInRange<int>(0, 5)) {
      case 0: cp = data.ConsumeIntegralInRange<std::uint32_t>(0x00, 0x1F); break;
      case 1: cp = data.PickValueInArray<std::uint32_t>({'"', '\\', '/', 0x7F, 'e', 'v', 'n', 't', 'a', ' '}); break;
      case 2: cp = data.ConsumeIntegralInRange<std::uint32_t>(0x20, 0x7F); break;
      case 3: cp = data.ConsumeIntegralInRange<std::uint32_t>(0x80, 0x7FF); break;
      case 4:
        cp = data.ConsumeIntegralInRange<std::uint32_t>(0x800, 0xFFFF - 0x800);
        if (cp >= 0xD800) cp += 0x800;  // skip the surrogates
        break;
      default: cp = data.ConsumeIntegralInRange<std::uint32_t>(0x10000, 0x10FFFF); break;
    }
    append_utf8(text, cp);
  }
  return text;
}

// A JSON string as the event writer must write it.
std::string expected_string(std::string_view text) {
  static const char* const hex = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(hex[byte >> 4]);
          out.push_back(hex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out += '"';
  return out;
}

// True when a comes before b comparing their bytes as unsigned values.
bool byte_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The whole line as the event writer must write it; later duplicates of a key win.
std::string expected_line(std::vector<std::pair<std::string, std::string>> members) {
  std::vector<std::pair<std::string, std::string>> unique;
  for (auto it = members.rbegin(); it != members.rend(); ++it) {
    bool seen = std::any_of(unique.begin(), unique.end(), [&](const auto& m) { return m.first == it->first; });
    if (!seen) unique.push_back(*it);
  }
  std::sort(unique.begin(), unique.end(), [](const auto& a, const auto& b) { return byte_less(a.first, b.first); });
  std::string line = "{";
  for (std::size_t i = 0; i < unique.size(); ++i) {
    if (i != 0) line += ',';
    line += expected_string(unique[i].first) + ':' + expected_string(unique[i].second);
  }
  return line + "}";
}

bool has_raw_line_break(const std::string& line) {
  return line.find('\n') != std::string::npos || line.find('\r') != std::string::npos;
}

// Valid UTF-8: exact text, no raw line breaks, and the same object back.
void check_utf8_payload(FuzzedDataProvider& data) {
  std::vector<std::pair<std::string, std::string>> members;
  nlohmann::json payload = nlohmann::json::object();
  std::size_t count = data.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < count && data.remaining_bytes() > 0; ++i) {
    std::string key = data.ConsumeBool() ? std::string("event") : random_text(data);
    std::string value = random_text(data);
    payload[key] = value;
    members.emplace_back(std::move(key), std::move(value));
  }
  std::string line = quill::format_event_line(payload);
  check(!has_raw_line_break(line), "raw CR or LF in an event line");
  check(line == expected_line(members), "event line differs from the escaping rules");
  check(nlohmann::json::parse(line) == payload, "event line does not parse back to its payload");
}

// Arbitrary bytes: the writer must cope (no throw, no crash) and still write one line.
void check_raw_payload(FuzzedDataProvider& data) {
  std::string key = data.ConsumeRandomLengthString(64);
  std::string value = data.ConsumeRemainingBytesAsString();
  nlohmann::json payload = nlohmann::json::object();
  payload[key] = value;
  std::string line = quill::format_event_line(payload);
  check(!has_raw_line_break(line), "raw CR or LF in an event line from raw bytes");
  check(quill::fuzz::is_valid_utf8(line), "event line from raw bytes is not UTF-8");
  check(nlohmann::json::accept(line), "event line from raw bytes is not JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  if (data.ConsumeIntegralInRange<int>(0, 7) == 0) {
    check_raw_payload(data);
  } else {
    check_utf8_payload(data);
  }
  return 0;
}
