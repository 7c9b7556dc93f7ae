// The extras albums: the CG album with its locks, highlights, pages and the
// viewer's walk through the variants; the scene album and the replay of a
// scene and its way back; the music room.
#include "menus/albums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/engine_graphics.h"
#include "core/formats/graphics_archive.h"
#include "core/layout.h"
#include "form/form1.h"
#include "project.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/grp_fixture.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::EncodeBmp;
using testing::PatternPicture;
using testing::WriteFileBytes;
using testing::WriteText;

bool SameRect(const Surface& a, Rect ra, const Surface& b, Rect rb) {
  for (int y = 0; y < ra.Height; ++y) {
    if (std::memcmp(a.Row(ra.Top + y) + ra.Left * 3, b.Row(rb.Top + y) + rb.Left * 3,
                    static_cast<size_t>(ra.Width) * 3) != 0) {
      return false;
    }
  }
  return true;
}

bool SameRect(const Surface& a, const Surface& b, Rect r) {
  return SameRect(a, r, b, r);
}

// Every pixel of `r` is the colour (b, g, r).
bool Solid(const Surface& s, Rect r, uint8_t b, uint8_t g, uint8_t red) {
  for (int y = r.Top; y < r.Top + r.Height; ++y) {
    for (int x = r.Left; x < r.Left + r.Width; ++x) {
      const uint8_t* p = s.Row(y) + x * 3;
      if (p[0] != b || p[1] != g || p[2] != red) return false;
    }
  }
  return true;
}

// Script 1 brings up the title; a new game shows one page and ends.
constexpr const char* kTitleScript =
    "label TITLE\n"
    "  title\n"
    "  msg \"ゲームです。\"\n"
    "  end\n";

// A small game with every album picture: page p's thumbnails are plain
// (0x40 + p), its parts sheet and the music room's are patterns, so a lock
// tile or a highlight from the wrong place shows. Graphics 221, 279 and 280
// are plain pictures of their own blue.
class AlbumTest : public testing::EngineTest {
 protected:
  AlbumTest() { programDir = game; }

  void Build(const std::map<int, std::string>& scenes) {
    const std::filesystem::path project = dir / "p";
    testing::WriteMinimalProject(project);
    std::string manifest =
        "10 solid:101010:640x480\n"
        "11 solid:102030:640x120 mask=solid:808080:640x120\n"
        "21 solid:203040:640x480\n"
        "22 solid:E0E0E0:640x480\n"
        "23 solid:707070:640x480\n"
        "100 solid:6080B0:640x480\n"
        "221 solid:0000DD:640x480\n"
        "279 solid:000079:640x480\n"
        "280 solid:000080:640x480\n";
    const auto pattern = [&](int n, uint32_t seed) {
      const std::string name = "pictures/" + std::to_string(n) + ".bmp";
      WriteFileBytes(project / name, EncodeBmp(PatternPicture(640, 480, seed)));
      manifest += std::to_string(n) + " " + name + "\n";
    };
    pattern(kMusicAlbumPartsGraphic, 24);
    for (int p = 1; p <= kAlbumPages; ++p) {
      pattern(kAlbumPartsGraphicBase + p, 30 + p);
      char colour[8];
      std::snprintf(colour, sizeof colour, "%02X%02X%02X", 0x40 + p, 0x40 + p, 0x40 + p);
      manifest += std::to_string(kCgAlbumGraphicBase + p) + " solid:" + colour + ":640x480\n";
      std::snprintf(colour, sizeof colour, "%02X%02X%02X", 0x50 + p, 0x50 + p, 0x50 + p);
      manifest += std::to_string(kSceneAlbumGraphicBase + p) + " solid:" + colour + ":640x480\n";
    }
    WriteText(project / "graphics.txt", manifest);
    WriteText(project / "scripts" / "0001.tvs", kTitleScript);
    for (const auto& [number, text] : scenes) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d.tvs", number);
      WriteText(project / "scripts" / name, text);
    }
    WriteFileBytes(project / "sound" / "M01.wav", testing::SilentWav(4000));
    WriteFileBytes(project / "sound" / "M03.wav", testing::SilentWav(4000));
    const auto errors = kit::BuildGame(project, game);
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
  }

  // The game started and waiting at the title, fades cut short.
  void StartAtTitle(const std::map<int, std::string>& scenes = {}) {
    ASSERT_NO_FATAL_FAILURE(Build(scenes));
    ASSERT_NO_FATAL_FAILURE(Launch());
    form->Records().SystemState.EffectOn = 0;
    ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);
  }

  // Opens a display state at `page` and ticks until its wait state runs.
  // The albums' fades obey the effects setting even after a script made
  // its own fades unskippable: with effects off the page is there at once.
  void Open(EngineState dispState, EngineState waitState, int page = 1) {
    form->Records().GameState.FxSkippable = 0;
    form->RunState().AlbumPage = page;
    form->RunState().Enter(dispState);
    const int ticks = TickUntil(waitState);
    ASSERT_GT(ticks, 0);
    EXPECT_EQ(ticks, 2);  // the page built, then the fade cut short
    Tick();
  }

  void ClickAt(Point p) {
    host.CursorMain = p;
    Click();
    Tick();
  }

  const Surface& Parts() { return testing::Probe(*form).Surfaces().PartsBmp; }
  RunState& Run() { return form->RunState(); }

  const std::filesystem::path game = dir / "g";
};

