#include "graphics/layers.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "core/engine_graphics.h"
#include "core/errors.h"
#include "core/formats/archive_format.h"
#include "core/layout.h"
#include "graphics/compositor.h"
#include "graphics/picture_decode.h"
#include "graphics/pixel_kernels.h"

namespace torvane {

namespace {

// How often the window events run while a large picture decodes.
constexpr int kDecodePumpMs = 20;

// `file`: the archive, named in the log line; `why`: the cause there, when the
// box's reason does not say it.
[[noreturn]] void Fail(int graphicNo, const std::string& reason, const std::filesystem::path& file,
                       const std::string& why = {}) {
  throw EngineFault("Graphic Read Error No." + std::to_string(graphicNo) + ": " + reason,
                    file.string() + ": graphic " + std::to_string(graphicNo) + ": " +
                        (why.empty() ? reason : why));
}

std::vector<uint8_t> ReadPart(DataFile& file, const std::filesystem::path& path, int graphicNo,
                              int32_t offset, int32_t size, const char* what) {
  if (!file.Holds(offset, size)) {
    Fail(graphicNo,
         std::string("the ") + what + " entry points outside GRP.ifx (offset " +
             std::to_string(offset) + ", size " + std::to_string(size) + ")",
         path);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  const IoStatus status = file.ReadAt(offset, bytes.data(), bytes.size());
  if (!status.ok()) Fail(graphicNo, status.Text(), path, status.Why());
  return bytes;
}

// Where kinds 1 and 2 put a picture: centred, the quotient truncated toward
// zero, so a picture wider than the screen starts left of it.
int CentredX(const Surface& picture) {
  return (layout::kScreenWidth - picture.Width()) / 2;
}

// `picture` is spent: one that covers the whole surface becomes the surface,
// uncopied, and the surface's old pixels are left in it.
void Draw(Surface& dst, int x, Surface& picture) {
  if (x == 0 && picture.Width() == dst.Width() && picture.Height() == dst.Height() &&
      picture.Format() == dst.Format() && picture.Stride() == dst.Stride()) {
    std::swap(dst, picture);
    return;
  }
  CopyRect(dst, x, 0, picture, Rect{0, 0, picture.Width(), picture.Height()});
}

}  // namespace

void Layers::ReadGraphic(int kind, int graphicNo) {
  MarkGraphicSeen(records_.SystemState, graphicNo);
  if (files_.GrpIndex.size() < kArchiveIndexSize) return;
  // A character layer shows nothing without its picture and its mask, so a
  // number that gives neither is as bad as a picture that does not decode.
  const bool character = kind == kChara1Layer || kind == kChara2Layer;
  // A number without an index entry loads nothing, and opens nothing.
  if (graphicNo < 0 || graphicNo >= kArchiveEntries) {
    if (character) {
      Fail(graphicNo, "no picture with this number (outside 0..2047)",
           files_.Path(kGraphicsArchiveName));
    }
    return;
  }
  const GrpEntry entry = IndexEntry<GrpEntry>(files_.GrpIndex.data(), graphicNo);
  // Checked before anything is drawn: the layer keeps what it showed. A game
  // without a frame picture (graphic 11 unused) simply has no frame.
  const std::filesystem::path& path = files_.Path(kGraphicsArchiveName);
  const bool hasPicture = entry.Format == kGrpBmp || entry.Format == kGrpJpeg;
  if ((character || kind == kMessageFrame) && entry.MaskSize == 0) {
    if (hasPicture) Fail(graphicNo, "no mask, which a character or the message frame needs", path);
    if (character) Fail(graphicNo, "no picture and no mask with this number", path);
  }
  // Unseen, a picture that decoded once (with its mask when this load
  // reads one) would only decode the same again.
  const bool readsMask = kind == kChara1Layer || kind == kChara2Layer || kind == kMessageFrame;
  const std::pair<int, bool> decodes{graphicNo, readsMask && entry.MaskSize != 0};
  if (!s_.Drawn && decoded_.count(decodes)) return;
  DataFile file(path);
  if (!file.ok()) Fail(graphicNo, file.Status().Text(), path, file.Status().Why());

  Surface* image = nullptr;
  Surface* mask = nullptr;
  bool centred = false;
  switch (kind) {
    case kBackgroundLayer:
      image = &s_.BgBmp;
      break;
    case kChara1Layer:
      image = &s_.Chara1Bmp, mask = &s_.Chara1Mask, centred = true;
      break;
    case kChara2Layer:
      image = &s_.Chara2Bmp, mask = &s_.Chara2Mask, centred = true;
      break;
    case kMessageFrame:
      image = &s_.MsgWinBmp, mask = &s_.MsgWinMask;
      break;
    case kPartsSheet:
      image = &s_.PartsBmp;
      break;
    default:
      break;
  }

  // Each picture is decoded whole before it is drawn, so a failure leaves
  // its surface as it was; an image drawn before a failing mask stays.
  std::string error;
  Surface picture;
  if (entry.Format == kGrpBmp || entry.Format == kGrpJpeg) {
    const std::vector<uint8_t> bytes =
        ReadPart(file, path, graphicNo, entry.ImageOffset, entry.ImageSize, "image");
    const bool jpeg = entry.Format == kGrpJpeg;
    // The tick waits for the picture, as it always did, and gets the same
    // picture; only the window events go on meanwhile, every kDecodePumpMs.
    auto lastPump = std::chrono::steady_clock::time_point{};
    const auto keepGoing = [&] {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastPump >= std::chrono::milliseconds(kDecodePumpMs)) {
        windows_.ProcessMessages(PumpPoint::Decoder);
        lastPump = std::chrono::steady_clock::now();
      }
      return !run_.Closed;
    };
    const bool decoded = jpeg ? DecodeJpeg(bytes.data(), bytes.size(), picture, error, keepGoing)
                              : DecodeBmp(bytes.data(), bytes.size(), picture, error);
    if (!decoded && run_.Closed) return;  // the program is on its way out
    if (!decoded) Fail(graphicNo, error, path);
    // A JPEG only ever becomes a background or a parts sheet.
    if (image != nullptr && (!jpeg || kind == kBackgroundLayer || kind == kPartsSheet)) {
      Draw(*image, centred ? CentredX(picture) : 0, picture);
    }
  }
  // Only a frame number without picture or mask gets here without a mask.
  if (mask != nullptr && entry.MaskSize != 0) {
    const std::vector<uint8_t> bytes =
        ReadPart(file, path, graphicNo, entry.MaskOffset, entry.MaskSize, "mask");
    if (!DecodeBmp(bytes.data(), bytes.size(), picture, error))
      Fail(graphicNo, "mask: " + error, path);
    Draw(*mask, centred ? CentredX(picture) : 0, picture);
  }
  if (!s_.Drawn) decoded_.insert(decodes);
}

void Layers::ClearBitmap(int layer) {
  GameStateRecord& game = records_.GameState;
  switch (layer) {
    case kBackgroundLayer:
      game.BgNo = 0;
      s_.BgBmp.Fill(0);
      break;
    case kChara1Layer:
      game.Chara1No = 0;
      s_.Chara1Bmp.Fill(0);
      CopyRect(s_.Chara1Mask, 0, 0, s_.Chara1Bmp, layout::kScreen);
      break;
    case kChara2Layer:
      game.Chara2No = 0;
      s_.Chara2Bmp.Fill(0);
      CopyRect(s_.Chara2Mask, 0, 0, s_.Chara2Bmp, layout::kScreen);
      break;
    default:
      break;
  }
}

void Layers::RestoreGraphic() {
  const GameStateRecord& game = records_.GameState;
  const struct {
    int layer;
    int32_t graphicNo;
  } layers[] = {
      {kBackgroundLayer, game.BgNo}, {kChara1Layer, game.Chara1No}, {kChara2Layer, game.Chara2No}};
  for (const auto& l : layers) {
    if (l.graphicNo != 0) {
      ReadGraphic(l.layer, l.graphicNo);
    } else {
      ClearBitmap(l.layer);
    }
  }
  ReadGraphic(kPartsSheet, kPartsSheetGraphic);
  CreateCompBmp();
}

void Layers::CreateCompBmp() {
  if (!s_.Drawn) return;
  CopyRect(s_.UnderStripBmp, 0, 0, s_.CompBmp, layout::kMsgArea);
  for (Surface* s : {&s_.CompBmp, &s_.BgBmp, &s_.Chara1Bmp, &s_.Chara1Mask, &s_.Chara2Bmp,
                     &s_.Chara2Mask, &s_.MsgBaseBmp, &s_.MsgWinBmp, &s_.MsgWinMask}) {
    s->SetFormat(PixelFormat::Bgr24);
  }
  // Copying the background and blending both layers is one pass.
  ComposeScene(Kernels(), s_.CompBmp, s_.BgBmp, s_.Chara1Bmp, s_.Chara1Mask, s_.Chara2Bmp,
               s_.Chara2Mask);
  CopyRect(s_.MsgBaseBmp, 0, 0, s_.CompBmp, layout::kMsgArea);
  BlendSurface(Kernels(), s_.MsgBaseBmp, s_.MsgWinBmp, s_.MsgWinMask);
  CopyRect(s_.MsgBmp, 0, 0, s_.MsgBaseBmp, layout::kMsgStrip);
  CopyRect(s_.FloatMsgBmp, 0, 0, s_.MsgWinBmp, layout::kMsgStrip);
}

}  // namespace torvane
