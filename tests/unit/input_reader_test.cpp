#include "tray/protocol/input_reader.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tray/fake/platform.hpp"
#include "tray/protocol/decode_line.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/protocol/utf8.hpp"
#include "tests/support/case_name.hpp"

namespace quill {
namespace {

// A complete, valid state line; its status is the one given.
std::string state_line(const std::string& status = "ready") {
  return R"({"status":")" + status + R"(","iconStatus":"busy","tooltip":"tip","menu":[{"id":"a","text":"A","enabled":true}]})";
}

// The valid state with one more, ignored member whose value is `value` as it stands.
std::string with_extra_member(const std::string& value) {
  return R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]],"extra":)" + value + "}";
}

// line padded with trailing spaces to exactly `bytes` bytes.
std::string padded(std::string line, std::size_t bytes) {
  line.resize(bytes, ' ');
  return line;
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

bool is_rejection(const DecodedLine& decoded) { return std::holds_alternative<Rejection>(decoded); }

// ---- UTF-8 ----

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

// Names a case in failure messages.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8, IsCheckedStrictly) {
  EXPECT_EQ(is_valid_utf8(GetParam().bytes), GetParam().valid);
  // The same sequence after a run of ASCII long enough for the eight-byte skip.
  EXPECT_EQ(is_valid_utf8("0123456789abcdefg" + GetParam().bytes + "0123456789"), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    testing::Values(Utf8Case{"empty", "", true}, Utf8Case{"ascii_with_nul_and_del", std::string("a\0\x7f", 3), true},
                    Utf8Case{"two_bytes_lowest", "\xc2\x80", true}, Utf8Case{"two_bytes_highest", "\xdf\xbf", true},
                    Utf8Case{"three_bytes_lowest", "\xe0\xa0\x80", true},
                    Utf8Case{"before_surrogates", "\xed\x9f\xbf", true},
                    Utf8Case{"after_surrogates", "\xee\x80\x80", true}, Utf8Case{"u_fffe", "\xef\xbf\xbe", true},
                    Utf8Case{"four_bytes_lowest", "\xf0\x90\x80\x80", true},
                    Utf8Case{"highest_code_point", "\xf4\x8f\xbf\xbf", true},
                    Utf8Case{"lone_continuation", "\x80", false}, Utf8Case{"byte_ff", "\xff", false},
                    Utf8Case{"byte_fe", "\xfe", false},
                    Utf8Case{"overlong_slash_c0", "\xc0\xaf", false}, Utf8Case{"overlong_c1", "\xc1\xbf", false},
                    Utf8Case{"overlong_three_bytes", "\xe0\x80\xaf", false},
                    Utf8Case{"overlong_three_bytes_highest", "\xe0\x9f\xbf", false},
                    Utf8Case{"overlong_four_bytes", "\xf0\x8f\xbf\xbf", false},
                    Utf8Case{"high_surrogate", "\xed\xa0\x80", false}, Utf8Case{"low_surrogate", "\xed\xbf\xbf", false},
                    Utf8Case{"surrogate_pair_encoded", "\xed\xa0\xbd\xed\xb8\x80", false},
                    Utf8Case{"above_10ffff", "\xf4\x90\x80\x80", false}, Utf8Case{"lead_f5", "\xf5\x80\x80\x80", false},
                    Utf8Case{"five_byte_form", "\xf8\x88\x80\x80\x80", false},
                    Utf8Case{"truncated_two", "\xc3", false}, Utf8Case{"truncated_three", "\xe2\x82", false},
                    Utf8Case{"truncated_four", "\xf0\x9f\x98", false},
                    Utf8Case{"continuation_replaced_by_ascii", "\xe2\x82" "A", false},
                    Utf8Case{"extra_continuation", "\xc3\xa9\x80", false}),
    test::case_name);

// ---- JSON texts, placed where the reader ignores them ----

struct JsonTextCase {
  const char* name;
  std::string text;
};

// Names a case in failure messages.
void PrintTo(const JsonTextCase& c, std::ostream* os) { *os << c.name; }

class ValidJsonText : public testing::TestWithParam<JsonTextCase> {};
class InvalidJsonText : public testing::TestWithParam<JsonTextCase> {};

TEST_P(ValidJsonText, IsAcceptedAsAnIgnoredMember) {
  EXPECT_TRUE(std::holds_alternative<TrayState>(decode_input_line(with_extra_member(GetParam().text), false)));
}

TEST_P(InvalidJsonText, RejectsTheWholeLine) {
  EXPECT_TRUE(is_rejection(decode_input_line(with_extra_member(GetParam().text), false)));
}

auto json_case_name = test::case_name;

// The state puts the member at level 2, so 126 more levels reach the limit of 127.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidJsonText,
    testing::Values(
        JsonTextCase{"zero", "0"}, JsonTextCase{"minus_zero", "-0"}, JsonTextCase{"minus_zero_fraction", "-0.0"},
        JsonTextCase{"exponent_forms", "[1e2,1E2,1e+2,1e-2,0e0,-1.5E-3]"},
        JsonTextCase{"tiny_number_underflows", "1e-400"},
        JsonTextCase{"integer_beyond_64_bits", "123456789012345678901234567890"},
        JsonTextCase{"literals", "[true,false,null]"}, JsonTextCase{"empty_string", R"("")"},
        JsonTextCase{"escaped_nul", R"("\u0000")"},
        JsonTextCase{"all_short_escapes", R"("\"\\\/\b\f\n\r\t")"},
        JsonTextCase{"unicode_escapes", R"("\u00e9\u20AC\uffff")"},
        JsonTextCase{"surrogate_pair_escape", R"("\ud83d\ude00")"},
        JsonTextCase{"highest_pair_escape", R"("\uDBFF\uDFFF")"},
        JsonTextCase{"raw_non_ascii", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
        JsonTextCase{"raw_del", "\"\x7f\""},
        JsonTextCase{"empty_containers", "[{},[],{\"\":[]}]"},
        JsonTextCase{"whitespace_inside", "[ 1 ,\t2\r, { \"a\" :\t\"b\" } ]"},
        JsonTextCase{"duplicate_keys", R"({"a":1,"a":[2],"a":{"b":3}})"},
        JsonTextCase{"brackets_inside_strings", "\"" + std::string(300, '[') + "\\\"{{{\""},
        JsonTextCase{"escaped_quote_then_brackets", R"(["\\",["\"[["]])"},
        JsonTextCase{"depth_127_arrays", nested_arrays(126)},
        JsonTextCase{"depth_127_mixed", [] {
                       std::string text;
                       for (int i = 0; i < 63; ++i) text += "{\"k\":[";
                       return text + "1" + [] {
                         std::string close;
                         for (int i = 0; i < 63; ++i) close += "]}";
                         return close;
                       }();
                     }()}),
    test::case_name);

