#include "tray/win32/icon_image.hpp"

#include <memory>
#include <string>
#include <utility>

#include "common/win32/text.hpp"

namespace quill::win32 {
namespace {

// Larger than any icon the system shows; keeps the byte counts far from overflow.
constexpr int MAX_SIDE = 1024;

// An error naming the call that failed, with the system's text for the last error.
PlatformError last_error(const char* call) {
  const DWORD code = ::GetLastError();
  std::string text = std::string(call) + " failed";
  if (code != ERROR_SUCCESS) text += ": " + system_message(code);
  return PlatformError{std::move(text)};
}

// The colour plane: a 32-bit top-down DIB section in B, G, R, A with straight alpha.
Result<unique_hbitmap> make_colour_bitmap(const std::vector<std::uint8_t>& rgba, int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: the top row comes first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  ::SetLastError(ERROR_SUCCESS);
  unique_hbitmap bitmap(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || bits == nullptr) return last_error("CreateDIBSection");

  auto* out = static_cast<std::uint8_t*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    out[i] = rgba[i + 2];
    out[i + 1] = rgba[i + 1];
    out[i + 2] = rgba[i];
    out[i + 3] = rgba[i + 3];
  }
  ::GdiFlush();
  return bitmap;
}

// The AND mask: a set bit marks a fully transparent pixel. Rows are padded to 16 bits.
Result<unique_hbitmap> make_mask_bitmap(const std::vector<std::uint8_t>& rgba, int width, int height) {
  const std::size_t stride = (static_cast<std::size_t>(width) + 15) / 16 * 2;
  std::vector<std::uint8_t> mask(stride * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      if (rgba[pixel * 4 + 3] == 0) {
        mask[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) / 8] |=
            static_cast<std::uint8_t>(0x80u >> (x % 8));
      }
    }
  }
  ::SetLastError(ERROR_SUCCESS);
  unique_hbitmap bitmap(::CreateBitmap(width, height, 1, 1, mask.data()));
  if (!bitmap) return last_error("CreateBitmap");
  return bitmap;
}

}  // namespace

Result<IconImagePtr> make_icon_image(std::vector<std::uint8_t> rgba, int width, int height) {
  if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return PlatformError{"the icon image is not " + std::to_string(width) + " x " + std::to_string(height) +
                         " RGBA pixels (" + std::to_string(rgba.size()) + " bytes)"};
  }

  Result<unique_hbitmap> colour = make_colour_bitmap(rgba, width, height);
  if (auto* error = std::get_if<PlatformError>(&colour)) return std::move(*error);
  Result<unique_hbitmap> mask = make_mask_bitmap(rgba, width, height);
  if (auto* error = std::get_if<PlatformError>(&mask)) return std::move(*error);

  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = std::get<unique_hbitmap>(mask).get();
  info.hbmColor = std::get<unique_hbitmap>(colour).get();
  ::SetLastError(ERROR_SUCCESS);
  // The icon keeps copies of both bitmaps; ours are released on return.
  unique_hicon icon(::CreateIconIndirect(&info));
  if (!icon) return last_error("CreateIconIndirect");
  return std::make_shared<const Win32IconImage>(std::move(icon));
}

}  // namespace quill::win32