TEST_F(AlbumTest, StartUpFillsTheTablesWithTheAlbumsContents) {
  ASSERT_NO_FATAL_FAILURE(Build({}));
  MakeEngine();
  std::memset(testing::Probe(*form).Albums().CgAlbumTable, 0x55,
              sizeof testing::Probe(*form).Albums().CgAlbumTable);
  std::memset(testing::Probe(*form).Albums().SceneAlbumTable, 0x55,
              sizeof testing::Probe(*form).Albums().SceneAlbumTable);
  form->FormCreate();
  const Albums& albums = testing::Probe(*form).Albums();
  const int16_t(&cg)[7][10][3] = albums.CgAlbumTable;
  EXPECT_EQ(cg[0][0][0], 221);
  EXPECT_EQ(cg[0][0][1], -1);
  EXPECT_EQ(cg[0][6][0], 279);
  EXPECT_EQ(cg[0][6][1], 280);
  EXPECT_EQ(cg[0][6][2], -1);
  EXPECT_EQ(cg[1][8][0], 252);
  EXPECT_EQ(cg[1][8][1], 251);
  EXPECT_EQ(cg[6][2][1], 318);
  EXPECT_EQ(cg[6][3][0], -1);
  EXPECT_EQ(cg[6][9][2], -1);
  EXPECT_EQ(albums.SceneAlbumTable[0][0], 101);
  EXPECT_EQ(albums.SceneAlbumTable[5][9], 151);
  EXPECT_EQ(albums.SceneAlbumTable[6][2], 149);
  EXPECT_EQ(albums.SceneAlbumTable[6][3], -1);
}

// With a new system file nothing is unlocked: every entry but the empty ones
// is covered, and no entry reacts to the pointer or a click.
TEST_F(AlbumTest, NewSystemFileLocksEveryEntryButTheEmptyOnes) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  const struct {
    EngineState disp, wait;
    const int (&columns)[2];
    uint8_t base;
  } albums[] = {
      {state::kDispCgAlbum, state::kWaitCgAlbum, layout::kCgColumns, 0x40},
      {state::kDispSceneAlbum, state::kWaitSceneAlbum, layout::kSceneColumns, 0x50},
  };
  for (const auto& album : albums) {
    for (int page = 1; page <= kAlbumPages; ++page) {
      SCOPED_TRACE(::testing::Message() << "state " << album.disp << " page " << page);
      ASSERT_NO_FATAL_FAILURE(Open(album.disp, album.wait, page));
      for (int entry = 1; entry <= kAlbumEntries; ++entry) {
        SCOPED_TRACE(entry);
        const Rect r = Albums::EntryRect(album.columns, entry);
        const bool empty = page == 7 && entry >= 4;
        const uint8_t c = static_cast<uint8_t>(album.base + page);
        if (empty) {
          EXPECT_TRUE(Solid(host.MainImage, r, c, c, c));
        } else {
          EXPECT_TRUE(SameRect(host.MainImage, r, Parts(), layout::kLockTile));
        }
        // Over the entry and clicked: nothing lights, nothing opens.
        host.CursorMain = {r.Left + 5, r.Top + 5};
        Click();
        Tick();
        EXPECT_EQ(Run().State(), album.wait);
        EXPECT_TRUE(
            SameRect(host.MainImage, testing::Probe(*form).Surfaces().CompBmp, layout::kScreen));
      }
    }
  }
  EXPECT_EQ(Run().SceneReplay, 0);
}

