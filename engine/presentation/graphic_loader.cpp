// ReadGraphic, ClearBitmap and RestoreGraphic: pictures from "GRP.ifx" into
// the layer surfaces.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "core/form1.h"
#include "presentation/picture_decode.h"

namespace torvane {

namespace {

class ArchiveFile {
 public:
  explicit ArchiveFile(const std::filesystem::path& path) : f_(std::fopen(path.c_str(), "rb")) {
    if (f_ == nullptr) {
      error_ = errno;
      return;
    }
    if (fseeko(f_, 0, SEEK_END) != 0 || (size_ = ftello(f_)) < 0) error_ = errno ? errno : EIO;
  }
  ~ArchiveFile() {
    if (f_ != nullptr) std::fclose(f_);
  }
  ArchiveFile(const ArchiveFile&) = delete;
  ArchiveFile& operator=(const ArchiveFile&) = delete;

  int Error() const { return error_; }

  // The bytes [offset, offset + size), when they lie wholly inside the file.
  bool Read(int32_t offset, int32_t size, std::vector<uint8_t>& out) {
    if (offset < 0 || size < 0 || static_cast<int64_t>(offset) + size > size_) return false;
    out.resize(static_cast<size_t>(size));
    return fseeko(f_, offset, SEEK_SET) == 0 &&
           std::fread(out.data(), 1, out.size(), f_) == out.size();
  }

 private:
  std::FILE* f_;
  int error_ = 0;
  off_t size_ = 0;
};

[[noreturn]] void Fail(int graphicNo, const std::string& reason) {
  throw EngineFault("Graphic Read Error No." + std::to_string(graphicNo) + ": " + reason);
}

std::vector<uint8_t> ReadPart(ArchiveFile& file, int graphicNo, int32_t offset, int32_t size,
                              const char* what) {
  std::vector<uint8_t> bytes;
  if (!file.Read(offset, size, bytes)) {
    Fail(graphicNo, std::string("the ") + what + " entry points outside GRP.ifx (offset " +
                        std::to_string(offset) + ", size " + std::to_string(size) + ")");
  }
  return bytes;
}

// Where kinds 1 and 2 put a picture: centred, the quotient truncated toward
// zero, so a picture wider than the screen starts left of it.
int CentredX(const Surface& picture) {
  return (kScreenWidth - picture.Width()) / 2;
}

void Draw(Surface& dst, int x, const Surface& picture) {
  CopyRect(dst, x, 0, picture, Rect{0, 0, picture.Width(), picture.Height()});
}

}  // namespace

void TForm1::ReadGraphic(int kind, int graphicNo) {
  ArchiveFile file(DataPath("GRP.ifx"));
  if (file.Error() != 0) Fail(graphicNo, IoStatus::FromErrno(file.Error()).Text());
  MarkGraphicSeen(SystemState, graphicNo);
  // A number without an index entry loads nothing.
  if (graphicNo < 0 || graphicNo >= kArchiveEntries || GrpIndex.size() < kArchiveIndexSize) return;
  const GrpEntry entry = IndexEntry<GrpEntry>(GrpIndex.data(), graphicNo);

  Surface* image = nullptr;
  Surface* mask = nullptr;
  bool centred = false;
  switch (kind) {
    case 0:
      image = &BgBmp;
      break;
    case 1:
      image = &Chara1Bmp, mask = &Chara1Mask, centred = true;
      break;
    case 2:
      image = &Chara2Bmp, mask = &Chara2Mask, centred = true;
      break;
    case 3:
      image = &MsgWinBmp, mask = &MsgWinMask;
      break;
    case 9:
      image = &PartsBmp;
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
        ReadPart(file, graphicNo, entry.ImageOffset, entry.ImageSize, "image");
    const bool jpeg = entry.Format == kGrpJpeg;
    if (!(jpeg ? DecodeJpeg : DecodeBmp)(bytes.data(), bytes.size(), picture, error)) {
      Fail(graphicNo, error);
    }
    // A JPEG only ever becomes a background or a parts sheet.
    if (image != nullptr && (!jpeg || kind == 0 || kind == 9)) {
      Draw(*image, centred ? CentredX(picture) : 0, picture);
    }
  }
  // An entry stored without a mask (size 0) leaves the mask as it was.
  if (mask != nullptr && entry.MaskSize != 0) {
    const std::vector<uint8_t> bytes =
        ReadPart(file, graphicNo, entry.MaskOffset, entry.MaskSize, "mask");
    if (!DecodeBmp(bytes.data(), bytes.size(), picture, error)) Fail(graphicNo, "mask: " + error);
    Draw(*mask, centred ? CentredX(picture) : 0, picture);
  }
}

void TForm1::ClearBitmap(int layer) {
  const Rect all{0, 0, kScreenWidth, kScreenHeight};
  switch (layer) {
    case 0:
      GameState.BgNo = 0;
      BgBmp.Fill(0);
      break;
    case 1:
      GameState.Chara1No = 0;
      Chara1Bmp.Fill(0);
      CopyRect(Chara1Mask, 0, 0, Chara1Bmp, all);
      break;
    case 2:
      GameState.Chara2No = 0;
      Chara2Bmp.Fill(0);
      CopyRect(Chara2Mask, 0, 0, Chara2Bmp, all);
      break;
    default:
      break;
  }
}

void TForm1::RestoreGraphic() {
  if (GameState.BgNo != 0) {
    ReadGraphic(0, GameState.BgNo);
  } else {
    ClearBitmap(0);
  }
  if (GameState.Chara1No != 0) {
    ReadGraphic(1, GameState.Chara1No);
  } else {
    ClearBitmap(1);
  }
  if (GameState.Chara2No != 0) {
    ReadGraphic(2, GameState.Chara2No);
  } else {
    ClearBitmap(2);
  }
  ReadGraphic(9, 10);
  CreateCompBmp();
}

}  // namespace torvane
