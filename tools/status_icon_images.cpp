// Writes the logo and the five status images as PNG files, each at 32x32 and enlarged
// eight times (nearest neighbour), for the README.
//
//   status_icon_images <folder>

#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>

#include "tools/png_writer.hpp"
#include "tray/status_icon.hpp"

namespace {

constexpr int ENLARGEMENT = 8;

// Writes name.png and name-8x.png into folder; false on a write failure.
bool write_pair(const std::string& folder, const std::string& name, const quill::IconPixels& image) {
  const std::string small = folder + "/" + name + ".png";
  const std::string large = folder + "/" + name + "-8x.png";
  const auto enlarged = quill::png::enlarge(image.data(), quill::ICON_SIZE, quill::ICON_SIZE, ENLARGEMENT);
  for (const auto& [path, pixels, size] :
       {std::tuple{small, image.data(), quill::ICON_SIZE},
        std::tuple{large, enlarged.data(), quill::ICON_SIZE * ENLARGEMENT}}) {
    if (!quill::png::write_file(path, pixels, size, size)) {
      std::fprintf(stderr, "status_icon_images: cannot write %s\n", path.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: status_icon_images <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  bool ok = write_pair(folder, "logo", quill::LOGO_RGBA);
  for (std::string_view status : {"ready", "busy", "partial", "suspended", "stopped"}) {
    ok = write_pair(folder, "status-" + std::string(status), quill::status_icon_pixels(status)) && ok;
  }
  return ok ? 0 : 1;
}
