// A game controller's events as the engine's door calls: buttons, the stick
// and the triggers with their hysteresis, and a pad pulled out while held.
#include "platform/sdl/sdl_gamepad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace torvane {
namespace {

// Writes down the events a pad makes.
class DoorCalls : public EventTarget {
 public:
  // Kept in order of arrival, so a comparison checks the sequence as well as the events
  // themselves.
  std::vector<std::string> Calls;

  // Event kinds not listed here leave no entry, so an empty list means that none of these four
  // kinds arrived.
  void Deliver(const Event& event) override {
    if (std::holds_alternative<events::MouseDown>(event)) Calls.push_back("click");
    if (const auto* wheel = std::get_if<events::Wheel>(&event)) {
      Calls.push_back((wheel->Window == HostWindow::Main ? "wheel " : "float wheel ") +
                      std::to_string(wheel->Delta));
    }
    if (const auto* key = std::get_if<events::KeyPressed>(&event)) {
      Calls.push_back(key->Key == PressedKey::Escape ? "escape" : "key");
    }
    if (const auto* pad = std::get_if<events::PadChanged>(&event)) {
      // The button's enum value is the index, so this order must match the enumerators and a new
      // button needs a new entry.
      static const char* const names[] = {"A", "X", "trigger", "up", "down"};
      Calls.push_back(std::string(names[static_cast<int>(pad->Button)]) +
                      (pad->Down ? " down" : " up"));
    }
  }
};

SDL_Event ButtonEvent(SDL_GameControllerButton button, bool down) {
  // Zeroed first, because only the type and the button are filled in afterwards.
  SDL_Event event{};
  event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
  event.cbutton.button = static_cast<Uint8>(button);
  return event;
}

SDL_Event AxisEvent(SDL_GameControllerAxis axis, int value) {
  SDL_Event event{};
  event.type = SDL_CONTROLLERAXISMOTION;
  event.caxis.axis = static_cast<Uint8>(axis);
  // The axis field holds 16 bits, so tests must stay within -32768 to 32767.
  event.caxis.value = static_cast<Sint16>(value);
  return event;
}

SDL_Event Removed() {
  SDL_Event event{};
  event.type = SDL_CONTROLLERDEVICEREMOVED;
  return event;
}

// Each call starts with a fresh PadState, so what is held carries over between the events of one
// list but not from one call to the next.
std::vector<std::string> Deliver(const std::vector<SDL_Event>& events, bool presses = true) {
  DoorCalls door;
  PadState state;
  for (const SDL_Event& event : events) DeliverPadEvent(event, state, door, presses);
  return door.Calls;
}

using Calls = std::vector<std::string>;

TEST(SdlGamepadTest, ButtonsBecomeTheDoorCallsTheyStandFor) {
  const struct {
    SDL_GameControllerButton button;
    Calls down, up;
  } cases[] = {
      {SDL_CONTROLLER_BUTTON_A, {"A down"}, {"A up"}},
      {SDL_CONTROLLER_BUTTON_X, {"X down"}, {"X up"}},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, {"up down"}, {"up up"}},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, {"down down"}, {"down up"}},
      {SDL_CONTROLLER_BUTTON_B, {"escape"}, {}},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, {"wheel 120"}, {}},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, {"wheel -120"}, {}},
      {SDL_CONTROLLER_BUTTON_Y, {}, {}},
      {SDL_CONTROLLER_BUTTON_START, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
    EXPECT_EQ(Deliver({ButtonEvent(c.button, true)}), c.down);
    // This release meets a state that saw no press. A, X and the pad's arrows still report it,
    // while B and the shoulders act on the press alone.
    EXPECT_EQ(Deliver({ButtonEvent(c.button, false)}), c.up);
  }
}

TEST(SdlGamepadTest, StickPressesOnceBeyondTheThresholdAndLetsGoNearTheMiddle) {
  // In the first list -20000 presses and -4000 lets go; -30000, -12000 and the second -20000 lie
  // in between and stay silent.
  const auto y = [](int value) { return AxisEvent(SDL_CONTROLLER_AXIS_LEFTY, value); };
  // Wobbling between the two thresholds neither presses again nor lets go.
  EXPECT_EQ(Deliver({y(-20000), y(-30000), y(-12000), y(-20000), y(-4000)}),
            (Calls{"up down", "up up"}));
  // The limits to the unit: 16000 is not enough and 16001 presses, 8000 still holds and 7999 lets
  // go. The last value shows that the stick can press again after that.
  EXPECT_EQ(Deliver({y(12000), y(16000), y(16001), y(8000), y(7999), y(32767)}),
            (Calls{"down down", "down up", "down down"}));
  // Straight from one end to the other.
  EXPECT_EQ(Deliver({y(32767), y(-32768)}), (Calls{"down down", "up down", "down up"}));
  // The other axes mean nothing.
  EXPECT_EQ(Deliver({AxisEvent(SDL_CONTROLLER_AXIS_LEFTX, 32767),
                     AxisEvent(SDL_CONTROLLER_AXIS_RIGHTY, -32768)}),
            Calls{});
}

TEST(SdlGamepadTest, EitherTriggerHoldsSkipUntilBothAreLetGo) {
  const auto left = [](int v) { return AxisEvent(SDL_CONTROLLER_AXIS_TRIGGERLEFT, v); };
  const auto right = [](int v) { return AxisEvent(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, v); };
  // Both triggers share one button, so pulling the second adds no press and letting go of the
  // first must not produce a second pair.
  EXPECT_EQ(Deliver({left(30000), right(30000), left(0), right(9000), right(0)}),
            (Calls{"trigger down", "trigger up"}));
  // A pad pulled out with its trigger held lets go of it.
  EXPECT_EQ(Deliver({right(32767), Removed()}), (Calls{"trigger down", "trigger up"}));
  // With nothing held there is nothing to let go of.
  EXPECT_EQ(Deliver({Removed()}), Calls{});
}

TEST(SdlGamepadTest, UnderAMenuOnlyLettingGoReachesTheEngine) {
  const auto trigger = [](int v) { return AxisEvent(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, v); };
  DoorCalls door;
  PadState state;
  // The trigger goes down while presses still count, so the state already holds it when the menu
  // opens. The test keeps one state and one door throughout, which the helper above would not.
  DeliverPadEvent(trigger(30000), state, door, true);
  for (const SDL_Event& event :
       {ButtonEvent(SDL_CONTROLLER_BUTTON_A, true), ButtonEvent(SDL_CONTROLLER_BUTTON_B, true),
        ButtonEvent(SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true),
        AxisEvent(SDL_CONTROLLER_AXIS_LEFTY, -30000), trigger(0),
        ButtonEvent(SDL_CONTROLLER_BUTTON_A, false)}) {
    // With presses off, A, escape, the wheel and the stick are swallowed. The release of A passes
    // even though its press was withheld.
    DeliverPadEvent(event, state, door, false);
  }
  EXPECT_EQ(door.Calls, (Calls{"trigger down", "trigger up", "A up"}));
  // A trigger pulled under the menu is not held afterwards.
  door.Calls.clear();
  // This pull must not be recorded as held, or the release after the menu would send a lone
  // "trigger up".
  DeliverPadEvent(trigger(30000), state, door, false);
  DeliverPadEvent(trigger(0), state, door, true);
  EXPECT_EQ(door.Calls, Calls{});
}

}  // namespace
}  // namespace torvane
