#pragma once
// The 32x32 status icon: the logo with a coloured badge and a white glyph.

#include <array>
#include <cstdint>
#include <string_view>

#include "tray/platform.hpp"

namespace quill {

inline constexpr int ICON_SIZE = 32;
inline constexpr std::size_t ICON_BYTES = ICON_SIZE * ICON_SIZE * 4;

// Straight-alpha RGBA, top row first, 128 bytes a row.
using IconPixels = std::array<std::uint8_t, ICON_BYTES>;

struct Rgb {
  std::uint8_t r, g, b;
};

// The logo every status image is drawn over.
extern const IconPixels LOGO_RGBA;

// Writes an opaque pixel; coordinates outside the image are ignored.
void set_pixel(IconPixels& image, std::int32_t x, std::int32_t y, Rgb rgb);

// Draws a white line two pixels thick, rightwards from (x0, y0) to (x1, y1).
void draw_line(IconPixels& image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);

// The finished pixels for an icon status text; unknown texts draw as "stopped".
IconPixels status_icon_pixels(std::string_view icon_status);

// The platform icon for an icon status; a refused image is fatal ("valid tray icon").
IconImagePtr render_status_icon(IconFacility& icons, std::string_view icon_status);

// The platform icons of the status images, each rendered and made once, when it is first
// needed, then handed out again. Texts that draw alike (every unknown text draws as
// "stopped") share one image.
class StatusImages {
 public:
  explicit StatusImages(IconFacility& icons) : icons_(icons) {}

  // The image for an icon status; a refused image is fatal, as for render_status_icon.
  IconImagePtr get(std::string_view icon_status);

 private:
  IconFacility& icons_;
  std::array<IconImagePtr, 5> images_;
};

}  // namespace quill