INSTANTIATE_TEST_SUITE_P(
    Table, InvalidJsonText,
    testing::Values(
        JsonTextCase{"leading_zero", "01"}, JsonTextCase{"minus_leading_zero", "-01"},
        JsonTextCase{"lone_minus", "-"}, JsonTextCase{"plus_sign", "+1"}, JsonTextCase{"bare_fraction", ".5"},
        JsonTextCase{"trailing_point", "1."}, JsonTextCase{"empty_exponent", "1e"},
        JsonTextCase{"signed_empty_exponent", "1e+"}, JsonTextCase{"hexadecimal", "0x10"},
        JsonTextCase{"nan", "NaN"}, JsonTextCase{"infinity", "Infinity"}, JsonTextCase{"minus_infinity", "-Infinity"},
        // Beyond the range of a double: refused.
        JsonTextCase{"huge_number", "1e400"}, JsonTextCase{"huge_negative_number", "-1e400"},
        JsonTextCase{"huge_integer", "1" + std::string(400, '0')},
        JsonTextCase{"capital_true", "True"}, JsonTextCase{"short_literal", "tru"}, JsonTextCase{"undefined", "undefined"},
        JsonTextCase{"single_quotes", "'s'"}, JsonTextCase{"unquoted_key", "{a:1}"},
        JsonTextCase{"raw_control_character", "\"a\x01z\""}, JsonTextCase{"raw_tab", "\"a\tz\""},
        JsonTextCase{"raw_carriage_return", "\"a\rz\""}, JsonTextCase{"raw_nul", std::string("\"a\0z\"", 5)},
        JsonTextCase{"unknown_escape", R"("\a")"}, JsonTextCase{"escaped_single_quote", R"("\'")"},
        JsonTextCase{"short_unicode_escape", R"("\u00e")"}, JsonTextCase{"bad_hex_digit", R"("\u00g0")"},
        JsonTextCase{"capital_u_escape", R"("\U0041")"},
        JsonTextCase{"lone_high_surrogate", R"("\ud800")"}, JsonTextCase{"lone_low_surrogate", R"("\udc00")"},
        JsonTextCase{"high_surrogate_then_letter", R"("\ud800a")"},
        JsonTextCase{"high_surrogate_then_bmp_escape", R"("\ud800\u0041")"},
        JsonTextCase{"two_high_surrogates", R"("\ud800\ud800")"},
        JsonTextCase{"pair_reversed", R"("\ude00\ud83d")"},
        JsonTextCase{"invalid_utf8_in_string", "\"\xc0\xaf\""},
        JsonTextCase{"encoded_surrogate_in_string", "\"\xed\xa0\x80\""},
        JsonTextCase{"trailing_comma_array", "[1,]"}, JsonTextCase{"trailing_comma_object", R"({"a":1,})"},
        JsonTextCase{"leading_comma", "[,1]"}, JsonTextCase{"missing_comma", "[1 2]"},
        JsonTextCase{"missing_value", R"({"a":})"}, JsonTextCase{"missing_colon", R"({"a" 1})"},
        JsonTextCase{"key_without_value", R"({"a"})"}, JsonTextCase{"number_key", "{1:1}"},
        JsonTextCase{"block_comment", "/* c */ 1"}, JsonTextCase{"line_comment", "1 // c"},
        JsonTextCase{"unterminated_string", "\"abc"}, JsonTextCase{"unclosed_array", "[1"},
        JsonTextCase{"unopened_array", "1]"}, JsonTextCase{"mismatched_close", "[1}"},
        JsonTextCase{"form_feed_as_whitespace", "\f1"}, JsonTextCase{"vertical_tab_as_whitespace", "\v1"},
        JsonTextCase{"non_breaking_space", "\xc2\xa0" "1"},
        JsonTextCase{"nothing", ""},
        JsonTextCase{"depth_128_arrays", nested_arrays(127)},
        JsonTextCase{"depth_128_objects", [] {
                       std::string text;
                       for (int i = 0; i < 127; ++i) text += "{\"k\":";
                       return text + "1" + std::string(127, '}');
                     }()}),
    test::case_name);

// ---- Whole lines ----

struct LineCase {
  const char* name;
  std::string line;
  std::optional<std::string> status;  // the status of the state read, or nothing: rejected
};

// Names a case in failure messages.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class DecodeLine : public testing::TestWithParam<LineCase> {};

TEST_P(DecodeLine, GivesTheStateOrARejection) {
  DecodedLine decoded = decode_input_line(GetParam().line, false);
  if (!GetParam().status) {
    EXPECT_TRUE(is_rejection(decoded));
    return;
  }
  const auto* state = std::get_if<TrayState>(&decoded);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->status, *GetParam().status);
}

