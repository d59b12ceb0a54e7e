// The real tray program reading its standard input: one answer per line, in order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tray_process.hpp"

namespace quill {
namespace {

using testing_support::random_identity;
using testing_support::start_tray;
using testing_support::PROTOCOL_ERROR;

std::string state_line(const std::string& status) {
  return R"({"status":")" + status +
         R"(","iconStatus":")" + status + R"(","tooltip":"Quillmere","menu":[{"id":"quit","text":"Quit","enabled":true,"action":"quit"}]})";
}

std::string applied(const std::string& status) { return R"({"event":"state-applied","status":")" + status + "\"}"; }


struct Exchange {
  std::string bytes;   // written as it stands, line ending included
  std::string answer;  // the one event line it must bring
};

TEST(TrayInput, AnswersEveryLineOnceInOrderAndExitsAtTheEndOfInput) {
  auto tray = start_tray(random_identity(), {"--smoke"});
  ASSERT_EQ(tray->read_line(), R"({"event":"ready"})");
  ASSERT_EQ(tray->read_line(), R"({"event":"tray-visible"})");
  std::string expected_output = "{\"event\":\"ready\"}\n{\"event\":\"tray-visible\"}\n";

  const std::vector<Exchange> exchanges{
      {state_line("busy") + "\n", applied("busy")},
      {"{\"status\":\"ready\",\n", PROTOCOL_ERROR},
      {"\n", PROTOCOL_ERROR},
      {std::string(70000, ' ') + "\n", PROTOCOL_ERROR},
      {"{\"status\":\"\xff\"}\n", PROTOCOL_ERROR},
      {state_line("partial") + "\r\n", applied("partial")},
  };
  for (const Exchange& exchange : exchanges) {
    ASSERT_TRUE(tray->write(exchange.bytes));
    EXPECT_EQ(tray->read_line(), exchange.answer) << "after writing " << exchange.bytes.substr(0, 60);
    expected_output += exchange.answer + "\n";
  }

  // A last line without its line feed is answered when input ends.
  ASSERT_TRUE(tray->write(state_line("stopped")));
  tray->close_input();
  EXPECT_EQ(tray->read_line(), applied("stopped"));
  expected_output += applied("stopped") + "\n";

  EXPECT_EQ(tray->wait(), 0);
  EXPECT_EQ(tray->output(), expected_output) << "nothing more is written at the end";
}

}  // namespace
}  // namespace quill
