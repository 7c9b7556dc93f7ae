/*
 * Keeps a translation's head in memory and fetches pages from disk as they are asked for. Load
 * checks the head and keeps the path; ReadPage looks up a page's place in that head and opens the
 * file again. Load returns its failures as a status, while ReadPage throws them.
 */
#include "core/translation.h"

#include <cerrno>
#include <vector>

#include "core/errors.h"

namespace torvane {

IoStatus Translation::Load(const std::filesystem::path& path) {
  // Cleared first, so a Load that fails also drops the translation loaded before it.
  loaded_ = false;
  path_ = path;
  DataFile file(path);
  if (!file.ok()) return file.Status();
  uint8_t header[kTranslationHeaderSize] = {};
  const auto damaged = [&](const std::string& why) {
    return IoStatus::FromErrno(EINVAL).Named(path, why);
  };
  if (file.Size() < kTranslationHeaderSize) return damaged("not a translation file of version 1");
  if (IoStatus s = file.ReadAt(0, header, sizeof header); !s.ok()) return s;
  // The header yields the head's full size, 0 meaning refused; the second read starts at offset 0
  // again, so the head includes its header.
  const uint32_t headSize = TranslationHead::HeadSize(header, file.Size());
  if (headSize == 0) return damaged("not a translation file of version 1");
  std::vector<uint8_t> head(headSize);
  if (IoStatus s = file.ReadAt(0, head.data(), head.size()); !s.ok()) return s;
  std::string error;
  if (!head_.Parse(head, file.Size(), error)) return damaged(error);
  loaded_ = true;
  return {};
}

bool Translation::ReadPage(int msgNo, std::u16string& out) const {
  out.clear();
  if (!loaded_) return false;
  const TranslatedPageSpan* span = head_.Find(msgNo);
  if (!span) return false;
  DataFile file(path_);
  if (!file.ok()) throw EngineFault(file.Status().Text(), file.Status().Detail());
  std::vector<uint8_t> bytes(span->Size);
  const IoStatus read = file.ReadAt(span->Offset, bytes.data(), bytes.size());
  if (!read.ok()) throw EngineFault(read.Text(), read.Detail());
  if (!DecodeTranslatedPage(bytes, out)) {
    const IoStatus bad =
        IoStatus::FromErrno(EINVAL).Named(path_, "page " + std::to_string(msgNo) + " is not UTF-8");
    throw EngineFault(bad.Text(), bad.Detail());
  }
  return true;
}

}  // namespace torvane