std::string deep_line(std::size_t depth) { return with_extra_member(std::string(depth, '[') + std::string(depth, ']')); }

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeLine,
    testing::Values(
        LineCase{"state", state_line("busy"), "busy"},
        LineCase{"spaces_tabs_and_carriage_returns_around", " \t\r" + state_line() + "\r \t", "ready"},
        LineCase{"empty", "", std::nullopt}, LineCase{"blanks_only", " \t \r", std::nullopt},
        LineCase{"byte_order_mark", "\xef\xbb\xbf" + state_line(), std::nullopt},
        LineCase{"byte_order_mark_after_blank", " \xef\xbb\xbf" + state_line(), std::nullopt},
        LineCase{"two_values", state_line() + state_line(), std::nullopt},
        LineCase{"value_then_word", state_line() + " x", std::nullopt},
        LineCase{"value_then_comma", state_line() + ",", std::nullopt},
        LineCase{"nul_after_value", state_line() + std::string("\0", 1), std::nullopt},
        LineCase{"nul_then_garbage", state_line() + std::string("\0garbage", 8), std::nullopt},
        LineCase{"line_feed_around", "\n" + state_line(), std::nullopt},
        LineCase{"top_level_string", R"("ready")", std::nullopt},
        LineCase{"top_level_null", "null", std::nullopt},
        LineCase{"status_twice_last_counts", R"({"status":"busy","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]],"status":"ready"})", "ready"},
        LineCase{"bad_status_then_good", R"({"status":5,"status":"partial","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]]})", "partial"},
        LineCase{"good_menu_then_bad", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]],"menu":null})", std::nullopt},
        LineCase{"bad_menu_then_good", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[],"menu":[["a","A",true]]})", "ready"},
        LineCase{"entry_keys_twice_last_counts", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[{"id":"a","text":"A","enabled":1,"enabled":true}]})", "ready"},
        LineCase{"child_keys_twice_last_counts", R"({"status":"ready","iconStatus":"ready","tooltip":"t","menu":[{"id":"p","text":"P","enabled":true,"children":[{"id":"c","text":"C","enabled":true,"children":[["g","G",true]],"children":[]}]}]})", "ready"},
        LineCase{"escaped_lone_surrogate_in_tooltip", R"({"status":"ready","iconStatus":"ready","tooltip":"\udfff","menu":[["a","A",true]]})", std::nullopt},
        LineCase{"invalid_state_is_dropped", state_line("Ready"), std::nullopt},
        LineCase{"array_form_too_long", R"(["ready","ready","t",[["a","A",true]],1])", std::nullopt},
        LineCase{"depth_100000_balanced", deep_line(100000), std::nullopt},
        LineCase{"depth_100000_unclosed", with_extra_member(std::string(100000, '[')), std::nullopt},
        LineCase{"depth_100000_objects_unclosed", [] {
                   std::string text;
                   for (int i = 0; i < 100000; ++i) text += "{\"a\":";
                   return with_extra_member(text);
                 }(), std::nullopt},
        LineCase{"whole_line_depth_100000", std::string(100000, '[') + std::string(100000, ']'), std::nullopt}),
    test::case_name);

