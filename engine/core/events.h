// What the window system tells the engine, as values. The platform turns
// each thing that happened (a click, a key, a menu's choice, a timer, a
// control of a dialog moved) into one Event and hands it to an EventTarget:
// the host's queue, which delivers it to the engine at the next pump point,
// or the engine itself, which handles it at once.
//
// The pump points are the only places where the engine takes events while it
// is busy; everywhere else an event waits in the host's queue. They are:
//   Top           the host's own loop, between two calls into the engine
//   TickMessages  the tick's message step (DXTimer1Timer)
//   Delay         a timed wait inside a script or a transition (Delay)
//   Decoder       a picture decoding in slices (Layers::ReadGraphic)
//   Sound         while the music is switched (Sound::PlayBGM)
//   Modal         inside a modal loop the engine opened through a port: a
//                 menu, a dialog, an error box, a window switched to or from
//                 full screen or moved, the main window asked to close
// Only Top takes the events that must come between two ticks (a rebuilt
// game's files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/geometry.h"
#include "core/input_device.h"
#include "core/menu_host.h"

namespace torvane {

enum class PumpPoint : uint8_t { Top, TickMessages, Delay, Decoder, Sound, Modal };

inline const char* PumpName(PumpPoint pump) {
  constexpr const char* kNames[] = {"Top", "TickMessages", "Delay", "Decoder", "Sound", "Modal"};
  return kNames[static_cast<size_t>(pump)];
}

enum class MouseButton { Left, Right, Middle, Other };

// The timers the host runs for the engine.
enum class EngineTimer {
  Frame,      // the tick, as often as the host can (DXTimer1)
  Sound,      // every 100 ms while on: fades and the wait marker (SoundTimer)
  FloatKeys,  // every 10 ms while the floating window shows: its key poll (Timer1)
};

// Keys the engine acts on the moment they go down, beside the held keys it
// polls every tick. They work around the game: the game itself never sees
// them.
enum class PressedKey {
  PageUp,
  Backspace,
  F5,
  F9,
  F11,
  AltReturn,
  Escape,
  Up,
  Down,
  Return,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
};

// A game controller's buttons and stick where they mean something of their
// own; its other buttons arrive as the keys and wheel turns they stand for.
enum class PadButton {
  A,        // advances a page, chooses the lit row or button
  X,        // hides the message window, or shows it again
  Trigger,  // held: skips
  Up,       // the stick or pad: moves the title's or the choices' highlight
  Down,
};

// The controls of the settings dialog "環境設定" the player can change.
enum class Setting {
  EffectsOn,    // RB_EffOn clicked
  EffectsOff,   // RB_EffOff
  SpeedNormal,  // RB_MsgNrml
  SpeedFast,    // RB_MsgFast
  AutoWait,     // MsgTime moved to Value
  BgmVolume,    // BgmVol moved to Value
  VoiceVolume,  // VoiceVol moved to Value
  SeVolume,     // SeVol moved to Value
  Back,         // "戻る" (Button1)
};

// The developer's window's buttons and its radio group.
enum class DebugButton {
  Dump,         // "取得" (Button1)
  MarkOdd,      // "奇数セット" (Button2)
  MarkEven,     // "偶数セット" (Button3)
  ClearSeen,    // "リセット" (Button4)
  SetVariable,  // "入力" (Button5), with the two text fields' contents
  GameVars,     // RadioButton1 "F"
  SysVars,      // RadioButton2 "S"
};

// The last value of each enum an event carries: a journal refuses anything
// above it.
template <typename E>
constexpr E kLastOf{};
template <>
inline constexpr HostWindow kLastOf<HostWindow> = HostWindow::Float;
template <>
inline constexpr MouseButton kLastOf<MouseButton> = MouseButton::Other;
template <>
inline constexpr EngineTimer kLastOf<EngineTimer> = EngineTimer::FloatKeys;
template <>
inline constexpr PressedKey kLastOf<PressedKey> = PressedKey::Digit9;
template <>
inline constexpr PadButton kLastOf<PadButton> = PadButton::Down;
template <>
inline constexpr PopupMenu kLastOf<PopupMenu> = PopupMenu::TitleLoad;
template <>
inline constexpr SlotList kLastOf<SlotList> = SlotList::TitleLoad;
template <>
inline constexpr MenuItem kLastOf<MenuItem> = MenuItem::Quit;
template <>
inline constexpr Setting kLastOf<Setting> = Setting::Back;
template <>
inline constexpr DebugButton kLastOf<DebugButton> = DebugButton::SysVars;
template <>
inline constexpr PumpPoint kLastOf<PumpPoint> = PumpPoint::Modal;

namespace events {

// The window exists and may be drawn into: its start-up runs. The main
// window comes first; its start-up builds the engine's world.
struct Created {
  HostWindow Window = HostWindow::Main;
};
// The window system lost part of the window's picture: it is drawn again.
struct Paint {
  HostWindow Window = HostWindow::Main;
};
// The orderly end, after a close that went ahead or a termination signal.
struct Close {};
// A button went down; `At` is the window's client point.
struct MouseDown {
  HostWindow Window = HostWindow::Main;
  MouseButton Button = MouseButton::Left;
  Point At;
};
// A turn of the wheel: `Delta` above 0 away from the player, below towards.
struct Wheel {
  HostWindow Window = HostWindow::Main;
  int Delta = 0;
};
// A key went down (auto-repeat excluded).
struct KeyPressed {
  HostWindow Window = HostWindow::Main;
  PressedKey Key = PressedKey::PageUp;
};
// A game controller's button went down or came up again.
struct PadChanged {
  PadButton Button = PadButton::A;
  bool Down = false;
};
// A menu is about to show: the game menu or the title's load menu.
struct MenuOpening {
  PopupMenu Menu = PopupMenu::None;
};
// One of the game menu's slot submenus is about to show.
struct SlotListOpening {
  SlotList List = SlotList::None;
};
// The item the player chose, by id.
struct MenuPicked {
  MenuItem Item = MenuItem::Skip;
};
// The slot item the player chose, by its list and slot number.
struct SlotPicked {
  SlotList List = SlotList::None;
  int Slot = 0;
};
struct TimerFired {
  EngineTimer Timer = EngineTimer::Frame;
};
// A control of the settings dialog changed; `Value` is a slider's position.
struct SettingChanged {
  Setting Control = Setting::EffectsOn;
  int Value = 0;
};
// A button of the developer's window; "入力" carries what its two text
// fields held when it was pressed.
struct DebugAction {
  DebugButton Button = DebugButton::Dump;
  std::string Number, Value;
};
// An author's game was rebuilt while it runs: its data files are read again.
// Taken only between two ticks.
struct DataFilesChanged {};

}  // namespace events

// Every kind of event. A new kind is one more alternative here, one row of
// the journal's table (journal/event_codec.h) and one handler in the engine.
using Event = std::variant<events::Created, events::Paint, events::Close, events::MouseDown,
                           events::Wheel, events::KeyPressed, events::PadChanged,
                           events::MenuOpening, events::SlotListOpening, events::MenuPicked,
                           events::SlotPicked, events::TimerFired, events::SettingChanged,
                           events::DebugAction, events::DataFilesChanged>;

// Whether an event may only be taken between two ticks.
inline bool TopOnly(const Event& event) {
  return std::holds_alternative<events::DataFilesChanged>(event);
}

// Where events are handed: the host's queue or the engine. The shorthands
// make one event each.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual void Deliver(const Event& event) = 0;

