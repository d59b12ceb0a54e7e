#pragma once
// Independent models of the inbound framing rules, for checking the real code against them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quill::fuzz {

// Stops the run with a message; libFuzzer keeps the input that got here.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// Checks a condition that must hold for every input.
inline void check(bool condition, const char* what) {
  if (!condition) fail(what);
}

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
inline bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (static_cast<std::size_t>(end - p) < length) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t i = 2; i < length; ++i) {
      if (p[i] < 0x80 || p[i] > 0xBF) return false;
    }
    p += length;
  }
  return true;
}

// A JSON syntax checker by the RFC 8259 grammar, with the nesting depth it saw. Any \uXXXX
// escape is taken (what a lone surrogate means is left open), and numbers are not converted.
class JsonSyntax {
 public:
  // True when text is exactly one JSON value with optional whitespace around it.
  static bool check(std::string_view text, int& depth) {
    JsonSyntax parser(text);
    parser.skip_space();
    bool ok = parser.value(1) && (parser.skip_space(), parser.at_ == text.size());
    depth = parser.deepest_;
    return ok;
  }

 private:
  explicit JsonSyntax(std::string_view text) : text_(text) {}

  // Deeper than any line we accept; stops the recursion early.
  static constexpr int GIVE_UP_DEPTH = 200;

  bool more() const { return at_ < text_.size(); }
  char peek() const { return more() ? text_[at_] : '\0'; }
  bool eat(char c) {
    if (peek() != c || !more()) return false;
    ++at_;
    return true;
  }
  void skip_space() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++at_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  bool digits() {
    std::size_t start = at_;
    while (more() && peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }
  bool number() {
    eat('-');
    if (eat('0')) {
    } else if (peek() >= '1' && peek() <= '9') {
      digits();
    } else {
      return false;
    }
    if (eat('.') && !digits()) return false;
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (!eat('+')) eat('-');
      if (!digits()) return false;
    }
    return true;
  }
  static bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
  bool string() {
    if (!eat('"')) return false;
    while (more()) {
      auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c != '\\') continue;
      if (!more()) return false;
      char e = text_[at_++];
      if (e == 'u') {
        for (int i = 0; i < 4; ++i) {
          if (!more() || !hex(text_[at_++])) return false;
        }
      } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
        return false;
      }
    }
    return false;
  }
  bool value(int depth) {
    char c = peek();
    if (c == '{' || c == '[') {
      if (depth > deepest_) deepest_ = depth;
      if (depth >= GIVE_UP_DEPTH) return false;
      ++at_;
      char close = c == '{' ? '}' : ']';
      skip_space();
      if (eat(close)) return true;
      for (;;) {
        if (c == '{') {
          if (!string()) return false;
          skip_space();
          if (!eat(':')) return false;
          skip_space();
        }
        if (!value(depth + 1)) return false;
        skip_space();
        if (eat(close)) return true;
        if (!eat(',')) return false;
        skip_space();
      }
    }
    if (c == '"') return string();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    return number();
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int deepest_ = 0;
};

// One unit the reader has to answer: a line as read (line ending included), or a read error.
struct ReadUnit {
  bool read_error = false;
  std::string raw;
};

// The line without its ending: one LF, then one CR directly before it.
inline std::string_view strip_line_ending(std::string_view raw) {
  if (!raw.empty() && raw.back() == '\n') {
    raw.remove_suffix(1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  }
  return raw;
}

// Splits a byte stream into lines by the framing rules: each line ends after an LF, and a
// non-empty rest without LF is the last line.
inline void split_lines(std::string_view bytes, std::vector<ReadUnit>& units) {
  while (!bytes.empty()) {
    std::size_t lf = bytes.find('\n');
    std::size_t length = lf == std::string_view::npos ? bytes.size() : lf + 1;
    units.push_back({false, std::string(bytes.substr(0, length))});
    bytes.remove_prefix(length);
  }
}

// A small deterministic generator, so that one fuzz input always reads the same way.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  std::uint64_t state_;
};

}  // namespace quill::fuzz
