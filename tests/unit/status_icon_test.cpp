#include "tray/status_icon.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tray/diagnostics.hpp"
#include "tray/fake/platform.hpp"
#include "tray/protocol/event_writer.hpp"
#include "tests/support/case_name.hpp"

namespace quill {
namespace {

using Pixel = std::pair<int, int>;  // (x, y)

// An inclusive run of pixels on one row.
struct Span {
  int y, x0, x1;
};

// The badge, row by row: the white ring's extent and the coloured disc's extent.
// Columns are the same with x and y swapped. An empty range has x0 > x1.
struct BadgeRow {
  int y;
  Span white, colour;
};
constexpr BadgeRow BADGE_ROWS[] = {
    {17, {17, 1, 0}, {17, 1, 0}},       {18, {18, 23, 27}, {18, 1, 0}},     {19, {19, 21, 29}, {19, 23, 27}},
    {20, {20, 20, 30}, {20, 21, 29}},   {21, {21, 19, 31}, {21, 20, 30}},   {22, {22, 19, 31}, {22, 20, 30}},
    {23, {23, 18, 31}, {23, 19, 31}},   {24, {24, 18, 31}, {24, 19, 31}},   {25, {25, 18, 31}, {25, 19, 31}},
    {26, {26, 18, 31}, {26, 19, 31}},   {27, {27, 18, 31}, {27, 19, 31}},   {28, {28, 19, 31}, {28, 20, 30}},
    {29, {29, 19, 31}, {29, 20, 30}},   {30, {30, 20, 30}, {30, 21, 29}},   {31, {31, 21, 29}, {31, 23, 27}},
};

// The pixels of some spans.
std::set<Pixel> pixels_of(const std::vector<Span>& spans) {
  std::set<Pixel> out;
  for (const Span& s : spans) {
    for (int x = s.x0; x <= s.x1; ++x) out.insert({x, s.y});
  }
  return out;
}

// The coloured disc and the white ring (the white extent minus the disc).
std::set<Pixel> disc_pixels() {
  std::vector<Span> spans;
  for (const BadgeRow& row : BADGE_ROWS) spans.push_back(row.colour);
  return pixels_of(spans);
}
std::set<Pixel> ring_pixels() {
  std::vector<Span> spans;
  for (const BadgeRow& row : BADGE_ROWS) spans.push_back(row.white);
  std::set<Pixel> ring = pixels_of(spans);
  for (const Pixel& p : disc_pixels()) ring.erase(p);
  return ring;
}

// Spans of the check mark, the dots, the bars, the exclamation mark and the minus.
const std::vector<Span> CHECK_MARK = {{20, 28, 29}, {21, 27, 29}, {22, 27, 28}, {23, 26, 28}, {24, 20, 21},
                                      {24, 25, 27}, {25, 20, 22}, {25, 24, 26}, {26, 21, 25}, {27, 22, 25},
                                      {28, 23, 24}};
const std::vector<Span> THREE_DOTS = {{24, 21, 22}, {24, 24, 25}, {24, 27, 28},
                                      {25, 21, 22}, {25, 24, 25}, {25, 27, 28}};
std::vector<Span> two_bars() {
  std::vector<Span> spans;
  for (int y = 21; y <= 28; ++y) spans.insert(spans.end(), {{y, 22, 23}, {y, 27, 28}});
  return spans;
}
std::vector<Span> exclamation() {
  std::vector<Span> spans;
  for (int y : {20, 21, 22, 23, 24, 25, 28, 29}) spans.push_back({y, 24, 25});
  return spans;
}
const std::vector<Span> MINUS = {{24, 21, 29}, {25, 21, 29}};

struct StatusCase {
  const char* name;
  std::string text;
  Rgb colour;
  std::vector<Span> glyph;
  std::size_t glyph_pixels;
};

const Rgb SLATE{123, 132, 145};

std::vector<StatusCase> status_cases() {
  return {
      {"ready", "ready", {41, 163, 92}, CHECK_MARK, 32},
      {"busy", "busy", {55, 125, 220}, THREE_DOTS, 12},
      {"suspended", "suspended", {211, 64, 83}, two_bars(), 32},
      {"partial", "partial", {230, 166, 35}, exclamation(), 16},
      {"stopped", "stopped", SLATE, MINUS, 18},
      {"capital_first_letter", "Ready", SLATE, MINUS, 18},
      {"blank_before", " ready", SLATE, MINUS, 18},
      {"blank_after", "ready ", SLATE, MINUS, 18},
      {"empty", "", SLATE, MINUS, 18},
      {"upper_case", "BUSY", SLATE, MINUS, 18},
      {"line_feed_after", "busy\n", SLATE, MINUS, 18},
      {"nul_after", std::string("ready\0", 6), SLATE, MINUS, 18},
      {"longer_word", "readyness", SLATE, MINUS, 18},
  };
}

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

void PrintTo(const Rgba& p, std::ostream* os) { *os << "(" << p.r << ", " << p.g << ", " << p.b << ", " << p.a << ")"; }

Rgba at(const IconPixels& image, int x, int y) {
  const std::size_t o = (static_cast<std::size_t>(y) * ICON_SIZE + static_cast<std::size_t>(x)) * 4;
  return {image[o], image[o + 1], image[o + 2], image[o + 3]};
}

void put(IconPixels& image, Pixel p, Rgb rgb) {
  const std::size_t o = (static_cast<std::size_t>(p.second) * ICON_SIZE + static_cast<std::size_t>(p.first)) * 4;
  image[o] = rgb.r;
  image[o + 1] = rgb.g;
  image[o + 2] = rgb.b;
  image[o + 3] = 255;
}

constexpr Rgba WHITE{255, 255, 255, 255};
Rgba opaque(Rgb c) { return {c.r, c.g, c.b, 255}; }

// The image a status must give, built from the tables above rather than from geometry.
IconPixels expected_image(const StatusCase& c) {
  IconPixels image = LOGO_RGBA;
  for (const Pixel& p : ring_pixels()) put(image, p, {255, 255, 255});
  for (const Pixel& p : disc_pixels()) put(image, p, c.colour);
  for (const Pixel& p : pixels_of(c.glyph)) put(image, p, {255, 255, 255});
  return image;
}

// Names the first differing pixel, so a failure says where.
std::string first_difference(const IconPixels& got, const IconPixels& want) {
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const Rgba g = at(got, x, y);
      const Rgba w = at(want, x, y);
      if (!(g == w)) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(g.r) + "," +
               std::to_string(g.g) + "," + std::to_string(g.b) + "," + std::to_string(g.a) + ", want " +
               std::to_string(w.r) + "," + std::to_string(w.g) + "," + std::to_string(w.b) + "," +
               std::to_string(w.a);
      }
    }
  }
  return "";
}

