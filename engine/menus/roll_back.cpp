#include "menus/roll_back.h"

#include <algorithm>

#include "core/layout.h"

namespace torvane {

namespace {

bool Waiting(EngineState state) {
  return state == state::kWaitMessage || state == state::kWaitSelect;
}

// The states of a page or a choice on the screen.
bool OnPage(EngineState state) {
  return Waiting(state) || state == state::kDispMessage || state == state::kDispSelect;
}

// The states of the story playing: the script, its effects and its pages.
bool InPlay(EngineState state) {
  return OnPage(state) || state == state::kTaskScript || state == state::kDispEffect ||
         state == state::kHalt;
}

}  // namespace

void RollBack::Forget() {
  pages_.clear();
  waitingKept_ = false;
}

void RollBack::Watch() {
  const EngineState state = t_.run.State();
  if (!InPlay(state)) {
    Forget();
    return;
  }
  if (!Waiting(state)) {
    waitingKept_ = false;
    return;
  }
  if (waitingKept_) return;
  Page page;
  page.Game = t_.records.GameState;
  std::copy(std::begin(t_.log.MsgLog), std::end(t_.log.MsgLog), page.MsgLog);
  page.RandomSeed = t_.script.Rng.Seed();
  page.Choice = state == state::kWaitSelect;
  if (pages_.size() == kMaxPages) pages_.pop_front();
  pages_.push_back(page);
  waitingKept_ = true;
}

bool RollBack::StepBack() {
  const EngineState state = t_.run.State();
  // At the story's end (halted) the last page can be read again.
  if (t_.run.Closed || !(OnPage(state) || state == state::kHalt)) return false;
  // The page waiting now is the last one kept: the one before it is the
  // target. A page still typing out has not been kept yet.
  const size_t earlier = pages_.size() - (Waiting(state) && waitingKept_ ? 1 : 0);
  if (earlier == 0 || earlier > pages_.size()) return false;
  pages_.resize(earlier);
  // Restored, the page waits again and is the last one kept.
  Restore(pages_.back());
  waitingKept_ = true;
  return true;
}

void RollBack::Restore(const Page& page) {
  Records& rec = t_.records;
  const GameStateRecord before = rec.GameState;
  const GameStateRecord& game = page.Game;
  rec.GameState = game;
  t_.script.Rng.Reseed(page.RandomSeed);
  t_.run.SkipActive = 0;
  t_.run.ReadSkipMode = 0;
  t_.run.AutoTimer = 0;
  std::copy(std::begin(page.MsgLog), std::end(page.MsgLog), t_.log.MsgLog);
  t_.log.LogCursor = 1;
  t_.log.LogView = 0;

  // The script in the buffer is the one the game ran; another is read in.
  if (game.CallStack[0].ScriptNo != before.CallStack[0].ScriptNo && rec.CurScript() != 0) {
    t_.script.ReadScript(rec.CurScript());
  }

  // The scene at once, with no fade.
  Surfaces& s = t_.surfaces;
  t_.layers.RestoreGraphic();
  CopyRect(s.ScreenBmp, 0, 0, s.CompBmp, layout::kScreen);
  t_.windows.Draw(HostWindow::Main, 0, 0, s.ScreenBmp.View(), layout::kScreen);

  // The music goes on when it is the same; looping effects as they were.
  if (game.BgmNo != before.BgmNo || game.BgmLoop != before.BgmLoop || game.BgmOn != before.BgmOn) {
    t_.sound.PlayBGM(game.BgmNo, game.BgmLoop, 1);
  }
  const struct {
    int channel;
    int32_t no, oldNo;
    uint8_t loop, oldLoop;
  } effects[] = {{1, game.Se1No, before.Se1No, game.Se1Loop, before.Se1Loop},
                 {2, game.Se2No, before.Se2No, game.Se2Loop, before.Se2Loop}};
  for (const auto& e : effects) {
    if (e.loop != 0 && (e.oldLoop == 0 || e.no != e.oldNo)) {
      t_.sound.PlaySE(e.channel, e.no, 1);
    } else if (e.loop == 0 && e.oldLoop != 0) {
      t_.sound.StopSE(e.channel);
    }
  }
  // Starting the sound wrote into the record; the page's own record stands.
  rec.GameState = game;
  if (t_.run.Closed) return;

  // The page itself, whole.
  MessageWindow& window = t_.window;
  window.InvalidateWait();
  if (page.Choice) {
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
    t_.input.TakeClick();
    t_.input.Guard();
  }
}

}  // namespace torvane
