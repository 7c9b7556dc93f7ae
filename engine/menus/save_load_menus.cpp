#include "menus/save_load_menus.h"

#include <algorithm>

#include "core/engine_graphics.h"
#include "core/formats/archive_format.h"
#include "core/utf16.h"
#include "menus/save_pictures.h"

namespace torvane {

namespace {

// The comment's units up to the first zero unit, as UTF-8. A file may hold
// any units: half a surrogate pair shows as U+FFFD.
std::string CommentText(const uint16_t (&comment)[kCommentUnits]) {
  int length = 0;
  while (length < kCommentUnits && comment[length] != 0) ++length;
  return Utf16ToUtf8(std::u16string(comment, comment + length));
}

}  // namespace

std::string SaveLoadMenus::SlotCaption(const std::string& timeText,
                                       const GameStateRecord& preview) {
  if (preview.SlotUsed == 0) return kEmptySlotCaption;
  return timeText + "　" + CommentText(preview.SaveComment);
}

bool SaveLoadMenus::Report(const IoStatus& status) {
  if (status.ok()) return true;
  t_.dialogs.ShowError(status.Text(), status.Detail());
  return false;
}

void SaveLoadMenus::FillSlotList(SlotList list) {
  SlotFiles& files = t_.slotFiles;
  const GameStateRecord& preview = t_.records.PreviewState;
  const bool loadList = list != SlotList::Save;
  int32_t best = 0;
  int bestSlot = 0;
  for (int n = 1; n <= kSlotItemCount; ++n) {
    // A missing file is made again from the game as it is now.
    if (!files.CheckSaveFile(n) && !Report(files.Save(n, t_.records.GameState))) return;
    // A failed read leaves this item and the later ones as they were.
    if (!Report(files.Load(n, t_.records.PreviewState))) return;
    const std::string caption = SlotCaption(files.GetSaveFileTime(n), preview);
    const bool enabled = !loadList || preview.SlotUsed != 0;
    t_.menus.SetSlotItem(list, n, caption, enabled);
    ShowPicture(list, n);
    t_.menus.SetSlotChecked(list, n, false);
    // Ties keep the lower slot.
    if (files.SlotFileAge[n] > best) {
      best = files.SlotFileAge[n];
      bestSlot = n;
    }
  }
  // The slot written last, as far as this run has seen.
  if (bestSlot > 0 && best > 0) t_.menus.SetSlotChecked(list, bestSlot, true);
}

void SaveLoadMenus::Pick(SlotList list, int slot) {
  if (list == SlotList::Save) {
    Save(slot);
  } else if (list != SlotList::None) {
    Load(slot);
  }
}

void SaveLoadMenus::Save(int slot) {
  SlotFiles& files = t_.slotFiles;
  GameStateRecord& game = t_.records.GameState;
  // A missing file is made from the game as it is now, and the slot's
  // comment offered as the one to keep.
  if (!files.CheckSaveFile(slot) && !Report(files.Save(slot, game))) return;
  if (!Report(files.Load(slot, t_.records.PreviewState))) return;
  const std::optional<TCommentForm::Units> comment = InputComment(t_.records.PreviewState);
  if (!comment || t_.run.Closed) return;

  // The live game carries the comment and the used mark from now on, as its
  // file does. PlaySE keeps Se1No/Se1Loop and Se2No/Se2Loop on the effect
  // that loops now: the one a load starts again.
  std::copy(comment->begin(), comment->end(), game.SaveComment);
  game.SlotUsed = 1;
  if (Report(files.Save(slot, game))) SavePicture(slot);
}

void SaveLoadMenus::SavePicture(int slot) {
  // The save itself has succeeded: a picture that cannot be written is
  // left out, never reported.
  if (!t_.slotFiles.SavePicture(slot, EncodeSavePicture(t_.surfaces.ScreenBmp)).ok()) {
    t_.slotFiles.RemovePicture(slot);
  }
}

void SaveLoadMenus::ShowPicture(SlotList list, int slot) {
  std::vector<uint8_t> bytes;
  Surface picture;
  if (t_.records.PreviewState.SlotUsed != 0 && t_.slotFiles.LoadPicture(slot, bytes) &&
      DecodeSavePicture(bytes, picture)) {
    t_.menus.SetSlotPicture(list, slot, picture.View());
  } else {
    t_.menus.SetSlotPicture(list, slot, PixelView());
  }
}

std::optional<TCommentForm::Units> SaveLoadMenus::InputComment(const GameStateRecord& slot) {
  t_.commentForm.Open(slot.SaveComment);
  t_.dialogs.ShowModal(t_.commentForm);
  if (t_.commentForm.QueryResult == 0) return std::nullopt;
  return t_.commentForm.Comment();
}

bool SaveLoadMenus::SaveLoadAllowed() const {
  const EngineState state = t_.run.State();
  return (state == state::kWaitMessage || state == state::kWaitSelect) && t_.run.SceneReplay == 0 &&
         !t_.run.Closed;
}

bool SaveLoadMenus::QuickSave() {
  if (!SaveLoadAllowed()) return false;
  // The live game keeps its own comment and mark: the quick slot is not one
  // of the listed slots, and a later save through the menu must not see it.
  GameStateRecord game = t_.records.GameState;
  game.SlotUsed = 1;
  if (!Report(t_.slotFiles.Save(kQuickSlot, game))) return false;
  SavePicture(kQuickSlot);
  return true;
}

bool SaveLoadMenus::QuickLoad() {
  if (!SaveLoadAllowed() || !t_.slotFiles.CheckSaveFile(kQuickSlot)) return false;
  Load(kQuickSlot);
  return t_.run.State() == state::kRestoreGame;
}

void SaveLoadMenus::Load(int tag) {
  t_.log.ClearMsgLog();
  GameStateRecord& game = t_.records.GameState;
  const GameStateRecord before = game;
  if (!Report(t_.slotFiles.Load(tag, game))) return;

  // A position the interpreter could not step back from, or a script the
  // archive cannot hold, would run the engine off its buffers: such a slot
  // is refused and the game goes on as it was.
  const int32_t script = t_.records.CurScript();
  const int32_t pos = t_.records.ScriptPos();
  std::string fault;
  if (script < 0 || script >= kArchiveEntries) {
    fault =
        "script " + std::to_string(script) + " outside 0.." + std::to_string(kArchiveEntries - 1);
  } else if (pos < -1 || pos >= kMaxScriptRecords) {
    fault = "script position " + std::to_string(pos) + " outside -1.." +
            std::to_string(kMaxScriptRecords - 1);
  }
  if (!fault.empty()) {
    game = before;
    t_.dialogs.ShowError(SlotFiles::SlotFileName(tag) + ": " + fault, {});
    return;
  }

  // The interpreter steps forward first: it lands on the saved instruction.
  t_.records.ScriptPos() = pos - 1;
  // No menu during the fade that follows.
  t_.menus.AttachMenu(PopupMenu::None);
  t_.run.Enter(state::kRestoreGame);
}

void SaveLoadMenus::RestoreGame() {
  // The slot's record, read by Load, put back with everything it names.
  t_.snapshots.Restore(t_.snapshots.Take(), kLoadRestore);
}

}  // namespace torvane