// Loading graphic 279 unlocks page 1 entry 7; the viewer shows 279 and, on a
// click, 280 only when that was seen too, else the page again.
TEST_F(AlbumTest, CgViewerShowsTheMainPictureThenOnlySeenVariants) {
  const struct {
    const char* name;
    std::vector<int> seen;
    Point entry;
    std::vector<uint8_t> shown;  // blue of each picture shown, in order
  } cases[] = {
      {"279 alone", {279}, {488, 116}, {0x79}},
      {"279 and 280", {279, 280}, {583, 187}, {0x79, 0x80}},
      {"280 alone keeps the entry locked", {280}, {500, 150}, {}},
      {"221 has no variant", {221}, {344, 28}, {0xDD}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    for (int graphic : c.seen)
      testing::Probe(*form).Layers().ReadGraphic(kBackgroundLayer, graphic);
    ASSERT_NO_FATAL_FAILURE(Open(state::kDispCgAlbum, state::kWaitCgAlbum));
    ClickAt(c.entry);
    for (uint8_t blue : c.shown) {
      EXPECT_EQ(Run().State(), state::kDispCg);
      ASSERT_GT(TickUntil(state::kWaitCg), 0);
      EXPECT_TRUE(Solid(host.MainImage, layout::kScreen, blue, 0, 0)) << int{blue};
      ClickAt({10, 10});
    }
    EXPECT_EQ(Run().State(), c.shown.empty() ? state::kWaitCgAlbum : state::kDispCgAlbum);
    EXPECT_EQ(Run().AlbumPage, 1);
  }
}

TEST_F(AlbumTest, PageButtonsWrapBetweenOneAndSevenAndBackGoesToTheTitle) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  const struct {
    EngineState disp, wait;
    const Rect (&buttons)[3];
  } albums[] = {
      {state::kDispCgAlbum, state::kWaitCgAlbum, layout::kCgAlbumButtons},
      {state::kDispSceneAlbum, state::kWaitSceneAlbum, layout::kSceneAlbumButtons},
  };
  const struct {
    int page, button, newPage;
  } cases[] = {
      {1, 1, 1}, {1, 2, 7}, {7, 3, 1}, {3, 2, 2}, {3, 3, 4}, {7, 2, 6},
  };
  for (const auto& album : albums) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "state " << album.disp << " page " << c.page << " button " << c.button);
      ASSERT_NO_FATAL_FAILURE(Open(album.disp, album.wait, c.page));
      const Rect r = album.buttons[c.button - 1];
      // The bottom-right pixel is still the button; the button lights first.
      host.CursorMain = {r.Left + r.Width - 1, r.Top + r.Height - 1};
      Tick();
      EXPECT_TRUE(SameRect(host.MainImage, r, Parts(), layout::kAlbumButtonLooks[c.button - 1]));
      Click();
      Tick();
      EXPECT_EQ(Run().State(), c.button == 1 ? state::kDispTitleMenu : album.disp);
      EXPECT_EQ(Run().AlbumPage, c.newPage);
    }
  }
  // A page outside 1..7 opens as page 1 instead of reading past the tables.
  for (int page : {0, 8, -5}) {
    ASSERT_NO_FATAL_FAILURE(Open(state::kDispSceneAlbum, state::kWaitSceneAlbum, page));
    EXPECT_EQ(Run().AlbumPage, 1) << page;
    EXPECT_TRUE(Solid(testing::Probe(*form).Surfaces().BgBmp, Rect{0, 0, 8, 8}, 0x51, 0x51, 0x51))
        << page;
  }
}

