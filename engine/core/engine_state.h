// The engine states: the frame loop calls one handler per tick, chosen by the
// state the run is in (RunState::State).
#pragma once

#include <cstdint>
#include <ostream>

namespace torvane {

// The underlying type is fixed and signed, so a state converts to int32_t and back without loss,
// InitGame's -1 included. Where a Disp state has a Wait partner, the partner's number is one
// higher, as with 0x30101 and 0x30102; DispEffect has none.
enum class EngineState : int32_t {
  InitGame = -1,
  // Being zero, this is also what a value-initialised EngineState holds.
  TaskScript = 0,
  RestoreGame = 0x3E7,
  DispEffect = 0x20101,
  DispMessage = 0x30101,
  WaitMessage = 0x30102,
  DispSelect = 0x31101,
  WaitSelect = 0x31102,
  DispTitleMenu = 0x700101,
  WaitTitleMenu = 0x700102,
  DispCgAlbum = 0x700131,
  WaitCgAlbum = 0x700132,
  DispCg = 0x700141,
  WaitCg = 0x700142,
  DispSceneAlbum = 0x700191,
  WaitSceneAlbum = 0x700192,
  DispMusicAlbum = 0x7001F1,
  WaitMusicAlbum = 0x7001F2,
  Halt = 0x710101,  // no handler: the engine idles
};

// A state as its number, for messages.
inline std::ostream& operator<<(std::ostream& out, EngineState state) {
  // The cast is needed: a scoped enum does not convert to a number by itself, and streaming state
  // directly would call this operator again without end. The number comes out in decimal, so
  // RestoreGame prints as 999.
  return out << static_cast<int32_t>(state);
}

namespace state {

// Second names for the enumerators above, equal to them in comparisons and switch cases.
constexpr EngineState kInitGame = EngineState::InitGame;
constexpr EngineState kTaskScript = EngineState::TaskScript;
constexpr EngineState kRestoreGame = EngineState::RestoreGame;
constexpr EngineState kDispEffect = EngineState::DispEffect;
constexpr EngineState kDispMessage = EngineState::DispMessage;
constexpr EngineState kWaitMessage = EngineState::WaitMessage;
constexpr EngineState kDispSelect = EngineState::DispSelect;
constexpr EngineState kWaitSelect = EngineState::WaitSelect;
constexpr EngineState kDispTitleMenu = EngineState::DispTitleMenu;
constexpr EngineState kWaitTitleMenu = EngineState::WaitTitleMenu;
constexpr EngineState kDispCgAlbum = EngineState::DispCgAlbum;
constexpr EngineState kWaitCgAlbum = EngineState::WaitCgAlbum;
constexpr EngineState kDispCg = EngineState::DispCg;
constexpr EngineState kWaitCg = EngineState::WaitCg;
constexpr EngineState kDispSceneAlbum = EngineState::DispSceneAlbum;
constexpr EngineState kWaitSceneAlbum = EngineState::WaitSceneAlbum;
constexpr EngineState kDispMusicAlbum = EngineState::DispMusicAlbum;
constexpr EngineState kWaitMusicAlbum = EngineState::WaitMusicAlbum;
constexpr EngineState kHalt = EngineState::Halt;

}  // namespace state
}  // namespace torvane