// ---- The exercise command ----

struct CommandCase {
  const char* name;
  std::string line;
  bool smoke_mode;
  std::variant<Rejection, ExerciseMenu, std::string> expected;  // string: a state with this status
};

// Names a case in failure messages.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class RecogniseLine : public testing::TestWithParam<CommandCase> {};

TEST_P(RecogniseLine, TellsCommandsFromStates) {
  DecodedLine decoded = decode_input_line(GetParam().line, GetParam().smoke_mode);
  const auto& expected = GetParam().expected;
  if (const auto* status = std::get_if<std::string>(&expected)) {
    const auto* state = std::get_if<TrayState>(&decoded);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->status, *status);
  } else if (const auto* request = std::get_if<ExerciseMenu>(&expected)) {
    EXPECT_EQ(decoded, DecodedLine(*request));
  } else {
    EXPECT_TRUE(is_rejection(decoded));
  }
}

const std::string STATE_FIELDS = R"("status":"busy","iconStatus":"ready","tooltip":"t","menu":[["a","A",true]])";

INSTANTIATE_TEST_SUITE_P(
    Table, RecogniseLine,
    testing::Values(
        CommandCase{"alone_in_smoke_mode", R"({"exerciseMenu":"a"})", true, ExerciseMenu{"a"}},
        CommandCase{"alone_outside_smoke_mode", R"({"exerciseMenu":"a"})", false, Rejection{}},
        CommandCase{"beside_a_state_in_smoke_mode", "{" + STATE_FIELDS + R"(,"exerciseMenu":"a"})", true, ExerciseMenu{"a"}},
        CommandCase{"beside_a_state_outside_smoke_mode", "{" + STATE_FIELDS + R"(,"exerciseMenu":"a"})", false, std::string("busy")},
        CommandCase{"beside_a_broken_state", R"({"status":1,"menu":null,"exerciseMenu":"x"})", true, ExerciseMenu{"x"}},
        CommandCase{"number_beside_a_state", "{" + STATE_FIELDS + R"(,"exerciseMenu":5})", true, std::string("busy")},
        CommandCase{"null_beside_a_state", "{" + STATE_FIELDS + R"(,"exerciseMenu":null})", true, std::string("busy")},
        CommandCase{"number_alone", R"({"exerciseMenu":5})", true, Rejection{}},
        CommandCase{"empty_id", R"({"exerciseMenu":""})", true, ExerciseMenu{""}},
        CommandCase{"long_unknown_id", R"({"exerciseMenu":")" + std::string(500, 'z') + "\"}", true,
                    ExerciseMenu{std::string(500, 'z')}},
        CommandCase{"escaped_id", R"({"exerciseMenu":"a\u00e9\n"})", true, ExerciseMenu{"a\xc3\xa9\n"}},
        CommandCase{"last_duplicate_is_a_number", "{" + STATE_FIELDS + R"(,"exerciseMenu":"a","exerciseMenu":5})", true,
                    std::string("busy")},
        CommandCase{"last_duplicate_is_a_string", R"({"exerciseMenu":5,"exerciseMenu":"b"})", true, ExerciseMenu{"b"}},
        CommandCase{"other_case_is_no_command", "{" + STATE_FIELDS + R"(,"ExerciseMenu":"a"})", true, std::string("busy")},
        CommandCase{"array_form_is_a_state", R"(["busy","busy","t",[["exerciseMenu","a",true]]])", true, std::string("busy")},
        CommandCase{"nested_deeper_is_no_command", "{" + STATE_FIELDS + R"(,"x":{"exerciseMenu":"a"}})", true,
                    std::string("busy")}),
    test::case_name);