// A CG entry lights from its own place on the parts sheet, a scene entry from
// the CG grid's place of the same row and column.
TEST_F(AlbumTest, UnlockedEntriesLightFromThePartsSheet) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  testing::Probe(*form).Layers().ReadGraphic(kBackgroundLayer, 247);  // page 1 entry 10
  form->Records().SetSysVar(130, 1);                                  // page 1 entry 7
  ASSERT_NO_FATAL_FAILURE(Open(state::kDispCgAlbum, state::kWaitCgAlbum));
  host.CursorMain = {500, 400};
  Tick();
  const Rect cg10 = Albums::EntryRect(layout::kCgColumns, 10);
  EXPECT_TRUE(SameRect(host.MainImage, Parts(), cg10));
  EXPECT_TRUE(
      SameRect(host.MainImage, testing::Probe(*form).Surfaces().CompBmp, Rect{0, 0, 480, 480}));

  ASSERT_NO_FATAL_FAILURE(Open(state::kDispSceneAlbum, state::kWaitSceneAlbum));
  host.CursorMain = {210, 130};
  Tick();
  const Rect scene7 = Albums::EntryRect(layout::kSceneColumns, 7);
  EXPECT_EQ(scene7, (Rect{200, 116, 96, 72}));
  EXPECT_TRUE(SameRect(host.MainImage, scene7, Parts(), Albums::EntryRect(layout::kCgColumns, 7)));
  EXPECT_TRUE(
      SameRect(host.MainImage, testing::Probe(*form).Surfaces().CompBmp, Rect{300, 0, 340, 480}));
}

TEST_F(AlbumTest, SceneGridHitEdges) {
  const struct {
    Point at;
    int hit;
  } cases[] = {
      {{152, 50}, kNoAlbumHit},
      {{56, 28}, 1},
      {{151, 99}, 1},
      {{55, 28}, kNoAlbumHit},
      {{56, 27}, kNoAlbumHit},
      {{56, 100}, kNoAlbumHit},
      {{295, 451}, 10},
      {{296, 451}, kNoAlbumHit},
      {{295, 452}, kNoAlbumHit},
      {{200, 116}, 7},
      {{60, 380}, 5},
      {{336, 432}, kAlbumBackHit},
      {{527, 463}, kAlbumPreviousHit},
      {{623, 440}, kAlbumNextHit},
      {{624, 440}, kNoAlbumHit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Albums::FindAlbumItem(layout::kSceneColumns, layout::kSceneAlbumButtons, c.at), c.hit)
        << "(" << c.at.X << ", " << c.at.Y << ")";
  }
  // The CG grid lies elsewhere: the scene grid's corner is nothing there.
  EXPECT_EQ(Albums::FindAlbumItem(layout::kCgColumns, layout::kCgAlbumButtons, {56, 28}),
            kNoAlbumHit);
  EXPECT_EQ(Albums::FindAlbumItem(layout::kCgColumns, layout::kCgAlbumButtons, {583, 451}), 10);
}