TEST(StatusIconTables, CountAsDrawn) {
  EXPECT_EQ(disc_pixels().size(), 137u);
  EXPECT_EQ(ring_pixels().size(), 30u);
  for (const StatusCase& c : status_cases()) EXPECT_EQ(pixels_of(c.glyph).size(), c.glyph_pixels) << c.name;
}

class StatusImage : public testing::TestWithParam<StatusCase> {};

TEST_P(StatusImage, IsTheLogoWithBadgeAndGlyphPixelForPixel) {
  EXPECT_EQ(first_difference(status_icon_pixels(GetParam().text), expected_image(GetParam())), "");
}

TEST_P(StatusImage, ChangesNothingOutsideTheBadge) {
  const IconPixels image = status_icon_pixels(GetParam().text);
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const int d2 = (x - 25) * (x - 25) + (y - 25) * (y - 25);
      if (x < 18 || y < 18 || d2 > 56) {
        EXPECT_EQ(at(image, x, y), at(LOGO_RGBA, x, y)) << x << ", " << y;
      }
    }
  }
}

TEST_P(StatusImage, IsTheSameEveryTime) {
  const IconPixels first = status_icon_pixels(GetParam().text);
  status_icon_pixels("busy");  // another status in between leaves no trace
  EXPECT_EQ(status_icon_pixels(GetParam().text), first);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusImage, testing::ValuesIn(status_cases()),
                         test::case_name);

TEST(StatusImage, EachKnownStatusLooksDifferent) {
  std::set<IconPixels> seen;
  for (const char* status : {"ready", "busy", "suspended", "partial", "stopped"}) {
    EXPECT_TRUE(seen.insert(status_icon_pixels(status)).second) << status;
  }
}

// Single pixels at the edges of the ring and the disc, and around the exclamation mark.
struct Probe {
  const char* status;
  int x, y;
  enum { Logo, White, Badge } want;
};

