// The settings dialog: what it shows when it opens, each control acting at
// once on the settings and the running sound, and how it closes.
#include <gtest/gtest.h>

#include "support/menu_game.h"

namespace torvane {
namespace {

// Drives the settings dialog through a running game: a test queues a session, picks Options and
// then checks the form's controls, the stored system record or the sound channels. The session
// plays while the dialog is up, so its effects can be checked inside it or once Open returns.
// Radio buttons and volume sliders take effect without Back, whereas the wait is stored only
// through it.
class ConfigFormTest : public testing::MenuGame {
 protected:
  SystemStateRecord& Settings() { return form->Records().SystemState; }
  // Opens the dialog from the menu; `session` is what the player does in it.
  void Open(std::function<void(TConfigForm&)> session) {
    // Queued before the pick, because the dialog opens, plays the session and closes again inside
    // MenuPicked.
    host.ConfigSessions.push_back(std::move(session));
    form->MenuPicked(MenuItem::Options);
  }
};

TEST_F(ConfigFormTest, OpeningShowsTheStoredSettings) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Settings().EffectOn = 0;
  Settings().MsgSpeedNormal = 1;
  Settings().BgmVolume = 3;
  Settings().VoiceVolume = 10;
  Settings().SeVolume = 0;
  Settings().AutoWaitSec = 7;
  TConfigForm* shown = nullptr;
  // The controls are read after the session has ended, so the form object has to outlive its
  // showing.
  Open([&](TConfigForm& f) { shown = &f; });
  ASSERT_EQ(host.ConfigShown, 1);
  ASSERT_NE(shown, nullptr);
  EXPECT_FALSE(shown->RB_EffOn);
  EXPECT_TRUE(shown->RB_EffOff);
  EXPECT_TRUE(shown->RB_MsgNrml);
  EXPECT_FALSE(shown->RB_MsgFast);
  EXPECT_EQ(shown->BgmVol.Position, 3);
  EXPECT_EQ(shown->VoiceVol.Position, 10);
  EXPECT_EQ(shown->SeVol.Position, 0);
  // The form's own first position is 5.
  EXPECT_EQ(shown->MsgTime.Position, 7);
}

TEST_F(ConfigFormTest, StoredValuesBeyondTheEndsShowAtTheEndAndAreStoredBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Settings().BgmVolume = 15;
  Settings().VoiceVolume = -3;  // the slider already stands at 0
  Settings().SeVolume = 32767;
  Settings().AutoWaitSec = 0;
  TConfigForm* shown = nullptr;
  Open([&](TConfigForm& f) { shown = &f; });
  EXPECT_EQ(shown->BgmVol.Position, 10);
  EXPECT_EQ(shown->VoiceVol.Position, 0);
  EXPECT_EQ(shown->SeVol.Position, 10);
  EXPECT_EQ(shown->MsgTime.Position, 1);
  EXPECT_EQ(Settings().BgmVolume, 10);
  // Clamping -3 to 0 leaves the slider where it stood, so a write-back that relied on the position
  // changing would keep -3 stored.
  EXPECT_EQ(Settings().VoiceVolume, 0);
  EXPECT_EQ(Settings().SeVolume, 10);
  // The wait is taken only by "戻る".
  EXPECT_EQ(Settings().AutoWaitSec, 0);
}

TEST_F(ConfigFormTest, RadioButtonsSetTheirSettingAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    void (TConfigForm::*click)();
    uint8_t effectOn, msgSpeedNormal;
  } cases[] = {
      {&TConfigForm::RB_EffOffClick, 0, 1},
      {&TConfigForm::RB_MsgFastClick, 0, 0},
      {&TConfigForm::RB_EffOnClick, 1, 0},
      {&TConfigForm::RB_MsgNrmlClick, 1, 1},
  };
  // The rows build on each other within one game: effects off gives 0 and 1, then fast messages
  // gives 0 and 0 because the effect setting is kept. Reordering them changes the expected pairs.
  for (const auto& c : cases) {
    Open([&](TConfigForm& f) { (f.*c.click)(); });
    EXPECT_EQ(Settings().EffectOn, c.effectOn);
    EXPECT_EQ(Settings().MsgSpeedNormal, c.msgSpeedNormal);
  }
}

TEST_F(ConfigFormTest, SlidersSetTheRunningChannelsAtOnce) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());  // music 3 plays
  Sound& sound = form->Sound();
  Open([&](TConfigForm& f) {
    f.SetPosition(f.BgmVol, 0);
    EXPECT_EQ(sound.BgmStream().GetVolume(), -10000) << "silent at once";
    EXPECT_EQ(Settings().BgmVolume, 0);
    f.SetPosition(f.BgmVol, 6);
    f.SetPosition(f.VoiceVol, 4);
    f.SetPosition(f.SeVol, 2);
  });
  // From position 6 through 4 to 2 the expected volumes fall by 500 a step, which would give -4000
  // at 0. The -10000 checked above shows that 0 is a case of its own.
  EXPECT_EQ(sound.BgmStream().GetVolume(), -1000);
  EXPECT_EQ(sound.VoiceBuffer().GetVolume(), -2000);
  // The effect slider sets both effect channels.
  EXPECT_EQ(sound.Se1Buffer().GetVolume(), -3000);
  EXPECT_EQ(sound.Se2Buffer().GetVolume(), -3000);
  EXPECT_EQ(Settings().BgmVolume, 6);
  EXPECT_EQ(Settings().VoiceVolume, 4);
  EXPECT_EQ(Settings().SeVolume, 2);
}

TEST_F(ConfigFormTest, TheWaitIsTakenByReturnButNotByTheCloseBox) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Settings().AutoWaitSec = 7;
  Open([](TConfigForm& f) { f.SetPosition(f.MsgTime, 3); });  // closed with the box
  EXPECT_EQ(Settings().AutoWaitSec, 7);
  Open([](TConfigForm& f) {
    // The same move as in the first session, so only Back can account for the different result.
    f.SetPosition(f.MsgTime, 3);
    f.Back();
    EXPECT_TRUE(f.Closed);
  });
  EXPECT_EQ(Settings().AutoWaitSec, 3);
}

TEST_F(ConfigFormTest, SettingsReachTheSystemFileAtTheClose) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Open([](TConfigForm& f) {
    f.SetPosition(f.SeVol, 5);
    f.SetPosition(f.MsgTime, 9);
    f.Back();
  });
  form->FormClose();
  Launch();
  // Settings() goes through form at every call, so after Launch it reads the newly loaded records,
  // not the ones the dialog changed.
  EXPECT_EQ(Settings().SeVolume, 5);
  EXPECT_EQ(Settings().AutoWaitSec, 9);
}

}  // namespace
}  // namespace torvane