// Scene 101 (page 1 entry 1) ends with the end instruction, scene 110 (page 3
// entry 2) returns from a call it never made: both come back to their page
// with the title music, and the title's new game goes on in script 1.
TEST_F(AlbumTest, SceneReplayEndsBackOnTheSameAlbumPageWithBgm1) {
  const std::map<int, std::string> scenes = {
      {101, "  bgm 3 1 0\n  bg 100\n  update 0 0\n  msg \"場面一です。\"\n  end\n"},
      {110, "  bg 100\n  update 0 0\n  msg \"場面二です。\"\n  return\n"},
  };
  const struct {
    int script, page;
    Point entry;
  } cases[] = {{101, 1, {100, 50}}, {110, 3, {100, 150}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle(scenes));
    const int32_t titlePos = form->Records().ScriptPos();

    // Locked while its SysVar cell is 0.
    ASSERT_NO_FATAL_FAILURE(Open(state::kDispSceneAlbum, state::kWaitSceneAlbum, c.page));
    ClickAt(c.entry);
    EXPECT_EQ(Run().State(), state::kWaitSceneAlbum);
    form->Records().SetSysVar(c.script, -1);
    ASSERT_NO_FATAL_FAILURE(Open(state::kDispSceneAlbum, state::kWaitSceneAlbum, c.page));
    ClickAt(c.entry);
    EXPECT_EQ(Run().State(), state::kTaskScript);
    EXPECT_EQ(Run().SceneReplay, 1);
    EXPECT_EQ(Run().ReplayReturnPos, titlePos);
    EXPECT_EQ(form->Records().CurScript(), c.script);
    EXPECT_EQ(Parts().Row(0)[0], 0x10);  // the game's parts sheet, graphic 10
    EXPECT_EQ(host.AttachedMenu, PopupMenu::None);

    ASSERT_GT(TickUntil(state::kWaitMessage), 0);
    Tick();
    // A replay can neither be saved nor left by a load.
    EXPECT_EQ(host.AttachedMenu, PopupMenu::Game);
    EXPECT_FALSE(host.MenuEnabled[MenuItem::Save]);
    EXPECT_FALSE(host.MenuEnabled[MenuItem::Load]);

    Click();
    ASSERT_GT(TickUntil(state::kWaitSceneAlbum), 0);
    EXPECT_EQ(Run().SceneReplay, 0);
    EXPECT_EQ(Run().AlbumPage, c.page);
    EXPECT_TRUE(Solid(testing::Probe(*form).Surfaces().BgBmp, Rect{0, 0, 8, 8}, 0x50 + c.page,
                      0x50 + c.page, 0x50 + c.page));
    EXPECT_EQ(form->Records().GameState.BgmNo, 1);
    EXPECT_EQ(form->Records().GameState.BgmLoop, 1);
    EXPECT_EQ(form->Records().CurScript(), 1);
    EXPECT_EQ(form->Records().ScriptPos(), titlePos);
    EXPECT_FALSE(host.FloatVisible);

    // Back to the title, and a new game starts after the title instruction.
    ClickAt({340, 440});
    ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);
    ClickAt({550, 230});
    ASSERT_GT(TickUntil(state::kWaitMessage), 0);
    EXPECT_EQ(form->Records().CurScript(), 1);
    EXPECT_EQ(form->Records().ScriptPos(), titlePos + 1);
  }
}

// A replay left early, through "タイトルへ戻る" or by a scene that runs into
// the title itself, is over: the next game can be saved, and its end starts
// its script again instead of going to the album.
TEST_F(AlbumTest, ReplayLeftEarlyIsOverWhenTheNextGameStarts) {
  const std::map<int, std::string> scenes = {
      {101, "  msg \"場面です。\"\n  end\n"},
      {104, "  title\n  end\n"},
  };
  const struct {
    const char* name;
    Point entry;
    bool returnToTitle;
  } cases[] = {{"タイトルへ戻る", {100, 50}, true}, {"a scene with the title", {100, 130}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle(scenes));
    form->Records().SetSysVar(101, 1);
    form->Records().SetSysVar(104, 1);
    ASSERT_NO_FATAL_FAILURE(Open(state::kDispSceneAlbum, state::kWaitSceneAlbum));
    ClickAt(c.entry);
    ASSERT_EQ(Run().SceneReplay, 1);
    if (c.returnToTitle) {
      ASSERT_GT(TickUntil(state::kWaitMessage), 0);
      host.QueryAnswers = {true};
      form->MenuPicked(MenuItem::ReturnToTitle);
      EXPECT_EQ(Run().SceneReplay, 0);
    }
    ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);
    ClickAt({550, 230});
    EXPECT_EQ(Run().SceneReplay, 0);
    // The game runs to its end and starts its script over: never the album.
    for (int i = 0; i < 200 && Run().State() != state::kDispSceneAlbum; ++i) {
      if (Run().State() == state::kWaitMessage) {
        EXPECT_TRUE(host.MenuEnabled[MenuItem::Save]);
        EXPECT_TRUE(host.MenuEnabled[MenuItem::Load]);
        Click();
      }
      Tick();
    }
    EXPECT_NE(Run().State(), state::kDispSceneAlbum);
    EXPECT_NE(Run().State(), state::kWaitSceneAlbum);
  }
}

// A scene whose script the archive lacks shows the script error and leaves
// the album waiting, instead of running script 1 from its start as a replay.
TEST_F(AlbumTest, SceneWithoutItsScriptLeavesTheAlbumWaiting) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  form->Records().SetSysVar(101, 1);
  const int32_t titlePos = form->Records().ScriptPos();
  ASSERT_NO_FATAL_FAILURE(Open(state::kDispSceneAlbum, state::kWaitSceneAlbum));
  ClickAt({100, 50});
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "Script Read Error No.101");
  EXPECT_EQ(Run().State(), state::kWaitSceneAlbum);
  EXPECT_EQ(Run().SceneReplay, 0);
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_EQ(form->Records().ScriptPos(), titlePos);
  Tick(3);
  EXPECT_EQ(Run().State(), state::kWaitSceneAlbum);
}

