// Start: finds the installed game and starts the engine there, then ends.
#include <QApplication>
#include <optional>
#include <string_view>

#include "launcher/form1.h"
#include "launcher/form2.h"
#include "launcher/game_search.h"
#include "platform/qt/single_instance.h"

int main(int argc, char** argv) {
  using namespace torvane::launcher;
  const char modeLetter =
      ModeLetter(argc > 1 ? std::optional<std::string_view>(argv[1]) : std::nullopt);
  // A second guarded start ends at once, without a word.
  if (IsGuarded(modeLetter) && !torvane::AcquireInstanceLock(kInstanceGuard)) return 0;

  // Qt sees no arguments: the first one is the launcher's mode, and Qt's own
  // options must not change what it does.
  int qtArgc = 1;
  char programName[] = "Start";
  char* qtArgv[] = {programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  // The program's title "Torvane起動" has no place of its own on this
  // desktop: as Qt's display name it would be appended to every caption, and
  // the splash is captioned "Torvane" alone.

  TForm2 form2;
  TForm1 form1(form2);
  form1.show();
  return app.exec();
}
