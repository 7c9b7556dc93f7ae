/*
 * Turns SDL controller events into calls on the engine. Poll empties SDL's queue, opens and closes
 * pads as they come and go, and hands all but the arrivals to DeliverPadEvent, which sorts them by
 * type for Button and Axis. Axis values become presses and releases by comparison with one
 * PadState that all open pads share. Open has to succeed before Poll does anything, and the
 * presses flag is passed down to hold back new presses.
 */
#include "platform/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <map>

namespace torvane {

// Defined here so that the header needs no SDL types; the constructor and destructor must stay in
// this file, where unique_ptr sees the whole type.
struct SdlGamepad::Pads {
  std::map<SDL_JoystickID, SDL_GameController*> Open;
};

namespace {

// A wheel notch, as a mouse reports it.
constexpr int kWheelNotch = 120;

// Releases pass whatever `presses` says, so the engine may be told to let go of a button whose
// press was held back.
void Change(EventTarget& engine, PadButton button, bool down, bool presses) {
  if (down && !presses) return;
  engine.PadChanged(button, down);
}

void Button(const SDL_ControllerButtonEvent& event, bool down, EventTarget& engine, bool presses) {
  switch (event.button) {
    case SDL_CONTROLLER_BUTTON_A:
      Change(engine, PadButton::A, down, presses);
      break;
    case SDL_CONTROLLER_BUTTON_X:
      Change(engine, PadButton::X, down, presses);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      Change(engine, PadButton::Up, down, presses);
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      Change(engine, PadButton::Down, down, presses);
      break;
    case SDL_CONTROLLER_BUTTON_B:
      if (down && presses) engine.KeyPressed(HostWindow::Main, PressedKey::Escape);
      break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      if (down && presses) engine.Wheel(HostWindow::Main, kWheelNotch);
      break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      if (down && presses) engine.Wheel(HostWindow::Main, -kWheelNotch);
      break;
    default:
      break;
  }
}

// Whether an axis held as `held` is held after moving to `value`.
bool Held(bool held, int value) {
  // Between the thresholds the old answer stands: 12000 stays held if it was and stays free if
  // not. Exactly 8000 still holds, exactly 16000 does not yet press.
  return held ? value >= kAxisRelease : value > kAxisPress;
}

void Axis(const SDL_ControllerAxisEvent& event, PadState& state, EventTarget& engine,
          bool presses) {
  const int value = event.value;
  switch (event.axis) {
    case SDL_CONTROLLER_AXIS_LEFTY: {
      // Up is below zero.
      const bool up = Held(state.StickUp, -value), down = Held(state.StickDown, value);
      if (up != state.StickUp) Change(engine, PadButton::Up, up, presses);
      if (down != state.StickDown) Change(engine, PadButton::Down, down, presses);
      // Stored even when the press was held back, so a stick kept over does not count as a new
      // press once presses are allowed again.
      state.StickUp = up;
      state.StickDown = down;
      break;
    }
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: {
      const bool before = state.SkipHeld();
      bool& trigger =
          event.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? state.LeftTrigger : state.RightTrigger;
      trigger = Held(trigger, value);
      // Both triggers count as one button: with the left held, pressing the right sends nothing,
      // and the release goes out when the last one is let go.
      if (state.SkipHeld() != before) {
        if (state.SkipHeld() && !presses) {
          trigger = false;  // not taken: it must be pressed again to count
        } else {
          engine.PadChanged(PadButton::Trigger, state.SkipHeld());
        }
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

void DeliverPadEvent(const SDL_Event& event, PadState& state, EventTarget& engine, bool presses) {
  switch (event.type) {
    case SDL_CONTROLLERBUTTONDOWN:
      Button(event.cbutton, true, engine, presses);
      break;
    case SDL_CONTROLLERBUTTONUP:
      Button(event.cbutton, false, engine, presses);
      break;
    case SDL_CONTROLLERAXISMOTION:
      Axis(event.caxis, state, engine, presses);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      // A pad pulled out lets go of everything it held.
      if (state.SkipHeld()) engine.PadChanged(PadButton::Trigger, false);
      state = PadState{};
      break;
    default:
      break;
  }
}

SdlGamepad::SdlGamepad() : pads_(std::make_unique<Pads>()) {}

SdlGamepad::~SdlGamepad() {
  // Pads are closed before the subsystem they belong to.
  for (auto& [id, pad] : pads_->Open) SDL_GameControllerClose(pad);
  if (open_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool SdlGamepad::Open() {
  if (open_) return true;
  // The program closes itself in order on a termination signal; SDL must
  // not take the signals over for its own quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // After a failure open_ stays false, so Poll does nothing and a later call tries again.
  open_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return open_;
}

bool SdlGamepad::HasPads() const {
  return !pads_->Open.empty();
}

void SdlGamepad::Poll(EventTarget& engine, bool presses) {
  if (!open_) return;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    switch (event.type) {
      case SDL_CONTROLLERDEVICEADDED:
        // Named by its device index here, by its instance id from now on.
        if (SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which)) {
          pads_->Open[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad))] = pad;
        }
        break;
      case SDL_CONTROLLERDEVICEREMOVED:
        if (auto it = pads_->Open.find(event.cdevice.which); it != pads_->Open.end()) {
          SDL_GameControllerClose(it->second);
          pads_->Open.erase(it);
        }
        DeliverPadEvent(event, state_, engine, presses);
        break;
      default:
        DeliverPadEvent(event, state_, engine, presses);
        break;
    }
  }
}

}  // namespace torvane
