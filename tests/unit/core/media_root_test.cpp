/*
 * Runs a table of mount listings through FindMediaRoot. The lambda passed to it plays the file
 * system: it answers from the case's file set and logs each path it is asked about. The returned
 * root is compared with the expected one, and the log then shows which places were probed.
 */
#include "core/media_root.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace torvane {
namespace {

struct MediaCase {
  const char* name;
  std::string mounts;
  std::set<std::string> files;  // the files that exist
  std::string root;             // expected; empty: none
};

TEST(FindMediaRoot, TakesTheFirstOpticalMountPointThatHoldsTheLauncher) {
  const MediaCase cases[] = {
      {"NoMounts", "", {}, ""},
      {"OnlyOpticalMediaCount",
       "/dev/sda1 /mnt/a ext4 rw 0 0\n/dev/sr0 /mnt/b iso9660 ro 0 0\n",
       {"/mnt/a/Start.exe", "/mnt/b/Start.exe"},
       "/mnt/b"},
      // Both hold the launcher: the lower mount point wins, not the table's order.
      {"MountPointOrderNotTableOrder",
       "/dev/sr1 /media/z udf ro 0 0\n/dev/sr0 /media/c iso9660 ro 0 0\n",
       {"/media/z/Start.exe", "/media/c/Start.exe"},
       "/media/c"},
      {"MediumWithoutLauncherIsPassed",
       "/dev/sr0 /media/a iso9660 ro 0 0\n/dev/sr1 /media/b udf ro 0 0\n",
       {"/media/b/Start"},
       "/media/b"},
      {"EscapedBlankInMountPoint",
       "/dev/sr0 /media/My\\040Disc iso9660 ro 0 0\n",
       {"/media/My Disc/Start.exe"},
       "/media/My Disc"},
      {"ShortLinesAreSkipped", "garbage\n/dev/sr0\n", {}, ""},
  };
  for (const MediaCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> asked;
    const std::filesystem::path root = FindMediaRoot(c.mounts, [&](const std::filesystem::path& p) {
      asked.insert(p.string());
      // The match is exact, so a row decides which launcher name exists: /media/b/Start without
      // .exe is enough in MediumWithoutLauncherIsPassed.
      return c.files.count(p.string()) > 0;
    });
    EXPECT_EQ(root.string(), c.root);
    // Nothing but optical media is ever looked at.
    for (const std::string& p : asked) {
      // Start.exe does exist under the ext4 mount /mnt/a, so a wrong probe there would show here
      // even if the right root came back.
      EXPECT_EQ(p.find("/mnt/a"), std::string::npos) << p;
    }
  }
}

}  // namespace
}  // namespace torvane
