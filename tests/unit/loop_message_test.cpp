// The loop's message queue: order, latest state wins (normal mode), the bounded queue
// (smoke mode) and closing, with a real second thread where one matters.

#include "tray/loop_message.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quill {
namespace {

// One message written as a short word: "S:x" a state with status x, "M:n" a menu event,
// "X:e" an exercise command, "C" the end of input.
LoopMessage message_of(const std::string& word) {
  std::string rest = word.size() > 2 ? word.substr(2) : std::string();
  switch (word[0]) {
    case 'S': {
      TrayState state;
      state.status = rest;
      return State{std::move(state)};
    }
    case 'M': return MenuEvent{rest};
    case 'X': return ExerciseMenu{rest};
    default: return InputClosed{};
  }
}

std::string word_of(const LoopMessage& message) {
  if (const auto* state = std::get_if<State>(&message)) return "S:" + state->state.status;
  if (const auto* event = std::get_if<MenuEvent>(&message)) return "M:" + event->native_id;
  if (const auto* command = std::get_if<ExerciseMenu>(&message)) return "X:" + command->entry_id;
  return "C";
}

using Words = std::vector<std::string>;

// Everything in the queue, oldest first.
Words drain(MessageQueue& queue) {
  Words words;
  while (std::optional<LoopMessage> message = queue.pop()) words.push_back(word_of(*message));
  return words;
}

struct PolicyCase {
  const char* name;
  InputPolicy policy;
  Words pushed;
  Words queued;
};

void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }

class QueuePolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(QueuePolicy, KeepsWhatThePolicySaysInArrivalOrder) {
  int wakes = 0;
  MessageQueue queue([&] { ++wakes; });
  queue.set_input_policy(GetParam().policy);
  for (const std::string& word : GetParam().pushed) EXPECT_FALSE(queue.push(message_of(word)).has_value()) << word;
  EXPECT_EQ(wakes, static_cast<int>(GetParam().pushed.size())) << "every push wakes the loop";
  EXPECT_EQ(drain(queue), GetParam().queued);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QueuePolicy,
    testing::Values(
        PolicyCase{"keep_all_is_fifo", InputPolicy::KeepAll, {"S:a", "M:1", "S:b", "X:e", "S:c", "C"},
                   {"S:a", "M:1", "S:b", "X:e", "S:c", "C"}},
        PolicyCase{"bounded_below_the_bound_is_fifo", InputPolicy::Bounded, {"S:a", "M:1", "S:b", "X:e", "S:c", "C"},
                   {"S:a", "M:1", "S:b", "X:e", "S:c", "C"}},
        PolicyCase{"latest_state_replaces_the_waiting_one", InputPolicy::LatestState, {"S:a", "S:b", "S:c"}, {"S:c"}},
        // The menu event was made on the menu shown before "a", which was never shown: it
        // keeps its place before the newer state and resolves against what the user saw.
        PolicyCase{"menu_event_behind_a_waiting_state", InputPolicy::LatestState, {"S:a", "M:1", "S:b"},
                   {"M:1", "S:b"}},
        PolicyCase{"menu_events_keep_their_order", InputPolicy::LatestState,
                   {"M:1", "S:a", "M:2", "S:b", "M:3", "S:c"}, {"M:1", "M:2", "M:3", "S:c"}},
        // The end of input replaces nothing: the last state sent is always shown.
        PolicyCase{"end_of_input_stays_last", InputPolicy::LatestState, {"S:a", "M:1", "S:b", "C"},
                   {"M:1", "S:b", "C"}},
        // A command refers to the state before it, so that state is never passed over.
        PolicyCase{"a_command_keeps_the_state_before_it", InputPolicy::LatestState, {"S:a", "X:e", "S:b", "S:c"},
                   {"S:a", "X:e", "S:c"}},
        PolicyCase{"bounded_never_drops", InputPolicy::Bounded, {"S:a", "S:b", "C"}, {"S:a", "S:b", "C"}},
        PolicyCase{"a_state_after_the_end_is_queued", InputPolicy::LatestState, {"S:a", "C", "S:b"},
                   {"S:a", "C", "S:b"}}),
    [](const testing::TestParamInfo<PolicyCase>& info) { return std::string(info.param.name); });

TEST(MessageQueue, LatestStateHoldsOneStateAtMostAndFreesTheReplacedOnes) {
  MessageQueue queue(nullptr);
  queue.set_input_policy(InputPolicy::LatestState);
  for (int i = 0; i < 10000; ++i) {
    TrayState state;
    state.status = std::to_string(i);
    state.tooltip = std::string(1000, 't');
    ASSERT_FALSE(queue.push(State{std::move(state)}).has_value());
  }
  EXPECT_EQ(queue.most_input_waiting(), 1u);
  EXPECT_EQ(drain(queue), Words{"S:9999"});
}