TEST(StatusImage, EdgePixels) {
  const Probe probes[] = {
      {"ready", 18, 25, Probe::White},     // d² = 49
      {"ready", 17, 25, Probe::Logo},      // d² = 64
      {"ready", 31, 25, Probe::Badge},     // d² = 36
      {"ready", 31, 31, Probe::Logo},      // d² = 72
      {"ready", 25, 17, Probe::Logo},      // d² = 64
      {"ready", 25, 18, Probe::White},     // d² = 49
      {"ready", 25, 31, Probe::Badge},     // d² = 36
      {"ready", 20, 20, Probe::White},     // d² = 50
      {"ready", 21, 21, Probe::Badge},     // d² = 32
      {"partial", 24, 26, Probe::Badge},   // between stroke and dot
      {"partial", 25, 27, Probe::Badge},   // between stroke and dot
      {"partial", 24, 28, Probe::White},   // the dot
      {"stopped", 20, 24, Probe::Badge},   // left of the bar
      {"stopped", 30, 25, Probe::Badge},   // right of the bar
  };
  for (const Probe& p : probes) {
    const IconPixels image = status_icon_pixels(p.status);
    const StatusCase* c = nullptr;
    const auto cases = status_cases();
    for (const StatusCase& s : cases) {
      if (s.text == p.status) c = &s;
    }
    ASSERT_NE(c, nullptr);
    const Rgba want = p.want == Probe::Logo ? at(LOGO_RGBA, p.x, p.y) : p.want == Probe::White ? WHITE : opaque(c->colour);
    EXPECT_EQ(at(image, p.x, p.y), want) << p.status << " at " << p.x << ", " << p.y;
  }
}

// ---- set_pixel and draw_line ----------------------------------------------------------------

constexpr Rgba BLANK{7, 7, 7, 7};

// Starts from an image of all sevens, so every written byte shows.
class Drawing : public testing::Test {
 protected:
  Drawing() { image.fill(7); }
  IconPixels image{};
};

// The pixels that are no longer blank; each must be opaque white.
std::set<Pixel> painted(const IconPixels& image) {
  std::set<Pixel> out;
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const Rgba p = at(image, x, y);
      if (p == BLANK) continue;
      EXPECT_EQ(p, WHITE) << x << ", " << y;
      out.insert({x, y});
    }
  }
  return out;
}

TEST_F(Drawing, SetPixelWritesColourAndOpaqueAlpha) {
  set_pixel(image, 3, 30, {1, 2, 3});
  EXPECT_EQ(at(image, 3, 30), (Rgba{1, 2, 3, 255}));
  image[(30 * ICON_SIZE + 3) * 4 + 3] = 9;
  set_pixel(image, 3, 30, {4, 5, 6});
  EXPECT_EQ(at(image, 3, 30), (Rgba{4, 5, 6, 255}));
}

TEST_F(Drawing, SetPixelIgnoresPointsOutsideTheImage) {
  const IconPixels before = image;
  const std::pair<std::int32_t, std::int32_t> outside[] = {{-1, 0},      {0, -1},      {32, 0},     {0, 32},
                                                           {32, 32},     {-1, -1},     {INT32_MIN, 5}, {5, INT32_MAX},
                                                           {INT32_MAX, INT32_MAX}};
  for (const auto& [x, y] : outside) set_pixel(image, x, y, {255, 255, 255});
  EXPECT_EQ(image, before);
}

struct LineCase {
  const char* name;
  std::int32_t x0, y0, x1, y1;
  std::vector<Span> want;
};

class Line : public testing::TestWithParam<LineCase> {};

TEST_P(Line, PaintsTheBrushAlongThePath) {
  IconPixels image;
  image.fill(7);
  const LineCase& c = GetParam();
  draw_line(image, c.x0, c.y0, c.x1, c.y1);
  EXPECT_EQ(painted(image), pixels_of(c.want));
}

