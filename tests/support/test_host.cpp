#include "support/test_host.h"

namespace torvane::testing {

TestHost::TestHost()
    : MainImage(640, 480, PixelFormat::Bgr24), FloatImage(640, 120, PixelFormat::Bgr24) {}

void TestHost::ProcessMessages() {
  ++MessagePumps;
  while (!PendingEvents.empty()) {
    auto event = std::move(PendingEvents.front());
    PendingEvents.pop_front();
    event();
  }
}

void TestHost::Draw(HostWindow window, int x, int y, const Surface& src, Rect srcRect) {
  CopyRect(window == HostWindow::Main ? MainImage : FloatImage, x, y, src, srcRect);
}

bool TestHost::ShowQuery(const std::string& text) {
  Queries.push_back(text);
  if (QueryAnswers.empty()) return false;
  bool answer = QueryAnswers.front();
  QueryAnswers.pop_front();
  return answer;
}

}  // namespace torvane::testing
