// What the dialogs look like beyond their forms' logic: their font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QWidget>
#include <cstdlib>

#include "platform/qt/forms.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// The settings, save-comment and debug dialogs are laid out for a
// proportional gothic at 12 pixels; their controls inherit it.
TEST(DialogFontTest, DialogsUseTheProportionalGothicAt12Pixels) {
  QWidget owner;
  ConfigFormView config(&owner);
  CommentFormView comment(&owner);
  Records records;
  const int32_t log[1] = {};
  const int32_t logCursor = 0;
  TDebugWindow debugForm(records, log, logCursor);
  DebugWindowView debug(debugForm);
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