  void Created(HostWindow window) { Deliver(events::Created{window}); }
  void Paint(HostWindow window) { Deliver(events::Paint{window}); }
  void Close() { Deliver(events::Close{}); }
  void MouseDown(HostWindow window, MouseButton button, Point at) {
    Deliver(events::MouseDown{window, button, at});
  }
  void Wheel(HostWindow window, int delta) { Deliver(events::Wheel{window, delta}); }
  void KeyPressed(HostWindow window, PressedKey key) { Deliver(events::KeyPressed{window, key}); }
  void PadChanged(PadButton button, bool down) { Deliver(events::PadChanged{button, down}); }
  void MenuOpening(PopupMenu menu) { Deliver(events::MenuOpening{menu}); }
  void SlotListOpening(SlotList list) { Deliver(events::SlotListOpening{list}); }
  void MenuPicked(MenuItem item) { Deliver(events::MenuPicked{item}); }
  void SlotPicked(SlotList list, int slot) { Deliver(events::SlotPicked{list, slot}); }
  void TimerFired(EngineTimer timer) { Deliver(events::TimerFired{timer}); }
  void SettingChanged(Setting control, int value = 0) {
    Deliver(events::SettingChanged{control, value});
  }
  void DebugAction(DebugButton button, std::string number = {}, std::string value = {}) {
    Deliver(events::DebugAction{button, std::move(number), std::move(value)});
  }
};

}  // namespace torvane
