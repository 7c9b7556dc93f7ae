// SaveLoadMenus: the slot lists of the save and load menus, saving with a
// comment, loading, and RestoreGame, which rebuilds the game a load read.
#pragma once

#include <optional>
#include <string>

#include "core/comment_form.h"
#include "core/dialog_host.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "menus/snapshot.h"
#include "messages/float_window.h"
#include "messages/message_log.h"
#include "persistence/slot_files.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

struct SaveLoadTargets {
  Records& records;
  RunState& run;
  SlotFiles& slotFiles;
  Layers& layers;
  Transition& transition;
  Sound& sound;
  MessageLog& log;
  ScriptRunner& script;
  TCommentForm& commentForm;
  MenuHost& menus;
  DialogHost& dialogs;
  // Put back to its empty frame at its place as a game starts.
  FloatWindow& floatWindow;
  // The screen a save's picture is taken from.
  Surfaces& surfaces;
  // Puts a loaded game back.
  GameSnapshots& snapshots;
};

class SaveLoadMenus {
 public:
  explicit SaveLoadMenus(const SaveLoadTargets& targets) : t_(targets) {}

  // The caption of a slot item: the slot file's time, an ideographic space
  // and the comment of PreviewState; or kEmptySlotCaption for an empty slot.
  static std::string SlotCaption(const std::string& timeText, const GameStateRecord& preview);

  // Fills a slot list from the files as it opens (pm1SaveClick, pm1LoadClick
  // and PopupMenu2Popup).
  void FillSlotList(SlotList list);
  // The slot item the player chose: saves into it or loads it.
  void Pick(SlotList list, int slot);

  // Saves the game into `slot` once the comment dialog says "セーブ"
  // (pm1Save1Click).
  void Save(int slot);
  // Shows the comment dialog filled with `slot`'s comment; the comment the
  // player typed, or none for "中止".
  std::optional<TCommentForm::Units> InputComment(const GameStateRecord& slot);
  // Reads `slot` into the game; RestoreGame rebuilds it next (pm1Load1Click).
  void Load(int slot);
  // State 999: layers, music, script and effects of the game just read, and
  // the fade into it.
  void RestoreGame();

  // Whether the game menu offers saving and loading now: while a page or a
  // choice waits, outside a scene replay.
  bool SaveLoadAllowed() const;
  // Saves the game into the quick slot at once, without the comment dialog,
  // where the game menu's save is allowed. Returns whether it saved.
  bool QuickSave();
  // Loads the quick slot as the load menu loads a slot, where the game menu's
  // load is allowed; without a quick slot nothing happens. Returns whether a
  // load began.
  bool QuickLoad();

 private:
  // Shows the error box and returns false when `status` is not Ok.
  bool Report(const IoStatus& status);
  // Writes the picture of the screen beside the slot just saved.
  void SavePicture(int slot);
  // Shows the slot's picture beside its item, or none.
  void ShowPicture(SlotList list, int slot);

  SaveLoadTargets t_;
};

}  // namespace torvane
