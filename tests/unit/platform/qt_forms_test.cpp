// What the dialogs look like beyond their forms' logic: their font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "platform/qt/forms.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Writes down what the dialogs hand the engine.
class Events : public EventTarget {
 public:
  std::vector<Event> Seen;
  void Deliver(const Event& event) override { Seen.push_back(event); }
};

class NoVolumes : public SoundVolumes {
 public:
  int32_t VolumeOf(int position) override { return position; }
  void SetBgmStreamVolume(int32_t) override {}
  void SetVoiceBufferVolume(int32_t) override {}
  void SetSe1BufferVolume(int32_t) override {}
  int32_t Se1BufferVolume() override { return 0; }
  void SetSe2BufferVolume(int32_t) override {}
};

// The settings, save-comment and debug dialogs are laid out for a
// proportional gothic at 12 pixels; their controls inherit it.
TEST(DialogFontTest, DialogsUseTheProportionalGothicAt12Pixels) {
  QWidget owner;
  Events events;
  ConfigFormView config(&owner, events);
  CommentFormView comment(&owner);
  Records records;
  const int32_t log[1] = {};
  const int32_t logCursor = 0;
  TDebugWindow debugForm(records, log, logCursor);
  DebugWindowView debug(debugForm, events);
  const struct {
    const char* name;
    QWidget* widget;
  } cases[] = {{"settings", &config},    {"settings button", config.Button1},
               {"comment", &comment},    {"comment field", comment.Edit1},
               {"debug window", &debug}, {"debug label", debug.Label1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QFontInfo info(c.widget->font());
    EXPECT_EQ(info.family().toStdString(), "IPAPGothic");
    EXPECT_EQ(info.pixelSize(), 12);
    EXPECT_FALSE(info.fixedPitch());
  }
}

// The dialogs change nothing of the engine themselves: every click, slider
// move and button becomes an event for the engine to handle, so that a
// recorded session holds what the player did there.
TEST(DialogEventsTest, SettingsControlsAndDebugButtonsArriveAsEventsOnly) {
  QWidget owner;
  Events events;
  Records records;
  NoVolumes volumes;
  TConfigForm form(records.SystemState, volumes);
  form.FormShow();
  const TConfigForm before = form;
  ConfigFormView config(&owner, events);
  QTimer::singleShot(0, &config, [&] {
    config.BgmVol->setValue(3);
    config.RB_EffOff->click();
    config.RB_MsgFast->click();
    config.MsgTime->setValue(9);
    config.Button1->click();
  });
  config.Run(form, QPoint(0, 0));

  const int32_t log[1] = {};
  const int32_t logCursor = 0;
  TDebugWindow debugForm(records, log, logCursor);
  DebugWindowView debug(debugForm, events);
  debug.Edit1->setText("12");
  debug.Edit2->setText("345");
  debug.RadioButton2->click();
  debug.Button5->click();
  debug.Button2->click();
  debug.Button1->click();

  std::vector<std::string> seen;
  for (const Event& e : events.Seen) {
    if (const auto* s = std::get_if<events::SettingChanged>(&e)) {
      seen.push_back("setting " + std::to_string(static_cast<int>(s->Control)) + " " +
                     std::to_string(s->Value));
    } else if (const auto* d = std::get_if<events::DebugAction>(&e)) {
      seen.push_back("debug " + std::to_string(static_cast<int>(d->Button)) + " " + d->Number +
                     " " + d->Value);
    } else {
      seen.push_back("other");
    }
  }
  const std::vector<std::string> expected = {
      "setting " + std::to_string(static_cast<int>(Setting::BgmVolume)) + " 3",
      "setting " + std::to_string(static_cast<int>(Setting::EffectsOff)) + " 0",
      "setting " + std::to_string(static_cast<int>(Setting::SpeedFast)) + " 0",
      "setting " + std::to_string(static_cast<int>(Setting::AutoWait)) + " 9",
      "setting " + std::to_string(static_cast<int>(Setting::Back)) + " 0",
      "debug " + std::to_string(static_cast<int>(DebugButton::SysVars)) + "  ",
      "debug " + std::to_string(static_cast<int>(DebugButton::SetVariable)) + " 12 345",
      "debug " + std::to_string(static_cast<int>(DebugButton::MarkOdd)) + "  ",
      "debug " + std::to_string(static_cast<int>(DebugButton::Dump)) + "  ",
  };
  EXPECT_EQ(seen, expected);
  // The forms are as they were: only the engine's handlers change them.
  EXPECT_EQ(form.BgmVol.Position, before.BgmVol.Position);
  EXPECT_EQ(form.MsgTime.Position, before.MsgTime.Position);
  EXPECT_EQ(form.RB_EffOn, before.RB_EffOn);
  EXPECT_EQ(form.RB_MsgNrml, before.RB_MsgNrml);
  EXPECT_FALSE(form.Closed);
  EXPECT_TRUE(debugForm.GameVarsChosen);
  EXPECT_TRUE(debugForm.VariableNumber.empty());
  EXPECT_TRUE(debugForm.DumpLines.empty());
}

}  // namespace
}  // namespace torvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // No display needed: everything runs on Qt's offscreen platform.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The host keeps the player's window size: not in the real player's settings.
  const torvane::testing::TempDir config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  return RUN_ALL_TESTS();
}
