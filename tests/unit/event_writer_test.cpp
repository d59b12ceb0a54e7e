#include "tray/protocol/event_writer.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/case_name.hpp"
#include "tray/fake/platform.hpp"

namespace quill {
namespace {

using nlohmann::json;

struct LineCase {
  const char* name;
  json payload;
  std::string line;
};

class FormatEventLine : public testing::TestWithParam<LineCase> {};

TEST_P(FormatEventLine, GivesTheExactText) { EXPECT_EQ(format_event_line(GetParam().payload), GetParam().line); }

INSTANTIATE_TEST_SUITE_P(
    Table, FormatEventLine,
    testing::Values(
        LineCase{"ready", {{"event", "ready"}}, R"({"event":"ready"})"},
        LineCase{"state_applied", {{"event", "state-applied"}, {"status", "partial"}},
                 R"({"event":"state-applied","status":"partial"})"},
        LineCase{"keys_in_byte_order", {{"event", "menu"}, {"action", "settings"}},
                 R"({"action":"settings","event":"menu"})"},
        LineCase{"prefix_key_first", {{"ab", "2"}, {"a", "1"}, {"B", "0"}}, R"({"B":"0","a":"1","ab":"2"})"},
        LineCase{"non_ascii_key_after_ascii", {{"\xc3\xa9", "x"}, {"z", "y"}}, "{\"z\":\"y\",\"\xc3\xa9\":\"x\"}"},
        LineCase{"quote_tab_e_acute", {{"action", "a\"b\tc\xc3\xa9"}}, "{\"action\":\"a\\\"b\\tc\xc3\xa9\"}"},
        LineCase{"short_escapes", {{"a", "\\\b\f\n\r"}}, R"({"a":"\\\b\f\n\r"})"},
        LineCase{"other_controls", {{"a", std::string("\x00\x01\x1b\x1f", 4)}}, R"({"a":"\u0000\u0001\u001b\u001f"})"},
        LineCase{"left_as_they_are", {{"a", "/\x7f\xe2\x80\xa6\xf0\x9f\x98\x80"}},
                 "{\"a\":\"/\x7f\xe2\x80\xa6\xf0\x9f\x98\x80\"}"},
        LineCase{"empty", json::object(), "{}"}),
    test::case_name);

// Routes event lines to a string for the length of one test.
class EmitEvent : public testing::Test {
 protected:
  void SetUp() override { set_event_output(&output); }
  void TearDown() override { set_event_output(nullptr); }

  fake::StringOutput output;
};

TEST_F(EmitEvent, WritesOneFlushedLinePerCall) {
  emit_event("protocol-error");
  emit_event("menu", {{"action", "logs"}});
  emit_event("state-applied", {{"status", "partial"}});
  EXPECT_EQ(output.text,
            "{\"event\":\"protocol-error\"}\n"
            "{\"action\":\"logs\",\"event\":\"menu\"}\n"
            "{\"event\":\"state-applied\",\"status\":\"partial\"}\n");
  EXPECT_EQ(output.flushes, 3);
}

TEST_F(EmitEvent, TheNameReplacesAnEventMember) {
  emit_event("ready", {{"event", "other"}});
  EXPECT_EQ(output.text, "{\"event\":\"ready\"}\n");
}

TEST_F(EmitEvent, LinesFromTwoThreadsNeverMix) {
  constexpr int per_thread = 2000;
  auto burst = [](const char* action) {
    for (int i = 0; i < per_thread; ++i) emit_event("menu", {{"action", action}});
  };
  std::thread a(burst, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  std::thread b(burst, "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
  a.join();
  b.join();

  std::istringstream lines(output.text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    ++count;
    ASSERT_TRUE(line == R"({"action":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","event":"menu"})" ||
                line == R"({"action":"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb","event":"menu"})")
        << line;
  }
  EXPECT_EQ(count, 2 * per_thread);
}

TEST(EmitEventWithoutOutput, CountsAsDoneAndReturns) {
  set_event_output(nullptr);
  emit_event("ready");
  SUCCEED();
}

}  // namespace
}  // namespace quill
