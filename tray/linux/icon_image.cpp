#include "tray/linux/icon_image.hpp"

#include <string>

namespace quill::linux {

std::vector<std::uint8_t> rgba_to_argb(std::vector<std::uint8_t> rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    std::uint8_t alpha = rgba[i + 3];
    rgba[i + 3] = rgba[i + 2];
    rgba[i + 2] = rgba[i + 1];
    rgba[i + 1] = rgba[i];
    rgba[i] = alpha;
  }
  return rgba;
}

Result<IconImagePtr> make_icon_image(std::vector<std::uint8_t> rgba, int width, int height) {
  // At most 1024 x 1024: far beyond any notification area, and no overflow below.
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return PlatformError{"the image holds " + std::to_string(rgba.size()) + " bytes, not " + std::to_string(width) +
                         " x " + std::to_string(height) + " RGBA pixels"};
  }
  return std::make_shared<const LinuxIconImage>(width, height, rgba_to_argb(std::move(rgba)));
}

}  // namespace quill::linux
