// Menu item ids within 16 bits: handed out in turn, wrapping round past ids still held.

#include "tray/menu_ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quill {
namespace {

TEST(MenuIdPool, GivesOneToTheLastIdInTurnAndNeverZero) {
  MenuIdPool pool;
  for (std::uint32_t expected = 1; expected <= MenuIdPool::LAST_ID; ++expected) {
    std::optional<std::uint32_t> id = pool.acquire();
    ASSERT_EQ(id, expected);
    pool.release(*id);  // released at once: the round goes on all the same
  }
  EXPECT_EQ(pool.acquire(), 1u) << "after 65535 the ids wrap round to 1, never 0";
  EXPECT_EQ(pool.held(), 1u);
}

// After more than 65,535 ids the round skips every id that a live menu still holds: here
// an old menu (ids 1-3, still shown) and items kept from every round.
TEST(MenuIdPool, WrapsRoundPastIdsStillHeld) {
  MenuIdPool pool;
  std::vector<std::uint32_t> shown;
  for (int i = 0; i < 3; ++i) shown.push_back(*pool.acquire());
  ASSERT_EQ(shown, (std::vector<std::uint32_t>{1, 2, 3}));
  std::set<std::uint32_t> kept;
  for (std::uint32_t i = 4; i <= MenuIdPool::LAST_ID; ++i) {
    std::uint32_t id = *pool.acquire();
    ASSERT_EQ(id, i);
    if (id % 1000 == 0) {
      kept.insert(id);
    } else {
      pool.release(id);
    }
  }
  pool.release(2);  // the old menu lost one item
  // Round two: 2 is free again, 1 and 3 are not.
  EXPECT_EQ(pool.acquire(), 2u);
  EXPECT_EQ(pool.acquire(), 4u);
  for (std::uint32_t expected = 5; expected <= MenuIdPool::LAST_ID; ++expected) {
    if (kept.count(expected) != 0) continue;
    ASSERT_EQ(pool.acquire(), expected);
  }
  // Round three skips what is held: 1, 2, 3, 4, the kept ids and everything of round two.
  pool.release(1);
  pool.release(1000);
  EXPECT_EQ(pool.acquire(), 1u);
  EXPECT_EQ(pool.acquire(), 1000u);
  EXPECT_EQ(pool.acquire(), std::nullopt) << "every id is held";
}

TEST(MenuIdPool, GivesNothingWhenEveryIdIsHeldAndIgnoresStrayReleases) {
  MenuIdPool pool(3);
  EXPECT_EQ(pool.acquire(), 1u);
  EXPECT_EQ(pool.acquire(), 2u);
  EXPECT_EQ(pool.acquire(), 3u);
  EXPECT_EQ(pool.acquire(), std::nullopt);
  for (std::uint32_t stray : {0u, 4u, 70000u}) pool.release(stray);
  EXPECT_EQ(pool.held(), 3u);
  pool.release(2);
  pool.release(2);  // twice: the second is ignored
  EXPECT_EQ(pool.held(), 2u);
  EXPECT_EQ(pool.acquire(), 2u);
  EXPECT_EQ(pool.acquire(), std::nullopt);
}

}  // namespace
}  // namespace quill