TEST(DecodeInputLine, GivesTheWholeState) {
  DecodedLine decoded = decode_input_line(
      R"(["partial","stopped","Tip",[["a","A",true,"logs"],{"id":"p","text":"P","enabled":false,"children":[["c","C",true,"",true]]}]])",
      false);
  TrayState expected{"partial", "stopped", "Tip",
                     {MenuEntry{"a", "A", true, "logs", false, {}},
                      MenuEntry{"p", "P", false, "", false, {MenuEntry{"c", "C", true, "", true, {}}}}}};
  EXPECT_EQ(decoded, DecodedLine(expected));
}

// ---- The reader ----

const std::string PROTOCOL_ERROR_LINE = "{\"event\":\"protocol-error\"}\n";

// Records, in one sequence, the posts into the loop and the event lines written, so the
// order of all outcomes can be checked; the messages posted stay in the queue.
class ReaderFixture {
 protected:
  ReaderFixture() : queue(std::make_shared<MessageQueue>([this] { log.push_back("post"); })), events(log) {
    set_event_output(&events);
  }
  ~ReaderFixture() { set_event_output(nullptr); }

  // Runs the reader to its end and gives its outcomes: "state:<status>", "exercise:<id>",
  // "closed" for posts, and "error" for "protocol-error" lines.
  std::vector<std::string> run(InputStream& input, bool smoke_mode = false) {
    run_input_reader(input, LoopProxy(queue), smoke_mode);
    std::vector<std::string> outcomes;
    for (const std::string& entry : log) {
      if (entry != "post") {
        outcomes.push_back(entry);
        continue;
      }
      std::optional<LoopMessage> message = queue->pop();
      if (!message) {
        outcomes.push_back("missing post");
      } else if (const auto* state = std::get_if<State>(&*message)) {
        outcomes.push_back("state:" + state->state.status);
        states.push_back(state->state);
      } else if (const auto* exercise = std::get_if<ExerciseMenu>(&*message)) {
        outcomes.push_back("exercise:" + exercise->entry_id);
      } else if (std::holds_alternative<InputClosed>(*message)) {
        outcomes.push_back("closed");
      } else {
        outcomes.push_back("unexpected post");
      }
    }
    if (queue->pop()) outcomes.push_back("unlogged post");
    return outcomes;
  }

