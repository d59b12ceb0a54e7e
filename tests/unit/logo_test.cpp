#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tools/logo_art.hpp"
#include "tray/status_icon.hpp"

namespace quill {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba logo_at(int x, int y) {
  const std::size_t o = (static_cast<std::size_t>(y) * ICON_SIZE + static_cast<std::size_t>(x)) * 4;
  return {LOGO_RGBA[o], LOGO_RGBA[o + 1], LOGO_RGBA[o + 2], LOGO_RGBA[o + 3]};
}

// The first row whose bytes differ, so a stale constant says where.
TEST(Logo, CommittedConstantIsWhatTheDrawingProduces) {
  const logo_art::Pixels drawn = logo_art::draw_logo();
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      for (int k = 0; k < 4; ++k) {
        const std::size_t o = (static_cast<std::size_t>(y) * ICON_SIZE + static_cast<std::size_t>(x)) * 4 + k;
        ASSERT_EQ(LOGO_RGBA[o], drawn[o]) << "pixel (" << x << ", " << y << ") byte " << k
                                          << "; regenerate tray/logo_rgba.cpp with the update_logo target";
      }
    }
  }
}

TEST(Logo, FrameIsTranslucentAndInsideOpaque) {
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const bool side = x == 0 || x == 31;
      const bool end = y == 0 || y == 31;
      int want = 255;
      if (side && end) want = 220;
      else if (side && (y == 1 || y == 30)) want = 243;
      else if (side || end) want = 237;
      EXPECT_EQ(logo_at(x, y).a, want) << x << ", " << y;
    }
  }
}

// A pixel that only the tile covers: light, nearly white.
bool is_tile(Rgba p) { return p.r >= 235 && p.g >= 235 && p.b >= 235; }

TEST(Logo, OutsideTheHexagonIsTheNearWhiteTile) {
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      if (x >= 5 && x <= 26 && y >= 4 && y <= 26) continue;
      EXPECT_TRUE(is_tile(logo_at(x, y))) << x << ", " << y;
    }
  }
}

TEST(Logo, HexagonHalvesAreBlueAndVioletAroundAGap) {
  int blue = 0;
  int violet = 0;
  for (int y = 4; y <= 26; ++y) {
    for (int x = 5; x <= 26; ++x) {
      const Rgba p = logo_at(x, y);
      const bool in_sign = x >= 10 && x <= 21 && y >= 12 && y <= 18;
      if (in_sign || is_tile(p)) continue;
      // Outside the sign only the outline colours the tile, and never in the gap.
      EXPECT_TRUE(x < 15 || x > 16) << "gap at " << x << ", " << y;
      if (x < 15) {
        EXPECT_GT(p.b, p.r) << x << ", " << y;
        EXPECT_GT(p.b, p.g) << x << ", " << y;
        ++blue;
      } else {
        EXPECT_GT(p.b, p.g) << x << ", " << y;
        EXPECT_GT(p.r, p.g) << x << ", " << y;
        ++violet;
      }
    }
  }
  EXPECT_GT(blue, 60);
  EXPECT_GT(violet, 60);
}

TEST(Logo, SignIsDarkGreyInsideTheHexagon) {
  int dark = 0;
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const Rgba p = logo_at(x, y);
      if (p.r > 120 || p.g > 120 || p.b > 120) continue;
      ++dark;
      EXPECT_TRUE(x >= 10 && x <= 21 && y >= 12 && y <= 18) << x << ", " << y;
      EXPECT_LE(std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}), 24) << "grey at " << x << ", " << y;
    }
  }
  EXPECT_GT(dark, 15);
}

}  // namespace
}  // namespace quill
