#include "menus/title_menu.h"

#include "core/engine_graphics.h"
#include "core/formats/archive_format.h"
#include "core/layout.h"

namespace torvane {

int TitleMenu::FindTitleButton(Point p) {
  for (int i = 0; i < layout::kTitleButtonCount; ++i) {
    const Rect& r = layout::kTitleButtons[i];
    if (p.X >= r.Left && p.X < r.Left + r.Width && p.Y >= r.Top && p.Y < r.Top + r.Height) {
      return i + 1;
    }
  }
  return kNoTitleButton;
}

void TitleMenu::DispTitleMenu() {
  t_.log.ClearMsgLog();
  t_.sound.PlayBGM(kTitleBgm, 1, 0);
  t_.layers.ReadGraphic(kBackgroundLayer, kTitleGraphic);
  t_.layers.ClearBitmap(kChara1Layer);
  t_.layers.ClearBitmap(kChara2Layer);
  t_.layers.ReadGraphic(kPartsSheet, kTitlePartsGraphic);
  t_.layers.CreateCompBmp();
  t_.transition.StartTransition(kTitleFadeMs, state::kWaitTitleMenu);
}

void TitleMenu::WaitTitleMenu() {
  Surfaces& s = t_.surfaces;
  RunState& run = t_.run;
  InputState& input = t_.input;
  // A right click does nothing on the title.
  t_.menus.AttachMenu(PopupMenu::None);
  t_.records.GameState.FrontEndFlag = 1;
  run.SkipActive = 0;
  run.ReadSkipMode = 0;

  // The scene with the button under the pointer lit. Only what changed since
  // the last tick goes to the window: nothing while the pointer stays on the
  // same button, else the button put out and the one lit.
  const int button = FindTitleButton(input.CursorMain);
  if (shownButton_ != button) {
    if (shownButton_ < 0) {
      CopyRect(s.ScreenBmp, 0, 0, s.CompBmp, layout::kScreen);
    } else if (shownButton_ != kNoTitleButton) {
      const Rect& r = layout::kTitleButtons[shownButton_ - 1];
      CopyRect(s.ScreenBmp, r.Left, r.Top, s.CompBmp, r);
      t_.windows.Draw(HostWindow::Main, r.Left, r.Top, s.ScreenBmp.View(), r);
    }
    if (button != kNoTitleButton) {
      const Rect& r = layout::kTitleButtons[button - 1];
      CopyRect(s.ScreenBmp, r.Left, r.Top, s.PartsBmp, r);
      if (shownButton_ >= 0)
        t_.windows.Draw(HostWindow::Main, r.Left, r.Top, s.ScreenBmp.View(), r);
    }
    if (shownButton_ < 0)
      t_.windows.Draw(HostWindow::Main, 0, 0, s.ScreenBmp.View(), layout::kScreen);
    shownButton_ = button;
  }

  // Return counts only over a button: the title is a mouse menu.
  if (input.ReturnKey) {
    switch (button) {
      case kNewGameButton:
        NewGame();
        break;
      case kLoadButton:
        // PopupMenu2 is attached only while it is up; choosing a slot loads
        // it, choosing nothing leaves the title waiting.
        t_.menus.AttachMenu(PopupMenu::TitleLoad);
        t_.menus.PopupMenuAt(PopupMenu::TitleLoad, layout::kTitleLoadMenu);
        t_.menus.AttachMenu(PopupMenu::None);
        break;
      case kCgAlbumButton:
        run.AlbumPage = 1;
        run.Enter(state::kDispCgAlbum);
        break;
      case kSceneAlbumButton:
        run.AlbumPage = 1;
        run.Enter(state::kDispSceneAlbum);
        break;
      case kMusicAlbumButton:
        run.Enter(state::kDispMusicAlbum);
        break;
      case kQuitButton:
        // The close asks "ゲームを終了しますか？" first.
        t_.windows.CloseMainWindow();
        break;
      default:
        break;
    }
  }

  if (run.Closed) return;
  input.ReturnKey = 0;
  input.TakeClick();
}

void TitleMenu::NewGame() {
  t_.run.InGame = 1;
  // A game is never a replay, whatever way the last replay was left.
  t_.run.SceneReplay = 0;
  t_.layers.ReadGraphic(kPartsSheet, kPartsSheetGraphic);
  // The interpreter goes on after the title-menu instruction.
  t_.run.Enter(state::kTaskScript);
  t_.sound.PlayBGM(0, 0, 0);
  t_.floatWindow.ResetFloatWindow();
  t_.menus.SetMenuEnabled(MenuItem::Save, true);
  t_.menus.SetMenuEnabled(MenuItem::Load, true);
}

void TitleMenu::N11Click() {
  TQueryForm& query = t_.queryForm;
  query.Open("タイトルに戻りますか？", true);
  t_.dialogs.ShowModal(query);
  if (query.QueryResult == 0 || t_.run.Closed) return;

  t_.menus.AttachMenu(PopupMenu::None);
  // A script 1 that cannot be loaded has shown its error box. The player has
  // left the game, so it falls silent and stops there, as a failed script
  // load stops a running game; the label is never looked up in whatever
  // script happens to be loaded.
  if (t_.script.ReadScript(1) != ScriptRunner::ScriptLoad::Loaded) {
    t_.sound.StopAll();
    t_.run.Enter(state::kHalt);
    return;
  }
  const LabelName title = EncodeLabel("TITLE");
  t_.records.ScriptPos() = static_cast<int16_t>(t_.script.GetLabelAddr(title.C, title.D));
  t_.run.Enter(state::kTaskScript);
  // A replay left this way is over: its end must not take the next game
  // back to the album, nor keep that game from being saved.
  t_.run.SceneReplay = 0;
  // Music, effects and voice all fall silent at once (the music deselected
  // first, as BGM 0).
  t_.sound.StopAll();
}

}  // namespace torvane
