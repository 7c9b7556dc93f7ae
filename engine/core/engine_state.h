// The engine states: the frame loop calls one handler per tick, chosen by
// EngineState.
#pragma once

#include <cstdint>

namespace torvane::state {

constexpr int32_t kInitGame = -1;
constexpr int32_t kTaskScript = 0;
constexpr int32_t kRestoreGame = 0x3E7;
constexpr int32_t kDispEffect = 0x20101;
constexpr int32_t kDispMessage = 0x30101;
constexpr int32_t kWaitMessage = 0x30102;
constexpr int32_t kDispSelect = 0x31101;
constexpr int32_t kWaitSelect = 0x31102;
constexpr int32_t kDispTitleMenu = 0x700101;
constexpr int32_t kWaitTitleMenu = 0x700102;
constexpr int32_t kDispCgAlbum = 0x700131;
constexpr int32_t kWaitCgAlbum = 0x700132;
constexpr int32_t kDispCg = 0x700141;
constexpr int32_t kWaitCg = 0x700142;
constexpr int32_t kDispSceneAlbum = 0x700191;
constexpr int32_t kWaitSceneAlbum = 0x700192;
constexpr int32_t kDispMusicAlbum = 0x7001F1;
constexpr int32_t kWaitMusicAlbum = 0x7001F2;
constexpr int32_t kHalt = 0x710101;  // no handler: the engine idles

}  // namespace torvane::state
