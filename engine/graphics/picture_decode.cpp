#include "graphics/picture_decode.h"

#include <SDL.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
// clang-format off: jpeglib.h needs the standard declarations first
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace torvane {

bool DecodeBmp(const uint8_t* data, size_t size, Surface& out, std::string& error) {
  if (!CheckBmpHeader(data, size, error)) return false;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (rw == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
  if (loaded == nullptr) {
    error = std::string("BMP does not decode: ") + SDL_GetError();
    return false;
  }
  // A 24-bit file, the usual kind, is loaded in the engine's byte order
  // already; any other is converted.
  SDL_Surface* bgr = loaded;
  if (loaded->format->format != SDL_PIXELFORMAT_BGR24) {
    bgr = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_BGR24, 0);
    SDL_FreeSurface(loaded);
  }
  if (bgr == nullptr) {
    error = std::string("BMP does not convert: ") + SDL_GetError();
    return false;
  }
  Surface picture(bgr->w, bgr->h, PixelFormat::Bgr24);
  for (int y = 0; y < bgr->h; ++y) {
    std::memcpy(picture.Row(y), static_cast<const uint8_t*>(bgr->pixels) + y * bgr->pitch,
                static_cast<size_t>(bgr->w) * 3);
  }
  SDL_FreeSurface(bgr);
  out = std::move(picture);
  return true;
}

namespace {

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
  bool endedEarly;
  const std::function<bool()>* keepGoing;
  bool givenUp;
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  cinfo->err->format_message(cinfo, errors->text);
  std::longjmp(errors->jump, 1);
}

// libjpeg only warns when the data stops and pads the rest of the picture
// with grey; a cut-off picture is an error here.
void JpegMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) {
    reinterpret_cast<JpegErrors*>(cinfo->err)->endedEarly = true;
  }
}

void JpegSilent(j_common_ptr) {}

// libjpeg reports its progress once per row of blocks as it reads the scans,
// and once per call as it hands out rows: there the caller's function runs.
bool AskKeepGoing(const std::function<bool()>& keepGoing) {
  try {
    return keepGoing();
  } catch (...) {
    return false;  // nothing may unwind through libjpeg
  }
}

void JpegProgress(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const int64_t pixels = static_cast<int64_t>(d->image_width) * d->image_height;
  if (errors->keepGoing != nullptr && pixels > kLongDecodePixels &&
      !AskKeepGoing(*errors->keepGoing)) {
    errors->givenUp = true;
    std::longjmp(errors->jump, 1);
  }
}

// Kept apart from DecodeJpeg so that no object with a destructor lives in
// the frame that longjmp leaves.
bool DecodeJpegInto(const uint8_t* data, size_t size, jpeg_decompress_struct& cinfo,
                    JpegErrors& errors, Surface& picture, std::string& error) {
  if (setjmp(errors.jump) != 0) {
    error = errors.givenUp ? kDecodeGivenUp : std::string("JPEG does not decode: ") + errors.text;
    return false;
  }
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) {
    error = "JPEG size " + std::to_string(cinfo.image_width) + "x" +
            std::to_string(cinfo.image_height) + " is out of range";
    return false;
  }
  cinfo.out_color_space = JCS_EXT_BGR;
  cinfo.scale_num = cinfo.scale_denom = 1;
  jpeg_start_decompress(&cinfo);
  picture = Surface(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                    PixelFormat::Bgr24);
  while (cinfo.output_scanline < cinfo.output_height && !errors.endedEarly) {
    JSAMPROW row = picture.Row(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  if (!errors.endedEarly) jpeg_finish_decompress(&cinfo);
  if (errors.endedEarly) {
    error = "JPEG picture data ends early";
    return false;
  }
  return true;
}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, Surface& out, std::string& error,
                const std::function<bool()>& keepGoing) {
  if (size == 0) {
    error = "JPEG picture is empty";
    return false;
  }
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  std::memset(&errors, 0, sizeof errors);
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = JpegFail;
  errors.mgr.emit_message = JpegMessage;
  errors.mgr.output_message = JpegSilent;
  jpeg_progress_mgr progress{};
  if (keepGoing) {
    errors.keepGoing = &keepGoing;
    progress.progress_monitor = JpegProgress;
  }
  jpeg_create_decompress(&cinfo);
  if (keepGoing) cinfo.progress = &progress;
  Surface picture;
  const bool ok = DecodeJpegInto(data, size, cinfo, errors, picture, error);
  jpeg_destroy_decompress(&cinfo);
  if (ok) out = std::move(picture);
  return ok;
}

}  // namespace torvane