TEST(MessageQueue, ClosedQueueHandsEveryMessageBack) {
  MessageQueue queue(nullptr);
  queue.set_input_policy(InputPolicy::LatestState);
  ASSERT_FALSE(queue.push(message_of("S:a")).has_value());
  queue.close();
  for (const char* word : {"S:b", "M:1", "X:e", "C"}) {
    std::optional<LoopMessage> back = queue.push(message_of(word));
    ASSERT_TRUE(back.has_value()) << word;
    EXPECT_EQ(word_of(*back), word);
  }
  EXPECT_EQ(drain(queue), Words{});
}

// In a full bounded queue menu events and the end of input still go in at once: the main
// thread, which posts menu events, never waits for the reader. (A wait here would hang.)
TEST(MessageQueue, BoundedQueueNeverHoldsUpMenuEventsOrTheEnd) {
  MessageQueue queue(nullptr);
  queue.set_input_policy(InputPolicy::Bounded);
  Words expected;
  for (std::size_t i = 0; i < MAX_WAITING_INPUT; ++i) {
    expected.push_back((i % 2 == 0 ? "S:" : "X:") + std::to_string(i));
    ASSERT_FALSE(queue.push(message_of(expected.back())).has_value());
  }
  for (const char* word : {"M:1", "M:2", "C"}) {
    ASSERT_FALSE(queue.push(message_of(word)).has_value());
    expected.push_back(word);
  }
  EXPECT_EQ(queue.most_input_waiting(), MAX_WAITING_INPUT);
  EXPECT_EQ(drain(queue), expected);
}

// Counts the pushes that made it into the queue, for a thread that waits on them.
struct PushCounter {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t pushed = 0;

  void count() {
    std::lock_guard lock(mutex);
    ++pushed;
    changed.notify_all();
  }
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return pushed >= n; });
  }
};

// A sender thread pours states into a bounded queue while this thread takes them out one
// by one: all arrive, in order, and no more than the bound ever waited.
TEST(MessageQueue, BoundedSenderWaitsForRoomAndLosesNothing) {
  constexpr int STATES = 2000;
  PushCounter counter;
  MessageQueue queue([&] { counter.count(); });
  queue.set_input_policy(InputPolicy::Bounded);
  std::thread sender([&] {
    for (int i = 0; i < STATES; ++i) {
      TrayState state;
      state.status = std::to_string(i);
      ASSERT_FALSE(queue.push(State{std::move(state)}).has_value());
    }
    ASSERT_FALSE(queue.push(InputClosed{}).has_value());
  });

  // The sender fills the queue to the bound before anything is taken out.
  counter.wait_for(MAX_WAITING_INPUT);
  Words received;
  while (received.empty() || received.back() != "C") {
    if (std::optional<LoopMessage> message = queue.pop()) {
      received.push_back(word_of(*message));
    } else {
      counter.wait_for(received.size() + 1);
    }
  }
  sender.join();

  ASSERT_EQ(received.size(), STATES + 1u);
  for (int i = 0; i < STATES; ++i) ASSERT_EQ(received[i], "S:" + std::to_string(i));
  EXPECT_EQ(queue.most_input_waiting(), MAX_WAITING_INPUT);
}

// A sender waiting for room is let go when the loop goes away, and gets its message back.
TEST(MessageQueue, ClosingReleasesAWaitingSender) {
  PushCounter counter;
  MessageQueue queue([&] { counter.count(); });
  queue.set_input_policy(InputPolicy::Bounded);
  std::optional<LoopMessage> handed_back;
  std::thread sender([&] {
    for (std::size_t i = 0; i <= MAX_WAITING_INPUT; ++i) handed_back = queue.push(message_of("S:" + std::to_string(i)));
  });
  counter.wait_for(MAX_WAITING_INPUT);
  queue.close();
  sender.join();
  ASSERT_TRUE(handed_back.has_value());
  EXPECT_EQ(word_of(*handed_back), "S:" + std::to_string(MAX_WAITING_INPUT));
  EXPECT_EQ(queue.most_input_waiting(), MAX_WAITING_INPUT);
}

// Switching a full bounded queue to another policy lets a waiting sender go on.
TEST(MessageQueue, LeavingTheBoundedPolicyReleasesAWaitingSender) {
  PushCounter counter;
  MessageQueue queue([&] { counter.count(); });
  queue.set_input_policy(InputPolicy::Bounded);
  std::thread sender([&] {
    for (std::size_t i = 0; i <= MAX_WAITING_INPUT; ++i) ASSERT_FALSE(queue.push(message_of("S:x")).has_value());
  });
  counter.wait_for(MAX_WAITING_INPUT);
  queue.set_input_policy(InputPolicy::KeepAll);
  sender.join();
  EXPECT_EQ(drain(queue).size(), MAX_WAITING_INPUT + 1);
}

}  // namespace
}  // namespace quill
