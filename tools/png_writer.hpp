#pragma once
// A small PNG writer for 8-bit RGBA images, for the developer tools. The pixel data is
// compressed with fixed-Huffman deflate, finding repeats one pixel back and one row back,
// which is plenty for flat icon art and its enlargements.

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace quill::png {

// Appends v as four big-endian bytes.
inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The CRC-32 that PNG chunks carry (polynomial 0xEDB88320).
inline std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// The Adler-32 checksum that closes a zlib stream.
inline std::uint32_t adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Collects deflate's bit stream: values least significant bit first, Huffman codes
// most significant bit first.
class BitWriter {
 public:
  // Appends the count low bits of value, lowest first.
  void bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
      if ((value >> i) & 1) current_ |= static_cast<std::uint8_t>(1u << filled_);
      if (++filled_ == 8) flush();
    }
  }
  // Appends a Huffman code of length bits, highest bit first.
  void code(std::uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) bits((value >> i) & 1, 1);
  }
  // Pads the last byte with zero bits and returns everything written.
  std::vector<std::uint8_t> finish() {
    if (filled_ > 0) flush();
    return std::move(out_);
  }

 private:
  void flush() {
    out_.push_back(current_);
    current_ = 0;
    filled_ = 0;
  }
  std::vector<std::uint8_t> out_;
  std::uint8_t current_ = 0;
  int filled_ = 0;
};

// Writes a literal/length symbol (0-287) with the fixed Huffman code.
inline void fixed_symbol(BitWriter& w, int symbol) {
  if (symbol < 144) w.code(0x30 + symbol, 8);
  else if (symbol < 256) w.code(0x190 + (symbol - 144), 9);
  else if (symbol < 280) w.code(symbol - 256, 7);
  else w.code(0xC0 + (symbol - 280), 8);
}

// Writes a back-reference of length 3-258 at distance 1-32768.
inline void fixed_match(BitWriter& w, int length, int distance) {
  static constexpr int LENGTH_BASE[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static constexpr int LENGTH_EXTRA[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static constexpr int DISTANCE_BASE[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                          33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static constexpr int DISTANCE_EXTRA[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  int l = 28;
  while (LENGTH_BASE[l] > length) --l;
  fixed_symbol(w, 257 + l);
  w.bits(static_cast<std::uint32_t>(length - LENGTH_BASE[l]), LENGTH_EXTRA[l]);
  int d = 29;
  while (DISTANCE_BASE[d] > distance) --d;
  w.code(static_cast<std::uint32_t>(d), 5);
  w.bits(static_cast<std::uint32_t>(distance - DISTANCE_BASE[d]), DISTANCE_EXTRA[d]);
}

// A zlib stream of data in one fixed-Huffman block, trying back-references at the given
// distances.
inline std::vector<std::uint8_t> zlib_compress(const std::vector<std::uint8_t>& data, std::vector<int> distances) {
  BitWriter w;
  w.bits(1, 1);  // last block
  w.bits(1, 2);  // fixed Huffman codes
  std::size_t i = 0;
  while (i < data.size()) {
    int best_length = 0;
    int best_distance = 0;
    for (int distance : distances) {
      if (distance < 1 || distance > 32768 || static_cast<std::size_t>(distance) > i) continue;
      int length = 0;
      while (length < 258 && i + length < data.size() && data[i + length] == data[i + length - distance]) ++length;
      if (length > best_length) {
        best_length = length;
        best_distance = distance;
      }
    }
    if (best_length >= 3) {
      fixed_match(w, best_length, best_distance);
      i += static_cast<std::size_t>(best_length);
    } else {
      fixed_symbol(w, data[i]);
      ++i;
    }
  }
  fixed_symbol(w, 256);  // end of block
  std::vector<std::uint8_t> out = {0x78, 0x01};
  const std::vector<std::uint8_t> deflated = w.finish();
  out.insert(out.end(), deflated.begin(), deflated.end());
  put_u32(out, adler32(data));
  return out;
}

// Appends one chunk: length, type, data and CRC.
inline void put_chunk(std::vector<std::uint8_t>& png, const char (&type)[5], const std::vector<std::uint8_t>& data) {
  put_u32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  put_u32(png, crc32(png.data() + start, png.size() - start));
}

// The PNG file of width x height straight-alpha RGBA pixels, top row first.
inline std::vector<std::uint8_t> encode(const std::uint8_t* rgba, int width, int height) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const std::uint8_t* row = rgba + row_bytes * static_cast<std::size_t>(y);
    raw.insert(raw.end(), row, row + row_bytes);
  }

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, static_cast<std::uint32_t>(width));
  put_u32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib_compress(raw, {4, static_cast<int>(row_bytes + 1)}));
  put_chunk(png, "IEND", {});
  return png;
}

// The image enlarged factor times by repeating each pixel.
inline std::vector<std::uint8_t> enlarge(const std::uint8_t* rgba, int width, int height, int factor) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(width) * height * factor * factor * 4);
  for (int y = 0; y < height * factor; ++y) {
    for (int x = 0; x < width * factor; ++x) {
      const std::uint8_t* p = rgba + (static_cast<std::size_t>(y / factor) * width + x / factor) * 4;
      out.insert(out.end(), p, p + 4);
    }
  }
  return out;
}

// Writes a PNG file; false when the file cannot be written.
inline bool write_file(const std::string& path, const std::uint8_t* rgba, int width, int height) {
  const std::vector<std::uint8_t> png = encode(rgba, width, height);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace quill::png
