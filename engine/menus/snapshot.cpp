/*
 * Copies the running game into a snapshot and puts one back. Restore works in two stages: first
 * the state (the record, then log and random seed, then the whole run if the snapshot holds one),
 * and after it the graphics, music, script and effects that follow from that state. A silent
 * restore ends after the first stage. A restore with a fade hands control to the script state;
 * otherwise the scene is drawn at once and, for a snapshot from memory, ShowPage brings back the
 * waiting page or choice.
 */
#include "menus/snapshot.h"

#include <algorithm>
#include <cstring>

#include "core/engine_graphics.h"
#include "core/layout.h"

namespace torvane {

Snapshot GameSnapshots::Take(Depth depth) {
  Snapshot s;
  s.Game = t_.records.GameState;
  std::copy(std::begin(t_.log.MsgLog), std::end(t_.log.MsgLog), s.MsgLog.begin());
  s.RandomSeed = t_.script.Rng.Seed();
  // Decides which of its two branches ShowPage takes when this snapshot is restored.
  s.Choice = t_.run.State() == state::kWaitSelect;
  if (depth == Depth::Whole) {
    auto run = std::make_shared<Snapshot::Run>();
    std::copy(std::begin(t_.records.SystemState.SysVar), std::end(t_.records.SystemState.SysVar),
              run->SysVar.begin());
    run->State = t_.run;
    run->MsgLineCount = t_.window.MsgLineCount;
    run->MsgWinVisible = t_.window.MsgWinVisible;
    // The buffer changes only when a script is read: most snapshots share
    // one copy of it.
    if (!lastBuffer_ || lastBuffer_->Revision != t_.script.BufferRevision) {
      // A new copy replaces only lastBuffer_; older snapshots still hold theirs through their own
      // shared pointers.
      lastBuffer_ = std::make_shared<const Snapshot::Run::Script>(Snapshot::Run::Script{
          t_.script.BufferRevision, t_.script.ScriptBuffer, t_.script.LabelIndex});
    }
    run->Buffer = lastBuffer_;
    s.Whole = std::move(run);
  }
  return s;
}

void GameSnapshots::Restore(const Snapshot& snap, const RestoreHow& how) {
  Records& rec = t_.records;
  // Kept by value, since the record is overwritten just below; with KeepSame, the music, script
  // and effects are compared against it to see what may go on.
  const GameStateRecord before = rec.GameState;
  const GameStateRecord& game = snap.Game;
  rec.GameState = game;
  if (how.FromMemory) {
    t_.script.Rng.Reseed(snap.RandomSeed);
    t_.run.SkipActive = 0;
    t_.run.ReadSkipMode = 0;
    t_.run.AutoTimer = 0;
    std::copy(snap.MsgLog.begin(), snap.MsgLog.end(), t_.log.MsgLog);
    t_.log.LogCursor = 1;
    t_.log.LogView = 0;
  }
  if (const Snapshot::Run* whole = snap.Whole.get()) {
    std::copy(whole->SysVar.begin(), whole->SysVar.end(), rec.SystemState.SysVar);
    // This also replaces the modes cleared above: with a whole run, skipping and the auto timer
    // come back as they were when the snapshot was taken.
    t_.run = whole->State;
    t_.window.MsgLineCount = whole->MsgLineCount;
    t_.window.MsgWinVisible = whole->MsgWinVisible;
    if (t_.script.BufferRevision != whole->Buffer->Revision) {
      t_.script.ScriptBuffer = whole->Buffer->Buffer;
      t_.script.LabelIndex = whole->Buffer->Labels;
      t_.script.BufferRevision = whole->Buffer->Revision;
    }
  }
  if (how.Silent) return;

  if (how.FadeIn) t_.run.InGame = 1;
  t_.layers.RestoreGraphic();
  if (!how.FadeIn) {
    // The scene at once.
    Surfaces& s = t_.surfaces;
    CopyRect(s.ScreenBmp, 0, 0, s.CompBmp, layout::kScreen);
    t_.windows.Draw(HostWindow::Main, 0, 0, s.ScreenBmp.View(), layout::kScreen);
  }
  const bool sameMusic =
      game.BgmNo == before.BgmNo && game.BgmLoop == before.BgmLoop && game.BgmOn == before.BgmOn;
  if (!how.KeepSame || !sameMusic) t_.sound.PlayBGM(game.BgmNo, game.BgmLoop, 1);
  // A script that fails to load shows its box; the restore goes on.
  const bool sameScript = game.CallStack[0].ScriptNo == before.CallStack[0].ScriptNo;
  if (rec.CurScript() != 0 && (!how.KeepSame || !sameScript)) {
    t_.script.ReadScript(rec.CurScript());
  }
  if (!how.KeepSame) {
    // Looping effects start again, as the record now holds them.
    const GameStateRecord& now = rec.GameState;
    if (now.Se1Loop != 0) t_.sound.PlaySE(1, now.Se1No, 1);
    if (now.Se2Loop != 0) t_.sound.PlaySE(2, now.Se2No, 1);
  } else {
    const struct {
      int channel;
      int32_t no, oldNo;
      uint8_t loop, oldLoop;
    } effects[] = {{1, game.Se1No, before.Se1No, game.Se1Loop, before.Se1Loop},
                   {2, game.Se2No, before.Se2No, game.Se2Loop, before.Se2Loop}};
    for (const auto& e : effects) {
      // If effect 5 was looping, it plays on untouched when the snapshot loops 5 too, gives way
      // when the snapshot loops 7, and is stopped when the snapshot loops nothing. An effect that
      // loops in neither is left alone.
      if (e.loop != 0 && (e.oldLoop == 0 || e.no != e.oldNo)) {
        t_.sound.PlaySE(e.channel, e.no, 1);
      } else if (e.loop == 0 && e.oldLoop != 0) {
        t_.sound.StopSE(e.channel);
      }
    }
  }
  if (how.FadeIn) {
    t_.layers.ReadGraphic(kPartsSheet, kPartsSheetGraphic);
    t_.transition.StartTransition(kRestoreFadeMs, state::kTaskScript);
    t_.floatWindow.ResetFloatWindow();
    return;
  }
  // Starting the sound wrote into the record; the snapshot's own record stands.
  rec.GameState = game;
  if (t_.run.Closed) return;
  if (how.FromMemory) ShowPage(snap);
}

void GameSnapshots::ShowPage(const Snapshot& snap) {
  const GameStateRecord& game = snap.Game;
  MessageWindow& window = t_.window;
  window.InvalidateWait();
  if (snap.Choice) {
    window.CreateSelect(game.CurMsgNo);
    window.BeginPage();
    window.ShowMsgWindow(false);
    t_.choices.DispSelect();
  } else {
    window.CreateMessage(game.CurMsgNo);
    window.BeginPage();
    window.ShowMsgWindow(false);
    t_.sound.PlayVOICE(game.CurMsgNo);
    window.ShowWholePage();
    // Input left over from asking for the restore must not act on the page just shown; DispSelect
    // does the same for a choice.
    t_.input.TakeClick();
    t_.input.Guard();
  }
}

}  // namespace torvane
