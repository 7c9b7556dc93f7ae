// A small game for the menus: a title, a story of three pages over two
// scenes, and the pictures to tell each apart on screen.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "form/form1.h"
#include "project.h"
#include "support/engine_fixture.h"
#include "support/grp_fixture.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane::testing {

// Script 1: the title at TITLE; a new game goes on with the story.
constexpr const char* kStoryScript =
    "label TITLE\n"
    "  title\n"
    "  bgm 3 1 0\n"
    "  bg 100\n"
    "  chara1 200 1\n"
    "  update 0 0\n"
    "  msg \"一ページ目です。\"\n"
    "  msg \"二ページ目です。\" \"二行目。\"\n"
    "  bg 101\n"
    "  chara1 0 0\n"
    "  update 0 0\n"
    "  msg \"三ページ目です。\"\n"
    "  halt\n";

class MenuGame : public EngineTest {
 protected:
  MenuGame() { programDir = game; }

  void Build(const std::string& script = kStoryScript) {
    const std::filesystem::path project = dir / "p";
    WriteMinimalProject(project);
    std::string manifest =
        "10 solid:101010:640x480\n"
        "11 solid:102030:640x120 mask=solid:808080:640x120\n"
        "21 solid:203040:640x480\n"
        "22 solid:E0E0E0:640x480\n"
        "100 solid:6080B0:640x480\n"
        "101 solid:C09060:640x480\n"
        "200 solid:30C030:200x300 mask=solid:FFFFFF:200x300\n";
    // The albums' pictures, which every game carries: 23, 24, 31..37, 41..47
    // and 51..57.
    for (int n = 23; n <= 57; ++n) {
      if (n == 23 || n == 24 || (n % 10 >= 1 && n % 10 <= 7 && n > 30)) {
        manifest += std::to_string(n) + " solid:303030:64x48 jpeg\n";
      }
    }
    WriteText(project / "graphics.txt", manifest);
    WriteText(project / "scripts" / "0001.tvs", script);
    WriteFileBytes(project / "sound" / "M01.wav", SilentWav(4000));
    WriteFileBytes(project / "sound" / "M03.wav", SilentWav(4000));
    WriteFileBytes(project / "sound" / "S04.wav", SilentWav(400));
    const auto errors = kit::BuildGame(project, game);
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
  }

  void Start(const std::string& script = kStoryScript) {
    ASSERT_NO_FATAL_FAILURE(Build(script));
    Launch();
  }

  // Ticks until the title waits for a button.
  void ToTitle() { ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0); }

  // From the title through the new-game button to the first page waiting.
  void ToFirstPage() {
    ASSERT_NO_FATAL_FAILURE(ToTitle());
    host.CursorMain = {550, 230};
    Click();
    ASSERT_GT(TickUntil(state::kWaitMessage), 0);
    Tick();  // the page waits, with the menu attached
  }

  const std::filesystem::path game = dir / "g";
};

}  // namespace torvane::testing
