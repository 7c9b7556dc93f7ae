/*
 * Decodes PNG, BMP and JPEG bytes into packed RGB rows, top row first, and encodes such images
 * again. DecodeImage picks the decoder by the leading bytes, not by a file name. Decoders report
 * failure through `error`, while the JPEG and PNG encoders return an empty vector. Both JPEG
 * directions share JpegError, which carries libjpeg's errors back by longjmp.
 */
#include "image_io.h"

#include <SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "core/formats/picture_header.h"

namespace torvane::kit {

// Each length test comes before the bytes are read, so short or empty input ends as Unknown.
ImageKind SniffImage(const std::vector<uint8_t>& b) {
  if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) return ImageKind::Png;
  if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return ImageKind::Bmp;
  if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return ImageKind::Jpeg;
  return ImageKind::Unknown;
}

namespace {

bool DecodePng(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size())) {
    error = std::string("bad PNG: ") + img.message;
    return false;
  }
  // Set after the header is read, since that call fills in the file's own format. Asking for RGB
  // makes libpng convert grey, palette and alpha pictures to three bytes a pixel.
  img.format = PNG_FORMAT_RGB;
  if (!PictureSizeAllowed(img.width, img.height)) {
    // libpng holds its read state from the begin call on, so leaving before the finish call must
    // free it.
    png_image_free(&img);
    error = "PNG size " + std::to_string(img.width) + "x" + std::to_string(img.height) +
            " is out of range";
    return false;
  }
  out.Width = static_cast<int>(img.width);
  out.Height = static_cast<int>(img.height);
  // The macro works from img.format, so the format has to be set by now: 640x480 in RGB takes
  // 921600 bytes.
  out.Rgb.assign(PNG_IMAGE_SIZE(img), 0);
  // Transparent pixels are composed over black; masks carry transparency here.
  png_color black{0, 0, 0};
  if (!png_image_finish_read(&img, &black, out.Rgb.data(), 0, nullptr)) {
    error = std::string("bad PNG: ") + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}

bool DecodeBmp(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  if (!CheckBmpHeader(bytes.data(), bytes.size(), error)) {
    error = "bad BMP: " + error;
    return false;
  }
  // SDL reads straight from `bytes` without a copy. The 1 passed to SDL_LoadBMP_RW makes it close
  // `rw`, even when loading fails.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* raw = rw ? SDL_LoadBMP_RW(rw, 1) : nullptr;
  if (!raw) {
    error = std::string("bad BMP: ") + SDL_GetError();
    return false;
  }
  SDL_Surface* rgb = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGB24, 0);
  // The converted surface is separate, so `raw` can go whether or not the conversion worked.
  SDL_FreeSurface(raw);
  if (!rgb) {
    error = std::string("bad BMP: ") + SDL_GetError();
    return false;
  }
  out.Width = rgb->w;
  out.Height = rgb->h;
  out.Rgb.resize(static_cast<size_t>(rgb->w) * rgb->h * 3);
  // Copied row by row because SDL may pad its rows: 5 pixels take 15 bytes but a pitch of 16,
  // while Rgb has no padding.
  for (int y = 0; y < rgb->h; ++y) {
    std::memcpy(out.Rgb.data() + static_cast<size_t>(y) * rgb->w * 3,
                static_cast<const uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * rgb->pitch,
                static_cast<size_t>(rgb->w) * 3);
  }
  SDL_FreeSurface(rgb);
  return true;
}

// libjpeg reports errors through a callback that must not return; jump back.
struct JpegError {
  // Must stay the first member: libjpeg knows only this part, and JpegErrorExit casts its address
  // back to the whole JpegError.
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->Message);
  std::longjmp(err->Jump, 1);
}

