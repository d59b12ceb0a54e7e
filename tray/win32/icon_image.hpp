#pragma once
// Platform icons made from straight-alpha RGBA pixels.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "common/win32/handles.hpp"
#include "tray/platform.hpp"

namespace quill::win32 {

// An icon that the notification area can show; destroyed with its last holder.
class Win32IconImage : public IconImage {
 public:
  explicit Win32IconImage(unique_hicon icon) : icon_(std::move(icon)) {}

  // The icon, still owned by this object.
  HICON handle() const { return icon_.get(); }

 private:
  unique_hicon icon_;
};

// Makes an icon of width x height pixels, 4 bytes each (R, G, B, straight A), top row
// first; an error when the sizes do not fit the bytes or the system refuses.
Result<IconImagePtr> make_icon_image(std::vector<std::uint8_t> rgba, int width, int height);

}  // namespace quill::win32
