// Albums: the three extras screens behind the title. The CG album shows the
// pictures the player has seen and opens each full screen with its variants;
// the scene album replays an unlocked scene script and comes back after it;
// the music album plays any of ten tracks.
#pragma once

#include <cstdint>

#include "core/album_tables.h"
#include "core/input_state.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "messages/float_window.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

// What an album's pointer is over: an entry 1..10, or one of these.
enum AlbumHit : int {
  kNoAlbumHit = 0,
  kAlbumBackHit = 11,
  kAlbumPreviousHit = 12,
  kAlbumNextHit = 13,
};
// In the music album: a track 1..10, or the back button.
constexpr int kMusicBackHit = 11;

struct AlbumsTargets {
  Records& records;
  RunState& run;
  InputState& input;
  Surfaces& surfaces;
  Layers& layers;
  Transition& transition;
  Sound& sound;
  ScriptRunner& script;
  WindowSystem& windows;
  MenuHost& menus;
  // Put back to its empty frame at its place as a game starts.
  FloatWindow& floatWindow;
};

class Albums {
 public:
  explicit Albums(const AlbumsTargets& targets) : t_(targets) {}

  // Start-up: every place empty (-1), then the albums' fixed contents.
  void FillAlbumTables();

  // Whether an entry of a page (both 1-based) shows its picture: its main
  // graphic has been seen, or its scene's SysVar cell is set.
  bool CgUnlocked(int page, int entry) const;
  bool SceneUnlocked(int page, int entry) const;

  // What a client point of the main window is over, in a grid whose columns
  // start at `columns` with `buttons` below it; empty and locked entries
  // count as well (the caller decides what they do).
  static int FindAlbumItem(const int (&columns)[2],
                           const Rect (&buttons)[layout::kAlbumButtonCount], Point p);
  static int FindMusicItem(Point p);
  // The thumbnail rectangle of entry 1..10 in a grid.
  static Rect EntryRect(const int (&columns)[2], int entry);

  // States 0x700131/0x700132: an album page of thumbnails, locked ones
  // covered; an entry opens the viewer.
  void DispCgAlbum();
  void WaitCgAlbum();
  // States 0x700141/0x700142: one picture full screen; a click shows the
  // entry's next seen variant, or goes back to its page.
  void DispCg();
  void WaitCg();
  // States 0x700191/0x700192: an album page of scenes; an entry replays its
  // script, whose end comes back to the same page.
  void DispSceneAlbum();
  void WaitSceneAlbum();
  // States 0x7001F1/0x7001F2: ten tracks to play, looped.
  void DispMusicAlbum();
  void WaitMusicAlbum();

  // [page - 1][entry - 1][slot - 1], -1 where nothing is.
  int16_t CgAlbumTable[kAlbumPages][kAlbumEntries][kCgSlots];
  // [page - 1][entry - 1], the script an entry replays, -1 where nothing is.
  int16_t SceneAlbumTable[kAlbumPages][kAlbumEntries];
  // The picture the viewer shows: entry 1..10 of AlbumPage, slot 1..3.
  int32_t CgEntry = 0;
  int32_t CgSlot = 0;

 private:
  // AlbumPage, kept within 1..7 whatever set it.
  int Page() const;
  void DispPage(int backgroundBase, bool scene);
  // What the waits of both album pages share: returns the entry or button
  // acted on, or kNoAlbumHit.
  int WaitPage(bool scene);
  void TurnPage(int hit, EngineState dispState);
  void StartReplay(int script);
  // The seen flag of a graphic number of the tables (-1 is never seen).
  bool Seen(int graphic) const;

  AlbumsTargets t_;
};

}  // namespace torvane
