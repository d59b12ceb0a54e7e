#pragma once
// The logo artwork: a near-white tile with a split hexagon outline (blues on the left,
// violets on the right) and a dark grey "</>" sign inside. tools/make_logo turns this
// drawing into the constant the tray program holds; a unit test checks they still agree.
//
// Shapes are described in pixel units on a continuous plane where pixel (x, y) covers
// [x, x + 1) x [y, y + 1). Each pixel is sampled on an 8 x 8 grid and every shape blends
// over what lies below by the share of samples it covers. All arithmetic is integer, so
// the result is the same on every compiler and platform.

#include <array>
#include <cstdint>
#include <initializer_list>

namespace quill::logo_art {

inline constexpr int SIZE = 32;
using Pixels = std::array<std::uint8_t, SIZE * SIZE * 4>;

struct Colour {
  int r, g, b;
};

// ---- The description -------------------------------------------------------------------

// The tile, lighter at the top than at the bottom.
inline constexpr Colour TILE_TOP{252, 253, 255};
inline constexpr Colour TILE_BOTTOM{240, 243, 249};

// Alpha of the outermost frame: corners, the pixels beside a corner along the left and
// right edges (below a top corner, above a bottom corner), and the rest of the frame.
inline constexpr int ALPHA_CORNER = 220;
inline constexpr int ALPHA_BESIDE_CORNER = 243;
inline constexpr int ALPHA_FRAME = 237;

// The hexagon outline: an upright hexagon with a vertex at the top and at the bottom,
// split by a vertical gap through its centre.
inline constexpr double HEX_CENTRE_X = 16.0;
inline constexpr double HEX_TOP = 4.0;
inline constexpr double HEX_BOTTOM = 27.0;
inline constexpr double HEX_HALF_WIDTH = 11.0;  // columns 5 to 26
inline constexpr double HEX_STROKE = 2.75;
inline constexpr double HEX_GAP = 2.0;  // columns 15 and 16 stay empty

// Left half: light sky blue at the top to a saturated blue at the bottom.
inline constexpr Colour BLUE_TOP{122, 196, 250};
inline constexpr Colour BLUE_BOTTOM{28, 84, 222};
// Right half: lavender at the top to a saturated violet at the bottom.
inline constexpr Colour VIOLET_TOP{196, 172, 250};
inline constexpr Colour VIOLET_BOTTOM{116, 44, 212};

// The code-bracket sign "</>" in the hexagon, drawn as round-capped strokes.
inline constexpr Colour SIGN_GREY{62, 67, 77};
inline constexpr double SIGN_STROKE = 1.5;

struct Stroke {
  double x0, y0, x1, y1;
};
inline constexpr Stroke SIGN_STROKES[] = {
    {13.0, 12.75, 10.75, 15.5}, {10.75, 15.5, 13.0, 18.25},  // <
    {16.5, 12.75, 15.5, 18.25},                              // /
    {19.0, 12.75, 21.25, 15.5}, {21.25, 15.5, 19.0, 18.25},  // >
};

// ---- The drawing ---------------------------------------------------------------------------

// Sub-pixel units: coordinates are held as multiples of 1/16 pixel.
inline constexpr int UNIT = 16;
inline constexpr int SAMPLES = 8;  // per axis, at the odd sixteenths
inline constexpr int SAMPLE_COUNT = SAMPLES * SAMPLES;

// A pixel length in sub-pixel units.
constexpr std::int64_t units(double pixels) { return static_cast<std::int64_t>(pixels * UNIT); }

// Whether every length holds a whole number of sub-pixel units, so nothing is rounded.
constexpr bool whole_units(std::initializer_list<double> lengths) {
  for (double length : lengths) {
    if (static_cast<double>(units(length)) != length * UNIT) return false;
  }
  return true;
}
static_assert(whole_units({HEX_CENTRE_X, HEX_TOP, HEX_BOTTOM, HEX_HALF_WIDTH, HEX_STROKE, HEX_GAP, SIGN_STROKE}));
static_assert(whole_units({(HEX_BOTTOM - HEX_TOP) / 4}));
static_assert([] {
  for (const Stroke& s : SIGN_STROKES) {
    if (!whole_units({s.x0, s.y0, s.x1, s.y1})) return false;
  }
  return true;
}());

struct Point {
  std::int64_t x, y;
};

// The hexagon's corners, clockwise from the top, in sub-pixel units.
struct Hexagon {
  std::array<Point, 6> corners;
};

// The outer boundary of the outline.
constexpr Hexagon outer_hexagon() {
  const std::int64_t cx = units(HEX_CENTRE_X);
  const std::int64_t top = units(HEX_TOP);
  const std::int64_t bottom = units(HEX_BOTTOM);
  const std::int64_t half = units(HEX_HALF_WIDTH);
  const std::int64_t quarter = (bottom - top) / 4;
  return {{{{cx, top},
             {cx + half, top + quarter},
             {cx + half, bottom - quarter},
             {cx, bottom},
             {cx - half, bottom - quarter},
             {cx - half, top + quarter}}}};
}

// Whether p lies inside the hexagon at least inset units away from every edge.
inline bool inside_hexagon(const Hexagon& hex, Point p, std::int64_t inset) {
  for (std::size_t i = 0; i < hex.corners.size(); ++i) {
    const Point a = hex.corners[i];
    const Point b = hex.corners[(i + 1) % hex.corners.size()];
    const std::int64_t ex = b.x - a.x;
    const std::int64_t ey = b.y - a.y;
    // Clockwise on a y-down plane: the inside is where this cross product is positive.
    const std::int64_t cross = ex * (p.y - a.y) - ey * (p.x - a.x);
    // cross / |e| is the distance to the edge's line; compare squares to stay exact.
    if (cross < 0 || cross * cross < inset * inset * (ex * ex + ey * ey)) return false;
  }
  return true;
}

// Whether p lies on the outline, outside the centre gap.
inline bool on_hexagon_outline(Point p) {
  static const Hexagon hex = outer_hexagon();
  const std::int64_t from_centre = p.x - units(HEX_CENTRE_X);
  if (2 * (from_centre < 0 ? -from_centre : from_centre) < units(HEX_GAP)) return false;
  return inside_hexagon(hex, p, 0) && !inside_hexagon(hex, p, units(HEX_STROKE));
}

// Whether p lies within half the stroke width of the segment.
inline bool on_stroke(const Stroke& s, Point p) {
  const Point a{units(s.x0), units(s.y0)};
  const Point b{units(s.x1), units(s.y1)};
  const std::int64_t ex = b.x - a.x;
  const std::int64_t ey = b.y - a.y;
  const std::int64_t px = p.x - a.x;
  const std::int64_t py = p.y - a.y;
  const std::int64_t length2 = ex * ex + ey * ey;
  const std::int64_t along = px * ex + py * ey;
  // Four times the squared distance against the squared stroke width, in whole units.
  const std::int64_t width = units(SIGN_STROKE);
  if (along <= 0) return 4 * (px * px + py * py) <= width * width;
  if (along >= length2) {
    const std::int64_t qx = p.x - b.x;
    const std::int64_t qy = p.y - b.y;
    return 4 * (qx * qx + qy * qy) <= width * width;
  }
  const std::int64_t cross = ex * py - ey * px;
  return 4 * cross * cross <= width * width * length2;
}

// Whether p lies on any stroke of the sign.
inline bool on_sign(Point p) {
  for (const Stroke& s : SIGN_STROKES) {
    if (on_stroke(s, p)) return true;
  }
  return false;
}

// How many of the pixel's samples the shape covers, 0 to SAMPLE_COUNT.
template <class Shape>
int coverage(int x, int y, Shape shape) {
  int covered = 0;
  for (int j = 0; j < SAMPLES; ++j) {
    for (int i = 0; i < SAMPLES; ++i) {
      const Point p{std::int64_t{x} * UNIT + 2 * i + 1, std::int64_t{y} * UNIT + 2 * j + 1};
      if (shape(p)) ++covered;
    }
  }
  return covered;
}

// The colour step / steps of the way from a to b, rounded to nearest.
inline Colour mix(Colour a, Colour b, int step, int steps) {
  auto channel = [&](int from, int to) { return (from * (steps - step) + to * step + steps / 2) / steps; };
  return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

// The gradient colour for pixel row y between top and bottom rows of a shape.
inline Colour vertical_gradient(Colour top, Colour bottom, int y, int first_row, int last_row) {
  if (y <= first_row) return top;
  if (y >= last_row) return bottom;
  return mix(top, bottom, y - first_row, last_row - first_row);
}

// The alpha of pixel (x, y): the translucent frame around an opaque inside.
inline int frame_alpha(int x, int y) {
  const bool left_or_right = x == 0 || x == SIZE - 1;
  const bool top_or_bottom = y == 0 || y == SIZE - 1;
  if (left_or_right && top_or_bottom) return ALPHA_CORNER;
  if (left_or_right && (y == 1 || y == SIZE - 2)) return ALPHA_BESIDE_CORNER;
  if (left_or_right || top_or_bottom) return ALPHA_FRAME;
  return 255;
}

// Draws the whole logo.
inline Pixels draw_logo() {
  Pixels image{};
  const int hex_first_row = static_cast<int>(HEX_TOP);
  const int hex_last_row = static_cast<int>(HEX_BOTTOM) - 1;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      Colour colour = vertical_gradient(TILE_TOP, TILE_BOTTOM, y, 0, SIZE - 1);

      const bool left = 2 * x + 1 < 2 * HEX_CENTRE_X;
      const Colour hex_colour = left ? vertical_gradient(BLUE_TOP, BLUE_BOTTOM, y, hex_first_row, hex_last_row)
                                     : vertical_gradient(VIOLET_TOP, VIOLET_BOTTOM, y, hex_first_row, hex_last_row);
      colour = mix(colour, hex_colour, coverage(x, y, on_hexagon_outline), SAMPLE_COUNT);
      colour = mix(colour, SIGN_GREY, coverage(x, y, on_sign), SAMPLE_COUNT);

      const std::size_t offset = (static_cast<std::size_t>(y) * SIZE + static_cast<std::size_t>(x)) * 4;
      image[offset] = static_cast<std::uint8_t>(colour.r);
      image[offset + 1] = static_cast<std::uint8_t>(colour.g);
      image[offset + 2] = static_cast<std::uint8_t>(colour.b);
      image[offset + 3] = static_cast<std::uint8_t>(frame_alpha(x, y));
    }
  }
  return image;
}

}  // namespace quill::logo_art
