/*
 * Draws the CG, scene and music albums and the full-screen picture viewer, and answers the pointer
 * on them. Each screen is a pair of states: a Disp method loads the graphics, composes them and
 * starts a fade that names the matching Wait state. The Wait method then rebuilds ScreenBmp on
 * every run, lights what the pointer is over and acts on ReturnKey. The page is shared through
 * AlbumPage in the run state, and the viewer's picture through CgEntry and CgSlot. FillAlbumTables
 * has to run before the CG and scene screens, because their tables have no initial values.
 */
#include "menus/albums.h"

#include "core/engine_graphics.h"
#include "core/layout.h"

namespace torvane {

namespace {

// Right and bottom edges are excluded, so rectangles that touch never both claim a point: Left 10
// and Width 5 accept X from 10 to 14.
bool Inside(Point p, const Rect& r) {
  return p.X >= r.Left && p.X < r.Left + r.Width && p.Y >= r.Top && p.Y < r.Top + r.Height;
}

}  // namespace

void Albums::FillAlbumTables() {
  // The copy below skips -1 in the fixed tables, so without this pass those places would keep
  // indeterminate values instead of reading as empty.
  for (auto& page : CgAlbumTable) {
    for (auto& entry : page) {
      for (int16_t& slot : entry) slot = -1;
    }
  }
  for (auto& page : SceneAlbumTable) {
    for (int16_t& entry : page) entry = -1;
  }
  for (int p = 0; p < kAlbumPages; ++p) {
    for (int e = 0; e < kAlbumEntries; ++e) {
      for (int s = 0; s < kCgSlots; ++s) {
        if (kCgAlbumTable[p][e][s] != -1) CgAlbumTable[p][e][s] = kCgAlbumTable[p][e][s];
      }
      if (kSceneAlbumTable[p][e] != -1) SceneAlbumTable[p][e] = kSceneAlbumTable[p][e];
    }
  }
}

bool Albums::Seen(int graphic) const {
  // Graphic numbers start at 1 and the flags at 0, so graphic 1 reads element 0. The range check
  // also turns away the -1 of an empty slot, which lets callers pass table values unchecked.
  if (graphic < 1 || graphic > kGraphicSeenCount) return false;
  return t_.records.SystemState.GraphicSeen[graphic - 1] != 0;
}

bool Albums::CgUnlocked(int page, int entry) const {
  if (page < 1 || page > kAlbumPages || entry < 1 || entry > kAlbumEntries) return false;
  // Only the first slot decides: an entry whose later variant was seen but whose main graphic was
  // not stays locked.
  const int main = CgAlbumTable[page - 1][entry - 1][0];
  return main != -1 && Seen(main);
}

bool Albums::SceneUnlocked(int page, int entry) const {
  if (page < 1 || page > kAlbumPages || entry < 1 || entry > kAlbumEntries) return false;
  const int script = SceneAlbumTable[page - 1][entry - 1];
  // The script number doubles as the index of its SysVar cell, so the test for -1 has to come
  // first.
  return script != -1 && t_.records.SysVar(script) != 0;
}

Rect Albums::EntryRect(const int (&columns)[2], int entry) {
  // Entries run down the first column, then down the second. With five rows, entry 7 gives column
  // 1 (counted from 0) and row 2 (counted from 1, as ThumbTop is given it).
  const int column = (entry - 1) / layout::kAlbumRows;
  const int row = (entry - 1) % layout::kAlbumRows + 1;
  return Rect{columns[column], layout::ThumbTop(row), layout::kThumbWidth, layout::kThumbHeight};
}

int Albums::FindAlbumItem(const int (&columns)[2], const Rect (&buttons)[layout::kAlbumButtonCount],
                          Point p) {
  for (int entry = 1; entry <= kAlbumEntries; ++entry) {
    if (Inside(p, EntryRect(columns, entry))) return entry;
  }
  for (int b = 0; b < layout::kAlbumButtonCount; ++b) {
    // Button 0 gives 11, button 1 gives 12 and button 2 gives 13, so the order of the rectangles
    // must match the AlbumHit values.
    if (Inside(p, buttons[b])) return kAlbumBackHit + b;
  }
  return kNoAlbumHit;
}

int Albums::FindMusicItem(Point p) {
  for (int track = 1; track <= layout::kMusicTracks; ++track) {
    if (Inside(p, layout::MusicTrackRow(track))) return track;
  }
  // The back value is 11, so it stays distinct from a track only while there are at most ten
  // tracks.
  return Inside(p, layout::kMusicBackButton) ? kMusicBackHit : kNoAlbumHit;
}

int Albums::Page() const {
  // Only the title and the page buttons set it; anything else would index
  // past the tables.
  const int32_t page = t_.run.AlbumPage;
  return page >= 1 && page <= kAlbumPages ? page : 1;
}

void Albums::DispPage(int backgroundBase, bool scene) {
  const int page = Page();
  // The corrected number is stored: an AlbumPage of 0 becomes 1 for the states that follow as
  // well.
  t_.run.AlbumPage = page;
  Surfaces& s = t_.surfaces;
  t_.layers.ReadGraphic(kBackgroundLayer, backgroundBase + page);
  t_.layers.ClearBitmap(kChara1Layer);
  t_.layers.ClearBitmap(kChara2Layer);
  // Needed before the loop, which copies the lock tile from this sheet; WaitPage later takes its
  // lit entries and buttons from it too.
  t_.layers.ReadGraphic(kPartsSheet, kAlbumPartsGraphicBase + page);
  // Locked entries are covered; empty ones show the page's picture as it is.
  for (int entry = 1; entry <= kAlbumEntries; ++entry) {
    // Asked separately because the unlocked test is false for empty and locked entries alike, and
    // only locked ones get a cover.
    const bool empty = scene ? SceneAlbumTable[page - 1][entry - 1] == -1
                             : CgAlbumTable[page - 1][entry - 1][0] == -1;
    const bool unlocked = scene ? SceneUnlocked(page, entry) : CgUnlocked(page, entry);
    if (empty || unlocked) continue;
    const Rect r = EntryRect(scene ? layout::kSceneColumns : layout::kCgColumns, entry);
    // The cover goes onto the background bitmap, so it must be painted after the background is
    // read and before the composite is built.
    CopyRect(s.BgBmp, r.Left, r.Top, s.PartsBmp, layout::kLockTile);
  }
  t_.layers.CreateCompBmp();
  // The album's fades always obey skipping and the effects setting.
  t_.records.GameState.FxSkippable = 1;
  t_.transition.StartTransition(layout::kFrontEndFadeMs,
                                scene ? state::kWaitSceneAlbum : state::kWaitCgAlbum);
}

void Albums::DispCgAlbum() {
  DispPage(kCgAlbumGraphicBase, false);
}

void Albums::DispSceneAlbum() {
  DispPage(kSceneAlbumGraphicBase, true);
}

int Albums::WaitPage(bool scene) {
  Surfaces& s = t_.surfaces;
  RunState& run = t_.run;
  InputState& input = t_.input;
  const int page = Page();
  t_.menus.AttachMenu(PopupMenu::None);
  t_.records.GameState.FrontEndFlag = 1;
  run.SkipActive = 0;
  if (scene) run.ReadSkipMode = 0;

  // Starting again from the composite removes the highlight drawn on the previous run.
  CopyRect(s.ScreenBmp, 0, 0, s.CompBmp, layout::kScreen);
  const int(&columns)[2] = scene ? layout::kSceneColumns : layout::kCgColumns;
  const Rect(&buttons)[layout::kAlbumButtonCount] =
      scene ? layout::kSceneAlbumButtons : layout::kCgAlbumButtons;
  int hit = FindAlbumItem(columns, buttons, input.CursorMain);
  // An entry that is empty or not unlocked is not there for the pointer.
  if (hit >= 1 && hit <= kAlbumEntries &&
      !(scene ? SceneUnlocked(page, hit) : CgUnlocked(page, hit))) {
    hit = kNoAlbumHit;
  }
  if (hit >= 1 && hit <= kAlbumEntries) {
    // A scene is lit from the CG grid's place of the same row and column.
    const Rect look = EntryRect(layout::kCgColumns, hit);
    const Rect at = EntryRect(columns, hit);
    CopyRect(s.ScreenBmp, at.Left, at.Top, s.PartsBmp, look);
  } else if (hit != kNoAlbumHit) {
    const Rect& at = buttons[hit - kAlbumBackHit];
    CopyRect(s.ScreenBmp, at.Left, at.Top, s.PartsBmp,
             layout::kAlbumButtonLooks[hit - kAlbumBackHit]);
  }
  // Hovering only lights the item; the hit is passed on once ReturnKey is set.
  return input.ReturnKey ? hit : kNoAlbumHit;
}

void Albums::TurnPage(int hit, EngineState dispState) {
  RunState& run = t_.run;
  if (hit == kAlbumBackHit) {
    run.Enter(state::kDispTitleMenu);
  } else if (hit == kAlbumPreviousHit) {
    // Pages wrap around: back from page 1 leads to the last page, and forward from the last to
    // page 1. Entering the display state again loads the new page's graphics.
    run.AlbumPage = Page() - 1 <= 0 ? kAlbumPages : Page() - 1;
    run.Enter(dispState);
  } else if (hit == kAlbumNextHit) {
    run.AlbumPage = Page() + 1 > kAlbumPages ? 1 : Page() + 1;
    run.Enter(dispState);
  }
}

void Albums::WaitCgAlbum() {
  const int hit = WaitPage(false);
  if (hit >= 1 && hit <= kAlbumEntries) {
    CgEntry = hit;
    // Slot 1 is the main graphic, already seen because WaitPage reports only unlocked entries.
    CgSlot = 1;
    t_.run.Enter(state::kDispCg);
  } else {
    TurnPage(hit, state::kDispCgAlbum);
  }
  t_.windows.Draw(HostWindow::Main, 0, 0, t_.surfaces.ScreenBmp.View(), layout::kScreen);
  // Cleared after use, so the press that opened a picture is not taken by the viewer as well.
  t_.input.ReturnKey = 0;
  t_.input.TakeClick();
}

void Albums::WaitSceneAlbum() {
  const int hit = WaitPage(true);
  if (hit >= 1 && hit <= kAlbumEntries) {
    StartReplay(SceneAlbumTable[Page() - 1][hit - 1]);
  } else {
    TurnPage(hit, state::kDispSceneAlbum);
  }
  if (t_.run.Closed) return;  // closed while a script's error box was open
  t_.windows.Draw(HostWindow::Main, 0, 0, t_.surfaces.ScreenBmp.View(), layout::kScreen);
  t_.input.ReturnKey = 0;
  t_.input.TakeClick();
}

void Albums::StartReplay(int script) {
  Records& rec = t_.records;
  RunState& run = t_.run;
  // Where the title-menu instruction stands in script 1: the replay's end
  // comes back there.
  const int32_t returnPos = rec.ScriptPos();
  // A scene whose script cannot be loaded leaves the album waiting: script 1
  // would otherwise run from its start as if it were the scene.
  if (t_.script.ReadScript(script) != ScriptRunner::ScriptLoad::Loaded) return;
  // The album put its own parts in this sheet, so the game's parts are loaded again before the
  // script runs.
  t_.layers.ReadGraphic(kPartsSheet, kPartsSheetGraphic);
  run.SceneReplay = 1;
  run.ReplayReturnPos = returnPos;
  // The interpreter steps forward before it executes, so -1 lands on instruction 0.
  rec.ScriptPos() = -1;
  run.Enter(state::kTaskScript);
  t_.floatWindow.ResetFloatWindow();
  t_.menus.AttachMenu(PopupMenu::None);
}

void Albums::DispCg() {
  const int page = Page();
  // CgEntry and CgSlot start at 0, which would index before the table.
  const int entry = CgEntry >= 1 && CgEntry <= kAlbumEntries ? CgEntry : 1;
  const int slot = CgSlot >= 1 && CgSlot <= kCgSlots ? CgSlot : 1;
  const int graphic = CgAlbumTable[page - 1][entry - 1][slot - 1];
  t_.layers.ReadGraphic(kBackgroundLayer, graphic);
  t_.layers.ClearBitmap(kChara1Layer);
  t_.layers.ClearBitmap(kChara2Layer);
  t_.layers.CreateCompBmp();
  t_.records.GameState.FxSkippable = 1;
  t_.transition.StartTransition(layout::kFrontEndFadeMs, state::kWaitCg);
}

void Albums::WaitCg() {
  InputState& input = t_.input;
  if (input.Confirmed()) {
    const int page = Page();
    const int entry = CgEntry >= 1 && CgEntry <= kAlbumEntries ? CgEntry : 1;
    // The next variant the player has seen, skipping those not yet seen;
    // none left: back to the page.
    for (;;) {
      ++CgSlot;
      // The bound is tested before the table is read. An empty slot also ends the search, so
      // variants must be stored without gaps. With slot 2 unseen and slot 3 seen, a click on slot
      // 1 shows slot 3, and the next click returns to the page.
      if (CgSlot > kCgSlots || CgAlbumTable[page - 1][entry - 1][CgSlot - 1] == -1) {
        t_.run.Enter(state::kDispCgAlbum);
        break;
      }
      if (Seen(CgAlbumTable[page - 1][entry - 1][CgSlot - 1])) {
        t_.run.Enter(state::kDispCg);
        break;
      }
    }
  }
  input.ReturnKey = 0;
  input.TakeClick();
}

void Albums::DispMusicAlbum() {
  t_.sound.PlayBGM(0, 0, 0);
  t_.layers.ReadGraphic(kBackgroundLayer, kMusicAlbumGraphic);
  t_.layers.ClearBitmap(kChara1Layer);
  t_.layers.ClearBitmap(kChara2Layer);
  t_.layers.ReadGraphic(kPartsSheet, kMusicAlbumPartsGraphic);
  t_.layers.CreateCompBmp();
  t_.records.GameState.FxSkippable = 1;
  t_.transition.StartTransition(layout::kFrontEndFadeMs, state::kWaitMusicAlbum);
}

void Albums::WaitMusicAlbum() {
  Surfaces& s = t_.surfaces;
  InputState& input = t_.input;
  t_.menus.AttachMenu(PopupMenu::None);
  t_.records.GameState.FrontEndFlag = 1;
  t_.run.SkipActive = 0;

  CopyRect(s.ScreenBmp, 0, 0, s.CompBmp, layout::kScreen);
  const int hit = FindMusicItem(input.CursorMain);
  if (hit != kNoAlbumHit) {
    const Rect r = hit == kMusicBackHit ? layout::kMusicBackButton : layout::MusicTrackRow(hit);
    // Source and destination are the same rectangle: the lit parts sit on the sheet exactly where
    // they appear on screen.
    CopyRect(s.ScreenBmp, r.Left, r.Top, s.PartsBmp, r);
  }
  if (input.ReturnKey) {
    if (hit == kMusicBackHit) {
      t_.run.Enter(state::kDispTitleMenu);
    } else if (hit != kNoAlbumHit) {
      // No state is entered, so the screen keeps waiting and another track can be chosen.
      t_.sound.PlayBGM(hit, 1, 0);
    }
  }
  t_.windows.Draw(HostWindow::Main, 0, 0, s.ScreenBmp.View(), layout::kScreen);
  input.ReturnKey = 0;
  input.TakeClick();
}

}  // namespace torvane