bool DecodeJpeg(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  jpeg_decompress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.Mgr);
  jerr.Mgr.error_exit = JpegErrorExit;
  // Keeps libjpeg's warnings off stderr.
  jerr.Mgr.output_message = [](j_common_ptr) {};
  // Returns 0 when set and nonzero after a longjmp, so this block runs only on an error. It has to
  // be in place before the first libjpeg call that can fail.
  if (setjmp(jerr.Jump)) {
    jpeg_destroy_decompress(&cinfo);
    error = std::string("bad JPEG: ") + jerr.Message;
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header picks a default output colour space, so this must come after it and before
  // decompression starts.
  cinfo.out_color_space = JCS_RGB;
  if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    jpeg_destroy_decompress(&cinfo);
    error = "JPEG size " + std::to_string(cinfo.image_width) + "x" +
            std::to_string(cinfo.image_height) + " is out of range";
    return false;
  }
  jpeg_start_decompress(&cinfo);
  out.Width = static_cast<int>(cinfo.output_width);
  out.Height = static_cast<int>(cinfo.output_height);
  out.Rgb.assign(static_cast<size_t>(out.Width) * out.Height * 3, 0);
  // jpeg_read_scanlines advances output_scanline itself and writes directly into the row of Rgb.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.Rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.Width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool DecodeImage(const std::vector<uint8_t>& bytes, Image& out, std::string& error) {
  switch (SniffImage(bytes)) {
    case ImageKind::Png:
      return DecodePng(bytes, out, error);
    case ImageKind::Bmp:
      return DecodeBmp(bytes, out, error);
    case ImageKind::Jpeg:
      return DecodeJpeg(bytes, out, error);
    case ImageKind::Unknown:
      break;
  }
  error = "not a PNG, BMP or JPEG file";
  return false;
}

std::vector<uint8_t> EncodeBmp24(const Image& image) {
  // BMP stores blue first, so red and blue change places in a copy and `image` stays as it was.
  std::vector<uint8_t> bgr(image.Rgb.size());
  for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
    bgr[i] = image.Rgb[i + 2];
    bgr[i + 1] = image.Rgb[i + 1];
    bgr[i + 2] = image.Rgb[i];
  }
  return torvane::EncodeBmp24(
      PixelView(bgr.data(), image.Width, image.Height, image.Width * 3, PixelFormat::Bgr24));
}

std::vector<uint8_t> EncodeJpeg(const Image& image, int quality) {
  jpeg_compress_struct cinfo;
  JpegError jerr;
  cinfo.err = jpeg_std_error(&jerr.Mgr);
  jerr.Mgr.error_exit = JpegErrorExit;
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  if (setjmp(jerr.Jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return {};
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &memSize);
  cinfo.image_width = static_cast<JDIMENSION>(image.Width);
  cinfo.image_height = static_cast<JDIMENSION>(image.Height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg wants a non-const row pointer but only reads from it here.
    JSAMPROW row = const_cast<uint8_t*>(image.Rgb.data()) +
                   static_cast<size_t>(cinfo.next_scanline) * image.Width * 3;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  // Finishing flushes the last bytes and sets the final `mem` and `memSize`, so the copy must come
  // after it. The buffer is malloc'ed by libjpeg and is ours to free.
  std::vector<uint8_t> out(mem, mem + memSize);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

std::vector<uint8_t> EncodePng(const Image& image) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(image.Width);
  img.height = static_cast<png_uint_32>(image.Height);
  img.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With no buffer given, this call only works out how many bytes the PNG takes; the second call
  // then writes them.
  if (!png_image_write_get_memory_size(img, size, 0, image.Rgb.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, image.Rgb.data(), 0, nullptr)) {
    return {};
  }
  out.resize(size);
  return out;
}

// A width or height of zero gives an image without pixels.
Image SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  Image img;
  img.Width = width;
  img.Height = height;
  img.Rgb.resize(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < img.Rgb.size(); i += 3) {
    img.Rgb[i] = r;
    img.Rgb[i + 1] = g;
    img.Rgb[i + 2] = b;
  }
  return img;
}

}  // namespace torvane::kit