  // Writes of event lines, entered into the log.
  class EventLog : public OutputStream {
   public:
    explicit EventLog(std::vector<std::string>& log) : log_(log) {}
    void write(std::string_view bytes) override {
      log_.push_back(bytes == PROTOCOL_ERROR_LINE ? "error" : "event " + std::string(bytes));
    }
    void flush() override {}

   private:
    std::vector<std::string>& log_;
  };

  std::vector<std::string> log;
  std::shared_ptr<MessageQueue> queue;
  EventLog events;
  std::vector<TrayState> states;
};

using Outcomes = std::vector<std::string>;

struct StreamCase {
  const char* name;
  std::string input;
  bool smoke_mode;
  Outcomes expected;
};

// Names a case in failure messages.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

// Each stream is served whole, a byte at a time and in odd-sized pieces.
class ReadStream : public ReaderFixture, public testing::TestWithParam<std::tuple<StreamCase, std::size_t>> {};

TEST_P(ReadStream, AnswersEveryLineOnceAndInOrder) {
  const auto& [stream, piece] = GetParam();
  fake::StringInput input(stream.input, piece);
  EXPECT_EQ(run(input, stream.smoke_mode), stream.expected);
}

const std::string MAX_LINE = padded(state_line("busy"), MAX_LINE_BYTES);
const std::string LONG_LINE = padded(state_line("busy"), MAX_LINE_BYTES + 1);

std::vector<StreamCase> stream_cases() {
  const std::string ready = state_line("ready");
  const std::string busy = state_line("busy");
  return {
      {"nothing", "", false, {"closed"}},
      {"one_line", ready + "\n", false, {"state:ready", "closed"}},
      {"last_line_without_line_feed", ready + "\n" + busy, false, {"state:ready", "state:busy", "closed"}},
      {"only_a_line_without_line_feed", busy, false, {"state:busy", "closed"}},
      {"crlf", ready + "\r\n" + busy + "\r\n", false, {"state:ready", "state:busy", "closed"}},
      {"cr_cr_lf", ready + "\r\r\n", false, {"state:ready", "closed"}},
      {"last_line_ends_in_cr", ready + "\r", false, {"state:ready", "closed"}},
      {"cr_alone_ends_no_line", ready + "\r" + busy + "\n", false, {"error", "closed"}},
      {"empty_line", "\n", false, {"error", "closed"}},
      {"two_empty_lines", ready + "\n\n\n" + busy, false, {"state:ready", "error", "error", "state:busy", "closed"}},
      {"crlf_alone", "\r\n", false, {"error", "closed"}},
      {"blank_line", " \t \n", false, {"error", "closed"}},
      {"valid_invalid_valid", ready + "\n{\"status\":\n" + busy + "\n", false, {"state:ready", "error", "state:busy", "closed"}},
      {"state_breaking_a_rule", state_line("READY") + "\n" + busy + "\n", false, {"error", "state:busy", "closed"}},
      {"invalid_utf8_then_valid", "\"\xff\"\n" + busy + "\n", false, {"error", "state:busy", "closed"}},
      {"invalid_utf8_outside_strings", ready + " \xc3\n" + busy + "\n", false, {"error", "state:busy", "closed"}},
      {"encoded_surrogate_in_tooltip",
       R"({"status":"ready","iconStatus":"ready","tooltip":")" "\xed\xa0\x80" R"(","menu":[["a","A",true]]})" "\n" + busy,
       false, {"error", "state:busy", "closed"}},
      {"last_line_invalid", ready + "\n[", false, {"state:ready", "error", "closed"}},
      {"command_in_smoke_mode", "{\"exerciseMenu\":\"a\"}\n" + ready + "\n", true, {"exercise:a", "state:ready", "closed"}},
      {"command_outside_smoke_mode", "{\"exerciseMenu\":\"a\"}\n" + ready + "\n", false, {"error", "state:ready", "closed"}},
      {"nesting_past_the_limit", with_extra_member(std::string(60000, '[')) + "\n" + busy, false, {"error", "state:busy", "closed"}},
      {"line_of_max_bytes", MAX_LINE + "\n" + ready, false, {"state:busy", "state:ready", "closed"}},
      {"line_of_max_bytes_crlf", MAX_LINE + "\r\n" + ready, false, {"state:busy", "state:ready", "closed"}},
      {"last_line_of_max_bytes", MAX_LINE, false, {"state:busy", "closed"}},
      {"line_one_byte_too_long", LONG_LINE + "\n" + ready, false, {"error", "state:ready", "closed"}},
      {"line_one_byte_too_long_crlf", LONG_LINE + "\r\n" + ready, false, {"error", "state:ready", "closed"}},
      {"last_line_too_long_by_its_cr", MAX_LINE + "\r", false, {"error", "closed"}},
      {"last_line_one_byte_too_long", LONG_LINE, false, {"error", "closed"}},
      {"spaces_one_byte_too_long", std::string(MAX_LINE_BYTES + 1, ' ') + "\n" + ready + "\n", false,
       {"error", "state:ready", "closed"}},
      {"far_too_long_then_valid", std::string(3 * MAX_LINE_BYTES, 'x') + "\n" + ready + "\n", false,
       {"error", "state:ready", "closed"}},
  };
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadStream, testing::Combine(testing::ValuesIn(stream_cases()), testing::Values(SIZE_MAX, 1, 7, 65535)),
    [](const testing::TestParamInfo<std::tuple<StreamCase, std::size_t>>& info) {
      std::size_t piece = std::get<1>(info.param);
      return test::test_name(std::get<0>(info.param).name) + "_" + (piece == SIZE_MAX ? "whole" : std::to_string(piece));
    });

