#include "tray/status_icon.hpp"

#include <cstdlib>
#include <utility>
#include <vector>

#include "tray/diagnostics.hpp"

namespace quill {
namespace {

constexpr Rgb WHITE{255, 255, 255};

// The badge: a disc around (25, 25) in the status colour inside a white ring.
constexpr int BADGE_CENTRE = 25;
constexpr int BADGE_FIRST = 17;
constexpr float RING_OUTER_SQUARED = 56.25f;  // radius 7.5
constexpr float DISC_SQUARED = 42.25f;        // radius 6.5

enum class Glyph { Check, Dots, Pause, Exclamation, Minus };

struct StatusLook {
  Rgb colour;
  Glyph glyph;
  std::size_t slot;  // which of the distinct images it is
};

// The badge colour and glyph of an icon status; unknown texts look like "stopped".
StatusLook look_of(std::string_view icon_status) {
  if (icon_status == "ready") return {{41, 163, 92}, Glyph::Check, 0};
  if (icon_status == "busy") return {{55, 125, 220}, Glyph::Dots, 1};
  if (icon_status == "suspended") return {{211, 64, 83}, Glyph::Pause, 2};
  if (icon_status == "partial") return {{230, 166, 35}, Glyph::Exclamation, 3};
  return {{123, 132, 145}, Glyph::Minus, 4};
}

// Fills the inclusive rectangle x0..x1, y0..y1 with opaque white.
void fill_white(IconPixels& image, int x0, int x1, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) set_pixel(image, x, y, WHITE);
  }
}

// Draws the white ring and the coloured disc over the lower right corner.
void draw_badge(IconPixels& image, Rgb colour) {
  for (int y = BADGE_FIRST; y < ICON_SIZE; ++y) {
    for (int x = BADGE_FIRST; x < ICON_SIZE; ++x) {
      const float dx = static_cast<float>(x - BADGE_CENTRE);
      const float dy = static_cast<float>(y - BADGE_CENTRE);
      const float d2 = dx * dx + dy * dy;
      if (d2 <= RING_OUTER_SQUARED) set_pixel(image, x, y, WHITE);
      if (d2 <= DISC_SQUARED) set_pixel(image, x, y, colour);
    }
  }
}

// Draws the white glyph of a status over the disc.
void draw_glyph(IconPixels& image, Glyph glyph) {
  switch (glyph) {
    case Glyph::Check:
      draw_line(image, 21, 25, 24, 28);
      draw_line(image, 24, 28, 29, 21);
      break;
    case Glyph::Dots:
      for (int left : {21, 24, 27}) fill_white(image, left, left + 1, 24, 25);
      break;
    case Glyph::Pause:
      fill_white(image, 22, 23, 21, 28);
      fill_white(image, 27, 28, 21, 28);
      break;
    case Glyph::Exclamation:
      fill_white(image, 24, 25, 20, 25);
      fill_white(image, 24, 25, 28, 29);
      break;
    case Glyph::Minus:
      fill_white(image, 21, 29, 24, 25);
      break;
  }
}

}  // namespace

void set_pixel(IconPixels& image, std::int32_t x, std::int32_t y, Rgb rgb) {
  if (x < 0 || y < 0 || x >= ICON_SIZE || y >= ICON_SIZE) return;
  const std::size_t offset = (static_cast<std::size_t>(y) * ICON_SIZE + static_cast<std::size_t>(x)) * 4;
  image[offset] = rgb.r;
  image[offset + 1] = rgb.g;
  image[offset + 2] = rgb.b;
  image[offset + 3] = 255;
}

void draw_line(IconPixels& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // 64-bit arithmetic keeps far-off end points from overflowing. dx is taken as a magnitude
  // so that a line drawn leftwards ends too (with a signed dx it would never reach x1).
  const std::int64_t sx = x1 > x0 ? 1 : -1;
  const std::int64_t sy = y1 > y0 ? 1 : -1;
  const std::int64_t dx = std::llabs(std::int64_t{x1} - x0);
  const std::int64_t ady = std::llabs(std::int64_t{y1} - y0);
  std::int64_t err = dx - ady;
  std::int64_t x = x0;
  std::int64_t y = y0;
  for (;;) {
    for (const auto& [bx, by] : {std::pair{x - 1, y - 1}, {x, y - 1}, {x - 1, y}, {x, y}}) {
      if (bx >= 0 && by >= 0 && bx < ICON_SIZE && by < ICON_SIZE) {
        set_pixel(image, static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by), WHITE);
      }
    }
    if (x == x1 && y == y1) return;
    const std::int64_t e2 = 2 * err;
    if (e2 >= -ady) {
      err -= ady;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

IconPixels status_icon_pixels(std::string_view icon_status) {
  IconPixels image = LOGO_RGBA;
  const StatusLook look = look_of(icon_status);
  draw_badge(image, look.colour);
  draw_glyph(image, look.glyph);
  return image;
}

IconImagePtr render_status_icon(IconFacility& icons, std::string_view icon_status) {
  const IconPixels pixels = status_icon_pixels(icon_status);
  Result<IconImagePtr> made =
      icons.make_image(std::vector<std::uint8_t>(pixels.begin(), pixels.end()), ICON_SIZE, ICON_SIZE);
  if (auto* error = std::get_if<PlatformError>(&made)) fatal_error("valid tray icon", error->description);
  return std::get<IconImagePtr>(std::move(made));
}

IconImagePtr StatusImages::get(std::string_view icon_status) {
  IconImagePtr& image = images_.at(look_of(icon_status).slot);
  if (!image) image = render_status_icon(icons_, icon_status);
  return image;
}

}  // namespace quill
