// Icons made from RGBA pixels: what the system holds when read back.

#include "tray/win32/icon_image.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tray/status_icon.hpp"
#include "tests/support/case_name.hpp"

namespace quill {
namespace {

using win32::unique_hbitmap;

void delete_dc(HDC dc) { ::DeleteDC(dc); }
using unique_hdc = win32::unique_any<HDC, delete_dc>;

// The two planes of an icon as the system gives them back.
struct IconPlanes {
  int width = 0, height = 0;
  std::vector<std::uint8_t> bgra;  // top row first
  std::vector<bool> mask;          // true: transparent by the AND mask
};

// Reads a monochrome or colour bitmap as 32-bit top-down pixels.
std::vector<std::uint8_t> read_bits(HBITMAP bitmap, int width, int height) {
  unique_hdc dc(::CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width) * height * 4);
  const int rows = ::GetDIBits(dc.get(), bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
  EXPECT_EQ(rows, height);
  return bits;
}

// Takes an icon apart with GetIconInfo and GetDIBits.
IconPlanes read_icon(HICON icon) {
  ICONINFO info{};
  IconPlanes planes;
  if (!::GetIconInfo(icon, &info)) {
    ADD_FAILURE() << "GetIconInfo failed: " << ::GetLastError();
    return planes;
  }
  unique_hbitmap colour(info.hbmColor);
  unique_hbitmap mask(info.hbmMask);
  EXPECT_TRUE(info.fIcon);
  EXPECT_TRUE(colour) << "a colour icon has a colour plane";
  if (!colour) return planes;
  BITMAP shape{};
  ::GetObjectW(colour.get(), sizeof shape, &shape);
  planes.width = shape.bmWidth;
  planes.height = shape.bmHeight;
  planes.bgra = read_bits(colour.get(), planes.width, planes.height);
  // The mask reads back as black (opaque) and white (transparent).
  const std::vector<std::uint8_t> mask_bits = read_bits(mask.get(), planes.width, planes.height);
  for (std::size_t i = 0; i < mask_bits.size(); i += 4) planes.mask.push_back(mask_bits[i] != 0);
  return planes;
}

HICON handle_of(const IconImagePtr& image) {
  const auto* icon = dynamic_cast<const win32::Win32IconImage*>(image.get());
  return icon == nullptr ? nullptr : icon->handle();
}

IconImagePtr make_or_fail(const std::vector<std::uint8_t>& rgba, int width, int height) {
  auto made = win32::make_icon_image(rgba, width, height);
  if (auto* error = std::get_if<PlatformError>(&made)) {
    ADD_FAILURE() << error->description;
    return nullptr;
  }
  return std::get<IconImagePtr>(made);
}

class StatusIconImage : public testing::TestWithParam<const char*> {};

TEST_P(StatusIconImage, ReadsBackWithItsColoursAlphaAndAnOpaqueMask) {
  const IconPixels rgba = status_icon_pixels(GetParam());
  const IconImagePtr image = make_or_fail({rgba.begin(), rgba.end()}, ICON_SIZE, ICON_SIZE);
  ASSERT_NE(handle_of(image), nullptr);
  const IconPlanes planes = read_icon(handle_of(image));
  ASSERT_EQ(planes.width, ICON_SIZE);
  ASSERT_EQ(planes.height, ICON_SIZE);
  int opaque = 0;
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const std::size_t o = (static_cast<std::size_t>(y) * ICON_SIZE + x) * 4;
      const std::uint8_t alpha = rgba[o + 3];
      EXPECT_EQ(planes.bgra[o + 3], alpha) << "alpha at " << x << ", " << y;
      EXPECT_FALSE(planes.mask[o / 4]) << "mask at " << x << ", " << y;
      if (alpha != 255) continue;
      ++opaque;
      EXPECT_EQ(planes.bgra[o], rgba[o + 2]) << "blue at " << x << ", " << y;
      EXPECT_EQ(planes.bgra[o + 1], rgba[o + 1]) << "green at " << x << ", " << y;
      EXPECT_EQ(planes.bgra[o + 2], rgba[o]) << "red at " << x << ", " << y;
    }
  }
  EXPECT_EQ(opaque, 30 * 30 + 9 + 9) << "the inside, and the badge over the right and bottom frame";
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusIconImage,
                         testing::Values("ready", "busy", "suspended", "partial", "stopped"));

TEST(IconImage, FullyTransparentPixelsAreSetInTheMask) {
  // A 16 x 2 image: the left half transparent, the right half opaque red.
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 16; ++x) rgba.insert(rgba.end(), {200, 0, 0, static_cast<std::uint8_t>(x < 8 ? 0 : 255)});
  }
  const IconImagePtr image = make_or_fail(rgba, 16, 2);
  ASSERT_NE(handle_of(image), nullptr);
  const IconPlanes planes = read_icon(handle_of(image));
  ASSERT_EQ(planes.mask.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(planes.mask[i], i % 16 < 8) << i;
  EXPECT_EQ(planes.bgra[8 * 4 + 2], 200);
  EXPECT_EQ(planes.bgra[8 * 4 + 3], 255);
}

TEST(IconImage, TheIconIsDestroyedWithItsLastHolder) {
  const IconPixels rgba = status_icon_pixels("ready");
  IconImagePtr image = make_or_fail({rgba.begin(), rgba.end()}, ICON_SIZE, ICON_SIZE);
  const HICON handle = handle_of(image);
  ASSERT_NE(handle, nullptr);
  IconImagePtr second = image;
  image.reset();
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(handle, &info)) << "still held";
  unique_hbitmap colour(info.hbmColor), mask(info.hbmMask);
  second.reset();
  EXPECT_FALSE(::GetIconInfo(handle, &info)) << "destroyed";
}

struct BadShape {
  const char* name;
  std::size_t bytes;
  int width, height;
};

class IconImageShape : public testing::TestWithParam<BadShape> {};

TEST_P(IconImageShape, IsRefusedWithADescription) {
  const BadShape& c = GetParam();
  auto made = win32::make_icon_image(std::vector<std::uint8_t>(c.bytes, 255), c.width, c.height);
  ASSERT_TRUE(std::holds_alternative<PlatformError>(made));
  EXPECT_NE(std::get<PlatformError>(made).description, "");
}

INSTANTIATE_TEST_SUITE_P(Table, IconImageShape,
                         testing::Values(BadShape{"too_few_bytes", 4095, 32, 32}, BadShape{"too_many_bytes", 4097, 32, 32},
                                         BadShape{"no_bytes", 0, 32, 32}, BadShape{"zero_width", 0, 0, 32},
                                         BadShape{"zero_height", 0, 32, 0}, BadShape{"negative_width", 4096, -32, -32},
                                         BadShape{"huge", 16, 0x40000000, 0x40000000}),
                         test::case_name);

}  // namespace
}  // namespace quill
