#pragma once
// Icon images in the form StatusNotifierItem hosts read: ARGB32 in network byte order.

#include <cstdint>
#include <vector>

#include "tray/platform.hpp"

namespace quill::linux {

// One picture of an icon: width x height pixels of 4 bytes, A, R, G, B (straight alpha),
// top row first, as the IconPixmap property carries it.
class LinuxIconImage : public IconImage {
 public:
  LinuxIconImage(int width, int height, std::vector<std::uint8_t> argb)
      : width_(width), height_(height), argb_(std::move(argb)) {}

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& argb() const { return argb_; }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> argb_;
};

// Reorders straight-alpha RGBA pixels into A, R, G, B.
std::vector<std::uint8_t> rgba_to_argb(std::vector<std::uint8_t> rgba);

// Makes an image of width x height RGBA pixels; an error when the sizes do not fit the bytes.
Result<IconImagePtr> make_icon_image(std::vector<std::uint8_t> rgba, int width, int height);

}  // namespace quill::linux