INSTANTIATE_TEST_SUITE_P(
    Table, Line,
    testing::Values(
        LineCase{"one_point", 10, 10, 10, 10, {{9, 9, 10}, {10, 9, 10}}},
        LineCase{"point_on_row_0", 10, 0, 10, 0, {{0, 9, 10}}},
        LineCase{"point_on_column_0", 0, 10, 0, 10, {{9, 0, 0}, {10, 0, 0}}},
        LineCase{"point_at_origin", 0, 0, 0, 0, {{0, 0, 0}}},
        LineCase{"point_past_the_corner", 32, 32, 32, 32, {{31, 31, 31}}},
        LineCase{"point_outside", -1, 5, -1, 5, {}},
        LineCase{"check_mark_down_stroke", 21, 25, 24, 28, {{24, 20, 21}, {25, 20, 22}, {26, 21, 23}, {27, 22, 24}, {28, 23, 24}}},
        LineCase{"check_mark_up_stroke", 24, 28, 29, 21,
                 {{20, 28, 29}, {21, 27, 29}, {22, 27, 28}, {23, 26, 28}, {24, 25, 27}, {25, 24, 26},
                  {26, 24, 25}, {27, 23, 25}, {28, 23, 24}}},
        LineCase{"horizontal", 2, 5, 6, 5, {{4, 1, 6}, {5, 1, 6}}},
        LineCase{"shallow", 0, 0, 4, 1, {{0, 0, 4}, {1, 1, 4}}},
        LineCase{"vertical", 5, 2, 5, 4, {{1, 4, 5}, {2, 4, 5}, {3, 4, 5}, {4, 4, 5}}},
        LineCase{"leftwards_ends", 6, 5, 2, 5, {{4, 1, 6}, {5, 1, 6}}},
        LineCase{"far_outside", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, {}},
        LineCase{"from_far_right", INT32_MAX - 1, 3, INT32_MAX, 3, {}}),
    test::case_name);

// ---- render_status_icon ---------------------------------------------------------------------

// An icon facility that records the image it was given and either makes an icon or refuses.
class RecordingIcons : public IconFacility {
 public:
  Result<IconImagePtr> make_image(std::vector<std::uint8_t> rgba, int width, int height) override {
    calls.push_back({std::move(rgba), width, height});
    if (refusal) return PlatformError{*refusal};
    return made;
  }
  Result<std::unique_ptr<TrayIcon>> create_icon(std::string_view, IconImagePtr) override {
    return PlatformError{"not used here"};
  }

  struct Call {
    std::vector<std::uint8_t> rgba;
    int width, height;
  };
  std::vector<Call> calls;
  std::optional<std::string> refusal;
  IconImagePtr made = std::make_shared<IconImage>();
};

struct FatalStop {};

class RenderStatusIcon : public testing::Test {
 protected:
  void SetUp() override {
    set_diagnostic_output(&err);
    set_event_output(&out);
    set_fatal_terminator([] { throw FatalStop{}; });
  }
  void TearDown() override {
    set_fatal_terminator({});
    set_diagnostic_output(nullptr);
    set_event_output(nullptr);
  }
  RecordingIcons icons;
  fake::StringOutput err;
  fake::StringOutput out;
};

TEST_F(RenderStatusIcon, HandsTheImageToTheFacilityAndReturnsItsIcon) {
  for (const char* status : {"ready", "busy", "suspended", "partial", "stopped", "Ready"}) {
    icons.calls.clear();
    const IconImagePtr icon = render_status_icon(icons, status);
    EXPECT_EQ(icon, icons.made) << status;
    ASSERT_EQ(icons.calls.size(), 1u) << status;
    const IconPixels want = status_icon_pixels(status);
    EXPECT_EQ(icons.calls[0].rgba, std::vector<std::uint8_t>(want.begin(), want.end())) << status;
    EXPECT_EQ(icons.calls[0].width, 32);
    EXPECT_EQ(icons.calls[0].height, 32);
  }
  EXPECT_EQ(err.text, "");
}

TEST_F(RenderStatusIcon, ARefusedImageIsFatal) {
  icons.refusal = "The parameter is incorrect.";
  EXPECT_THROW(render_status_icon(icons, "busy"), FatalStop);
  EXPECT_EQ(icons.calls.size(), 1u);
  EXPECT_THAT(err.text, testing::HasSubstr("valid tray icon: The parameter is incorrect."));
  EXPECT_EQ(std::count(err.text.begin(), err.text.end(), '\n'), 1);
  EXPECT_EQ(err.text.back(), '\n');
  EXPECT_EQ(out.text, "") << "a fatal error writes no event";
}

}  // namespace
}  // namespace quill