class Reader : public ReaderFixture, public testing::Test {};

TEST_F(Reader, PostsTheStateAsRead) {
  fake::StringInput input(R"(["ready","busy","Tip",[["a","A",true,"logs"]]])" "\n");
  EXPECT_EQ(run(input), (Outcomes{"state:ready", "closed"}));
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0], (TrayState{"ready", "busy", "Tip", {MenuEntry{"a", "A", true, "logs", false, {}}}}));
}

TEST_F(Reader, GoesOnSilentlyWhenTheLoopIsGone) {
  queue->close();
  fake::StringInput input(state_line() + "\nbad\n" + state_line() + "\n{\n", 3);
  EXPECT_EQ(run(input), (Outcomes{"error", "error"}));
}

// Serves a scripted sequence of reads; once the script is done, every read gives `after`.
class ScriptedInput : public InputStream {
 public:
  struct Step {
    ReadStatus status;
    std::string bytes;  // for Data; served over as many reads as the capacity asks
  };

  ScriptedInput(std::vector<Step> steps, ReadStatus after) : steps_(std::move(steps)), after_(after) {}

  ReadResult read(char* buffer, std::size_t capacity) override {
    ++reads;
    if (next_ == steps_.size()) return {after_, 0};
    Step& step = steps_[next_];
    if (step.status != ReadStatus::Data) {
      ++next_;
      return {step.status, 0};
    }
    std::size_t n = std::min(capacity, step.bytes.size() - offset_);
    std::memcpy(buffer, step.bytes.data() + offset_, n);
    offset_ += n;
    if (offset_ == step.bytes.size()) {
      ++next_;
      offset_ = 0;
    }
    return {ReadStatus::Data, n};
  }

  int reads = 0;

 private:
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
  ReadStatus after_;
};

using Status = InputStream::ReadStatus;
using Step = ScriptedInput::Step;

Outcomes errors_then(int count, Outcomes rest) {
  Outcomes outcomes(count, "error");
  outcomes.insert(outcomes.end(), rest.begin(), rest.end());
  return outcomes;
}

TEST_F(Reader, AnErrorForeverEndsTheInput) {
  ScriptedInput input({}, Status::Error);
  EXPECT_EQ(run(input), errors_then(MAX_READ_ERRORS_IN_A_ROW, {"closed"}));
  EXPECT_EQ(input.reads, MAX_READ_ERRORS_IN_A_ROW);
}

TEST_F(Reader, AnErrorForeverAfterPartOfALineEndsTheInputWithoutThatLine) {
  ScriptedInput input({{Status::Data, state_line()}}, Status::Error);
  EXPECT_EQ(run(input), errors_then(MAX_READ_ERRORS_IN_A_ROW, {"closed"}));
}

