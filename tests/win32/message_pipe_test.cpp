// Standard input as a message-mode named pipe: a message longer than one read comes in
// parts, each but the last with "more data", and none of its bytes may be lost.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/win32/handles.hpp"
#include "tray/loop_message.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tray/protocol/input_reader.hpp"
#include "tray/win32/streams.hpp"

namespace quill::win32 {
namespace {

// Both ends of a message-mode pipe: we write messages, the reader reads in message mode.
class MessagePipe : public testing::Test {
 protected:
  void SetUp() override {
    std::wstring name = L"\\\\.\\pipe\\quill-message-pipe-" + std::to_wstring(::GetCurrentProcessId());
    server_.reset(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT, 1, 1 << 20, 0,
                                     0, nullptr));
    ASSERT_TRUE(server_) << ::GetLastError();
    client_.reset(
        ::CreateFileW(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(client_) << ::GetLastError();
    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(::SetNamedPipeHandleState(client_.get(), &mode, nullptr, nullptr)) << ::GetLastError();
  }
  void TearDown() override {
    // Our reading end goes first: a writer still blocked on a message nobody reads (after
    // a failure) then fails its write instead of waiting for ever.
    client_.reset();
    if (writer_.joinable()) writer_.join();
    server_.reset();
  }

  // Writes each text as one message on a thread of its own, then closes our end.
  void send(std::vector<std::string> messages) {
    writer_ = std::thread([this, messages = std::move(messages)] {
      for (const std::string& message : messages) {
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(server_.get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
        EXPECT_EQ(written, message.size());
      }
      ::FlushFileBuffers(server_.get());
      server_.reset();
    });
  }

  unique_hfile server_;
  unique_hfile client_;
  std::thread writer_;
};

TEST_F(MessagePipe, AReadOfPartOfAMessageHandsOnItsBytes) {
  const std::string big(100000, 'b');
  send({big, "tail\n"});
  HandleInput input(client_.get());
  std::vector<char> buffer(65536);
  std::string got;
  std::vector<std::size_t> reads;
  for (;;) {
    InputStream::ReadResult result = input.read(buffer.data(), buffer.size());
    if (result.status == InputStream::ReadStatus::End) break;
    ASSERT_EQ(result.status, InputStream::ReadStatus::Data) << "after " << got.size() << " bytes";
    got.append(buffer.data(), result.bytes);
    reads.push_back(result.bytes);
  }
  EXPECT_EQ(got, big + "tail\n");
  EXPECT_EQ(reads, (std::vector<std::size_t>{65536, 100000 - 65536, 5}));
}

// Collects event lines.
struct Events : OutputStream {
  void write(std::string_view bytes) override { text += bytes; }
  void flush() override {}
  std::string text;
};

// Through the reader: one message holding many state lines, several reads long.
TEST_F(MessagePipe, TheReaderGetsEveryLineOfALongMessage) {
  std::string message;
  const int lines = 600;
  for (int i = 0; i < lines; ++i) {
    message += R"({"status":"busy","iconStatus":"ready","tooltip":")" + std::to_string(i) + std::string(200, 't') +
               R"(","menu":[{"id":"a","text":"A","enabled":true,"action":"a"}]})" "\n";
  }
  ASSERT_GT(message.size(), 2u * 65536);
  send({message});

  Events events;
  set_event_output(&events);
  auto queue = std::make_shared<MessageQueue>(nullptr);
  HandleInput input(client_.get());
  run_input_reader(input, LoopProxy(queue), false);
  set_event_output(nullptr);

  EXPECT_EQ(events.text, "") << "no line may be lost to a read error";
  int states = 0;
  bool closed = false;
  while (std::optional<LoopMessage> posted = queue->pop()) {
    if (const auto* state = std::get_if<State>(&*posted)) {
      EXPECT_EQ(state->state.tooltip, std::to_string(states) + std::string(200, 't'));
      ++states;
    } else {
      closed = std::holds_alternative<InputClosed>(*posted);
    }
  }
  EXPECT_EQ(states, lines);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace quill::win32
