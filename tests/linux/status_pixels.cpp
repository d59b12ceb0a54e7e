// Writes the 4096 RGBA bytes of the status image for the icon status in argv[1] to
// standard output, as the reference that the D-Bus tests compare IconPixmap against.

#include <cstdio>

#include "tray/status_icon.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: status_pixels <icon status>\n");
    return 2;
  }
  const quill::IconPixels pixels = quill::status_icon_pixels(argv[1]);
  return std::fwrite(pixels.data(), 1, pixels.size(), stdout) == pixels.size() ? 0 : 1;
}