TEST_F(Reader, AnErrorDropsThePartOfTheLineReadBeforeIt) {
  ScriptedInput input({{Status::Data, R"({"status":"ready",)"},
                       {Status::Error, ""},
                       {Status::Data, state_line("busy") + "\n"},
                       {Status::Data, R"({"status":)"},
                       {Status::Error, ""},
                       {Status::Data, state_line("partial")}},
                      Status::End);
  EXPECT_EQ(run(input), (Outcomes{"error", "state:busy", "error", "state:partial", "closed"}));
}

TEST_F(Reader, AnErrorWhileSkippingAnOverlongLineStartsAFreshLine) {
  ScriptedInput input({{Status::Data, std::string(MAX_LINE_BYTES + 100, 'x')},
                       {Status::Error, ""},
                       {Status::Data, state_line("busy") + "\n"}},
                      Status::End);
  EXPECT_EQ(run(input), (Outcomes{"error", "state:busy", "closed"}));
}

TEST_F(Reader, ErrorsSeparatedByDataDoNotAddUp) {
  const int below = MAX_READ_ERRORS_IN_A_ROW - 1;
  std::vector<Step> steps;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < below; ++i) steps.push_back({Status::Error, ""});
    steps.push_back({Status::Data, state_line("busy") + "\n"});
  }
  ScriptedInput input(std::move(steps), Status::End);
  Outcomes expected;
  for (int round = 0; round < 3; ++round) {
    expected.insert(expected.end(), below, "error");
    expected.push_back("state:busy");
  }
  expected.push_back("closed");
  EXPECT_EQ(run(input), expected);
}

TEST_F(Reader, AnErrorJustBeforeTheEndIsAnsweredAndTheEndFollows) {
  ScriptedInput input({{Status::Data, state_line() + "\n"}, {Status::Error, ""}}, Status::End);
  EXPECT_EQ(run(input), (Outcomes{"state:ready", "error", "closed"}));
  EXPECT_EQ(input.reads, 3);
}

TEST_F(Reader, AReadOfNoBytesIsTheEnd) {
  ScriptedInput input({{Status::Data, state_line()}, {Status::Data, ""}}, Status::Data);
  EXPECT_EQ(run(input), (Outcomes{"state:ready", "closed"}));
}

// Serves `size` bytes of one line without ever holding them, then a line feed and a state.
class HugeLineInput : public InputStream {
 public:
  explicit HugeLineInput(std::size_t size, char fill = 'x') : remaining_(size), fill_(fill) {}

  ReadResult read(char* buffer, std::size_t capacity) override {
    if (remaining_ > 0) {
      std::size_t n = std::min(capacity, remaining_);
      std::memset(buffer, fill_, n);
      remaining_ -= n;
      return {ReadStatus::Data, n};
    }
    if (tail_.empty()) return {ReadStatus::End, 0};
    std::size_t n = std::min(capacity, tail_.size());
    std::memcpy(buffer, tail_.data(), n);
    tail_.erase(0, n);
    return {ReadStatus::Data, n};
  }

 private:
  std::size_t remaining_;
  char fill_;
  std::string tail_ = std::string("\n").append(state_line("busy")).append("\n");
};

TEST_F(Reader, AHugeLineGetsOneErrorAndTheNextLineIsRead) {
  HugeLineInput input(std::size_t{256} << 20);
  EXPECT_EQ(run(input), (Outcomes{"error", "state:busy", "closed"}));
}

TEST_F(Reader, AHugeLineOfInvalidBytesGetsOneError) {
  HugeLineInput input(std::size_t{10} << 20, '\xff');
  EXPECT_EQ(run(input), (Outcomes{"error", "state:busy", "closed"}));
}

TEST_F(Reader, AHugeLastLineGetsOneError) {
  fake::StringInput input(state_line() + "\n" + std::string(std::size_t{10} << 20, ' '));
  EXPECT_EQ(run(input), (Outcomes{"state:ready", "error", "closed"}));
}

}  // namespace
}  // namespace quill