// A page picture that does not decode stops the game with the graphic's
// error, as any picture of a tick does; one the archive lacks leaves the last
// picture in place and the page still works.
TEST_F(AlbumTest, BrokenOrMissingPagePictures) {
  ASSERT_NO_FATAL_FAILURE(Build({}));
  const std::filesystem::path archive = game / "GRP.ifx";
  std::vector<uint8_t> bytes = testing::ReadFileBytes(archive);
  const GrpEntry broken = GetGraphicEntry(bytes, kCgAlbumGraphicBase + 1);
  ASSERT_GT(broken.ImageSize, 16);
  std::memset(&bytes[static_cast<size_t>(broken.ImageOffset)], 0x5A, 16);
  // Page 2's picture is gone from the index.
  std::memset(&bytes[32 * (kCgAlbumGraphicBase + 2)], 0, 32);
  WriteFileBytes(archive, bytes);
  ASSERT_NO_FATAL_FAILURE(Launch());
  form->Records().SystemState.EffectOn = 0;
  ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);

  ASSERT_NO_FATAL_FAILURE(Open(state::kDispCgAlbum, state::kWaitCgAlbum, 2));
  EXPECT_TRUE(host.Errors.empty());
  // The title's picture stays under the lock tiles.
  EXPECT_TRUE(Solid(host.MainImage, Rect{0, 100, 300, 300}, 0x40, 0x30, 0x20));
  EXPECT_TRUE(SameRect(host.MainImage, Albums::EntryRect(layout::kCgColumns, 1), Parts(),
                       layout::kLockTile));
  ClickAt({150, 440});  // previous page: page 1
  EXPECT_EQ(Run().AlbumPage, 1);
  Tick();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0].rfind("Graphic Read Error No.41: ", 0), 0u) << host.Errors[0];
  EXPECT_FALSE(host.FrameTimer);
}

TEST_F(AlbumTest, MusicRoomPlaysTheTrackUnderThePointerLooped) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  testing::Probe(*form).Sound().PlayBGM(3, 1, 0);
  ASSERT_NO_FATAL_FAILURE(Open(state::kDispMusicAlbum, state::kWaitMusicAlbum));
  // Entering stops the music.
  EXPECT_EQ(form->Records().GameState.BgmNo, 0);
  EXPECT_TRUE(Solid(testing::Probe(*form).Surfaces().BgBmp, Rect{0, 0, 8, 8}, 0x70, 0x70, 0x70));

  const struct {
    Point at;
    int hit;
  } cases[] = {
      {{300, 100}, 1},
      {{280, 82}, 1},
      {{493, 114}, 1},
      {{279, 100}, kNoAlbumHit},
      {{494, 100}, kNoAlbumHit},
      {{300, 81}, kNoAlbumHit},
      {{300, 115}, 2},
      {{300, 411}, 10},
      {{300, 412}, kNoAlbumHit},
      {{80, 218}, kMusicBackHit},
      {{167, 241}, kMusicBackHit},
      {{168, 241}, kNoAlbumHit},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Albums::FindMusicItem(c.at), c.hit) << "(" << c.at.X << ", " << c.at.Y << ")";
  }

  host.CursorMain = {300, 100};
  Tick();
  const Rect row1{280, 82, 214, 33};
  EXPECT_TRUE(SameRect(host.MainImage, Parts(), row1));
  EXPECT_TRUE(
      SameRect(host.MainImage, testing::Probe(*form).Surfaces().CompBmp, Rect{0, 115, 640, 365}));
  Click();
  Tick();
  EXPECT_EQ(Run().State(), state::kWaitMusicAlbum);
  EXPECT_EQ(form->Records().GameState.BgmNo, 1);
  EXPECT_EQ(form->Records().GameState.BgmLoop, 1);

  host.CursorMain = {100, 230};
  Tick();
  EXPECT_TRUE(SameRect(host.MainImage, Parts(), layout::kMusicBackButton));
  Click();
  Tick();
  EXPECT_EQ(Run().State(), state::kDispTitleMenu);
}

}  // namespace
}  // namespace torvane
