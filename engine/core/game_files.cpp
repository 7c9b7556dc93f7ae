/*
 * Resolves file names in the game and save folders, loads the archive indexes and picks the media
 * root. Path and SavePath keep separate caches, so the same name can resolve differently in each
 * folder.
 */
#include "core/game_files.h"

#include <sys/stat.h>

#include "core/formats/archive_format.h"
#include "core/formats/message_file.h"
#include "core/media_root.h"

namespace torvane {

// The reference stays valid as more names are added, since std::unordered_map does not move its
// elements when it rehashes.
const std::filesystem::path& GameFiles::Path(const std::string& name) {
  auto it = resolved_.find(name);
  if (it == resolved_.end()) it = resolved_.emplace(name, ResolveGamePath(ProgramDir, name)).first;
  return it->second;
}

const std::filesystem::path& GameFiles::SavePath(const std::string& name) {
  auto it = resolvedSaves_.find(name);
  if (it == resolvedSaves_.end()) {
    it = resolvedSaves_.emplace(name, ResolveGamePath(SaveDir, name)).first;
  }
  return it->second;
}

void GameFiles::MakeDataFilesWritable() {
  for (const char* name :
       {kGraphicsArchiveName, kScriptArchiveName, kMessageFileName, kVoiceTableName}) {
    const std::filesystem::path& p = Path(name);
    struct stat st;
    // The mask drops the file-type bits from st_mode; the other permissions are kept and only
    // owner write is added.
    if (::stat(p.c_str(), &st) == 0) ::chmod(p.c_str(), (st.st_mode & 07777) | S_IWUSR);
  }
}

IoStatus GameFiles::ReadIndexes() {
  struct IndexFile {
    const char* name;
    std::vector<uint8_t>& table;
    size_t size;
  };
  for (IndexFile f : {IndexFile{kGraphicsArchiveName, GrpIndex, kArchiveIndexSize},
                      IndexFile{kScriptArchiveName, ScrIndex, kArchiveIndexSize},
                      IndexFile{kMessageFileName, MsgIndex, kMsgIndexBytes}}) {
    // Read into a local buffer first, so a failed read leaves the member's earlier contents
    // untouched.
    std::vector<uint8_t> table(f.size);
    const IoStatus status = ReadBlock(Path(f.name), table.data(), f.size, false);
    if (!status.ok()) return status;
    f.table = std::move(table);
  }
  return {};
}

void GameFiles::FindMedia(MediaSource& media) {
  const std::filesystem::path root = FindMediaRoot(
      media.MountTable(), [](const std::filesystem::path& p) { return FileExists(p); });
  MediaRoot = root.empty() ? ProgramDir : root;
}

}  // namespace torvane
