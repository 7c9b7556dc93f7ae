/*
 * Plays the window system and the player from queues that a test fills, and records what the
 * engine shows. Each dialog follows one order: record what it showed, run the events queued for
 * dialogs, then take the next scripted answer. Drawing goes into in-memory images, and window
 * places live in `Desktop`, which moving, centring and listing all share.
 */
#include "support/test_host.h"

namespace torvane::testing {

TestHost::TestHost()
    : MainImage(640, 480, PixelFormat::Bgr24), FloatImage(640, 120, PixelFormat::Bgr24) {
  // The place CentreMainWindow would compute on the default 1280 by 1024 screen: (1280 - 640) / 2
  // = 320 and (1024 - 480) / 2 = 272.
  Desktop[kMainHandle] = {320, 272, 640, 480, kMainHandle};
  Desktop[kFloatHandle] = {0, 0, 640, 120, kFloatHandle};
}

void TestHost::MoveWindowTo(HostWindow window, Point screen) {
  SavedWindow& w = Desktop[window == HostWindow::Main ? kMainHandle : kFloatHandle];
  w.Left = screen.X;
  w.Top = screen.Y;
}

std::vector<SavedWindow> TestHost::EnumWindows() {
  std::vector<SavedWindow> windows;
  for (const auto& [handle, window] : Desktop) windows.push_back(window);
  return windows;
}

void TestHost::CentreMainWindow() {
  SavedWindow& w = Desktop[kMainHandle];
  w.Left = (ScreenWidth - w.Width) / 2;
  w.Top = (ScreenHeight - w.Height) / 2;
}

bool TestHost::MoveWindow(WindowHandle window, const SavedWindow& place) {
  auto it = Desktop.find(window);
  // An unknown handle must not add a window, hence find and not operator[].
  if (it == Desktop.end()) return false;
  it->second = place;
  // `place` may carry another handle; the entry's own must stay equal to its key.
  it->second.Wnd = window;
  return true;
}

void TestHost::SetSlotPicture(SlotList list, int slot, PixelView picture) {
  Surface& kept = SlotItems[{list, slot}].Picture;
  // Cleared first, so that an empty view leaves no earlier picture behind.
  kept = Surface();
  if (picture.Width() <= 0 || picture.Height() <= 0) return;
  kept = Surface(picture.Width(), picture.Height(), PixelFormat::Bgr24);
  CopyRect(kept, 0, 0, picture, Rect{0, 0, picture.Width(), picture.Height()});
}

void TestHost::ProcessMessages(PumpPoint where) {
  ++MessagePumps;
  PumpsSeen.push_back(where);
  while (!PendingEvents.empty()) {
    // Taken off the queue before it runs: an event may queue more, which run in this same pump, or
    // pump again without running itself twice.
    auto event = std::move(PendingEvents.front());
    PendingEvents.pop_front();
    event();
  }
}

void TestHost::Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) {
  // The area combines the target position with the source size: a 64 by 32 source rectangle drawn
  // at 100, 50 is recorded as {100, 50, 64, 32}, wherever it lay in `src`.
  Draws.push_back({window, Rect{x, y, srcRect.Width, srcRect.Height}});
  CopyRect(window == HostWindow::Main ? MainImage : FloatImage, x, y, src, srcRect);
}

void TestHost::RunEventsInDialog() {
  while (!EventsInDialogs.empty()) {
    auto event = std::move(EventsInDialogs.front());
    EventsInDialogs.pop_front();
    event();
  }
}

void TestHost::ShowError(const std::string& text, const std::string& detail) {
  Errors.push_back(text);
  ErrorDetails.push_back(detail);
  RunEventsInDialog();
}

void TestHost::ShowModal(TQueryForm& form) {
  Queries.push_back(form.Question);
  RunEventsInDialog();
  // Read only after the dialog's events have run, so an event can still queue the answer to this
  // very question.
  const bool ok = !QueryAnswers.empty() && QueryAnswers.front();
  if (!QueryAnswers.empty()) QueryAnswers.pop_front();
  if (ok) {
    form.Ok();
  } else {
    form.Cancel();
  }
}

void TestHost::ShowModal(TCommentForm& form) {
  CommentsShown.push_back(form.Text);
  RunEventsInDialog();
  std::optional<std::u16string> answer;
  if (!CommentAnswers.empty()) {
    answer = CommentAnswers.front();
    CommentAnswers.pop_front();
  }
  // A queued nullopt uses up its turn and cancels; a queued empty string is still typed and
  // accepted.
  if (answer) {
    form.SetText(*answer);
    form.Accept();
  } else {
    form.Cancel();
  }
}

void TestHost::ShowModal(TConfigForm& form) {
  ++ConfigShown;
  RunEventsInDialog();
  // With no session left, the form is neither accepted nor cancelled here.
  if (!ConfigSessions.empty()) {
    auto session = std::move(ConfigSessions.front());
    ConfigSessions.pop_front();
    session(form);
  }
}

void TestHost::PopupMenuAt(PopupMenu menu, Point clientPoint) {
  // The attached menu is noted before OnPopup runs, since the handler may attach another.
  Popups.push_back({menu, clientPoint, AttachedMenu});
  if (OnPopup) OnPopup(menu);
  if (!MenuChoices.empty()) {
    auto choice = std::move(MenuChoices.front());
    MenuChoices.pop_front();
    choice();
  }
}

std::vector<int16_t> TestHost::PullAudio(size_t frames) {
  // Starts as zeros, so without an open device the result is silence of the full length.
  std::vector<int16_t> out(frames * kAudioChannels);
  if (Audio != nullptr) Audio->MixFrames(out.data(), frames);
  return out;
}

}  // namespace torvane::testing
