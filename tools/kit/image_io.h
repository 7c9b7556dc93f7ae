// Picture files for the kit: PNG, BMP and JPEG in; 24-bit BMP and JPEG out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace torvane::kit {

// Pixels top row first, three bytes per pixel in red, green, blue order.
struct Image {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;
};

enum class ImageKind { Unknown, Png, Bmp, Jpeg };
ImageKind SniffImage(const std::vector<uint8_t>& bytes);

// Decodes any of the three kinds; false with `error` set when the bytes are
// not a picture this tool reads.
bool DecodeImage(const std::vector<uint8_t>& bytes, Image& out, std::string& error);

// A plain 24-bit bottom-up BMP with a 40-byte info header, rows padded to 4.
std::vector<uint8_t> EncodeBmp24(const Image& image);
// A baseline JFIF stream.
std::vector<uint8_t> EncodeJpeg(const Image& image, int quality = 90);
// An 8-bit RGB PNG.
std::vector<uint8_t> EncodePng(const Image& image);

Image SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b);

}  // namespace torvane::kit
