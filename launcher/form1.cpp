#include "launcher/form1.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <filesystem>
#include <system_error>

#include "launcher/game_search.h"

namespace torvane::launcher {

namespace {

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(path.c_str());
}

}  // namespace

std::string ReadInstallPath() {
  // Read only: a missing file or value is never created.
  const QSettings settings(QSettings::SystemScope, "QUELLAN", "Torvane");
  return QFile::encodeName(settings.value("Path").toString()).toStdString();
}

std::vector<std::string> ReadInstallPaths() {
  std::vector<std::string> paths;
  // The install that this launcher belongs to comes first: a launcher
  // installed under ~/.local starts the game installed with it, whatever a
  // system install records.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path beside = SettingsBesideInstall(program);
  if (!ec && std::filesystem::is_regular_file(beside, ec)) {
    const QSettings settings(FromPath(beside), QSettings::IniFormat);
    paths.push_back(QFile::encodeName(settings.value("Path").toString()).toStdString());
  }
  paths.push_back(ReadInstallPath());
  return paths;
}

TForm1::TForm1(TForm2& form2) : form2_(form2) {
  setWindowTitle(kCaption);
  setWindowFlag(Qt::FramelessWindowHint, true);
  QPalette black = palette();
  black.setColor(QPalette::Window, Qt::black);
  setPalette(black);
  setAutoFillBackground(true);

  // The panel keeps the desktop's face colour, not the window's black.
  Panel1 = new QFrame(this);
  Panel1->setGeometry(0, 0, 361, 73);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  QPalette face = QGuiApplication::palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  Panel1->setPalette(face);
  Panel1->setAutoFillBackground(true);

  Label1 = new QLabel(kLabel1Caption, Panel1);
  Label1->setGeometry(56, 24, 242, 19);
  QFont font;
  font.setFamilies({"ＭＳ Ｐゴシック", "IPAPGothic", "IPAGothic"});
  font.setPixelSize(19);
  font.setBold(true);
  Label1->setFont(font);
  QPalette text = Label1->palette();
  text.setColor(QPalette::WindowText, Qt::black);
  Label1->setPalette(text);

  Timer1 = new QTimer(this);
  Timer1->setInterval(500);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

  FormCreate();

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

void TForm1::FormCreate() {
  setFixedSize(Panel1->size());
  Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  Label1->setText(kLabel1Caption);
  Label1->repaint();

  std::error_code ec;
  const std::filesystem::path currentDir = std::filesystem::current_path(ec);
  const GameSearch game = FindGame(currentDir, ReadInstallPaths());
  if (game.Found) {
    // A relative setting is read from where the launcher started, so the
    // full path is taken before the directory changes. The engine is named
    // by that path: a bare name would be looked up on PATH. What the start
    // returns changes nothing; the launcher ends.
    const std::filesystem::path dir = std::filesystem::absolute(game.StartDir, ec);
    std::filesystem::current_path(dir, ec);
    QProcess::startDetached(FromPath(dir / kEngineName), {}, FromPath(dir));
  } else {
    form2_.Run();
  }
  close();
}

}  // namespace torvane::launcher
