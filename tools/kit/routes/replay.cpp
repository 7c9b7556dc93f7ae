// The headless replay: a real TForm1 behind the journal's replayer, drawing
// into a screen kept in memory.
#include "replay.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "core/file_io.h"
#include "core/layout.h"
#include "form/form1.h"
#include "headless_host.h"
#include "image_io.h"
#include "journal/replayer.h"

namespace torvane::kit {

namespace fs = std::filesystem;

namespace {

// The machine of the headless replay: what the engine draws lands in two
// pictures, the main window's and the floating window's.
class ScreenHost : public HeadlessHost {
 public:
  // Both pictures start zeroed, so all black, and are packed: three bytes a pixel, with no padding
  // between rows. They share the screen's width and differ in height.
  ScreenHost()
      : main_(static_cast<size_t>(layout::kScreenWidth) * layout::kScreenHeight * 3),
        float_(static_cast<size_t>(layout::kScreenWidth) * layout::kMsgWinHeight * 3) {}

  // Copies the part of `src` inside `r` to `x`, `y` in the window's picture. The loop does no
  // bounds checks of its own: it relies on ClipCopy to fit the rectangle and the target point to
  // both pictures, or to return false when nothing is to be copied.
  void Draw(HostWindow window, int x, int y, PixelView src, Rect r) override {
    std::vector<uint8_t>& dst = window == HostWindow::Main ? main_ : float_;
    const int height = window == HostWindow::Main ? layout::kScreenHeight : layout::kMsgWinHeight;
    if (!ClipCopy(r, x, y, src.Width(), src.Height(), layout::kScreenWidth, height)) return;
    const int bpp = src.BytesPerPixel();
    for (int row = 0; row < r.Height; ++row) {
      const uint8_t* s = src.Row(r.Top + row) + r.Left * bpp;
      uint8_t* d = &dst[(static_cast<size_t>(y + row) * layout::kScreenWidth + x) * 3];
      if (bpp == 3) {
        std::memcpy(d, s, static_cast<size_t>(r.Width) * 3);
      } else {
        // Wider pixels keep their first three bytes. With four bytes a pixel, column 2 is read
        // from byte 8 and written to byte 6.
        for (int col = 0; col < r.Width; ++col) std::memcpy(d + col * 3, s + col * bpp, 3);
      }
    }
  }

  // Hashes the main picture followed by the floating one. Kept digests depend on this order and on
  // the byte layout, so changing either makes them all differ. As both windows count, two screens
  // can have the same main picture and different digests.
  uint64_t Digest() const {
    std::vector<uint8_t> both = main_;
    both.insert(both.end(), float_.begin(), float_.end());
    return journal::Digest(both.data(), both.size());
  }

  // Swaps the first and third byte of each pixel, as the buffer holds blue first and Image holds
  // red first.
  Image MainPicture() const {
    Image image;
    image.Width = layout::kScreenWidth;
    image.Height = layout::kScreenHeight;
    image.Rgb.resize(main_.size());
    for (size_t i = 0; i < main_.size(); i += 3) {
      image.Rgb[i] = main_[i + 2];
      image.Rgb[i + 1] = main_[i + 1];
      image.Rgb[i + 2] = main_[i];
    }
    return image;
  }

 private:
  std::vector<uint8_t> main_, float_;  // blue, green, red
};

// One line of the replay's output, either just made or read back from a kept file.
struct Screen {
  int64_t Tick = 0;
  std::string Kind;
  int Message = 0;
  std::string Digest;
};

// Null means the state is not reported as a screen. The words go into the output and the picture
// names and are compared with the kept ones, so renaming one breaks existing kept files.
const char* KindOf(EngineState engineState) {
  switch (engineState) {
    case state::kWaitMessage:
      return "page";
    case state::kWaitSelect:
      return "choice";
    case state::kWaitTitleMenu:
      return "title";
    default:
      return nullptr;
  }
}

// Skipped lines still count in `n`, so an error gives the line's true place in the file. Fields
// after the fourth are ignored.
bool ReadKept(const fs::path& path, std::vector<Screen>& kept, std::ostream& err) {
  std::ifstream in(path);
  if (!in) {
    err << path.string() << ": cannot be read\n";
    return false;
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Screen s;
    if (!(fields >> s.Tick >> s.Kind >> s.Message >> s.Digest)) {
      err << path.string() << ":" << n << ": not \"TICK KIND MESSAGE DIGEST\"\n";
      return false;
    }
    kept.push_back(s);
  }
  return true;
}

std::string Describe(const Screen& s, size_t number) {
  return "screen " + std::to_string(number) + " (" + s.Kind + ", message " +
         std::to_string(s.Message) + ", tick " + std::to_string(s.Tick) + ")";
}

}  // namespace

int RunReplay(const fs::path& gameDir, const fs::path& journalPath, const ReplayRunOptions& options,
              std::ostream& out, std::ostream& err) {
  const auto started = std::chrono::steady_clock::now();
  std::unique_ptr<journal::Reader> reader;
  try {
    reader = std::make_unique<journal::Reader>(journalPath);
  } catch (const journal::JournalError& e) {
    err << "torvane-kit: error: cannot replay (" << e.what() << ")\n";  // names the journal
    return 2;
  }
  const journal::Header& head = reader->Head();
  const std::vector<std::string> differ =
      journal::CompareData(head.Data, journal::DigestGameData(gameDir));
  if (!differ.empty()) {
    err << journalPath.string() << ": recorded on other data files than " << gameDir.string()
        << ":\n";
    for (const std::string& line : differ) err << "  " << line << "\n";
    // With the kept screens the replay goes on, to name the first screen
    // the change alters; it fails either way.
    if (options.Hashes.empty()) return 1;
  }
  // Another build is only noted: the replay goes on, and its result decides.
  if (head.Build != journal::BuildId()) {
    err << journalPath.string() << ": recorded by build " << head.Build << ", this is build "
        << journal::BuildId() << "\n";
  }
  std::vector<Screen> kept;
  if (!options.Hashes.empty() && !ReadKept(options.Hashes, kept, err)) return 2;
  if (!options.Shots.empty()) {
    std::error_code ec;
    fs::create_directories(options.Shots, ec);
    if (ec) {
      err << options.Shots.string() << ": " << ec.message() << "\n";
      return 2;
    }
  }

  // Locals are destroyed in reverse order, so the form goes before the replayer, the screen and
  // this directory, all of which it was built on.
  journal::ReplayDir dir(gameDir, head);
  if (!dir.Error().empty()) {
    err << dir.Error() << "\n";
    return 2;
  }
  ScreenHost screen;
  // The replayer stands between the engine and the screen: the form below takes it as its host.
  journal::Replayer replayer(*reader, screen, {});
  // The replay's save files are thrown away with its directory: they need
  // no flush to the disk.
  static const FileWriteCalls unsynced = [] {
    FileWriteCalls calls = SystemFileWriteCalls();
    calls.Sync = [](int) { return 0; };
    return calls;
  }();
  TForm1 form(replayer, dir.Path(), EngineLimits{}, unsynced);
  // The form needs the replayer to be constructed, so the replayer can learn of the form only now,
  // before the first Step.
  replayer.SetEngine(form);

  std::optional<EngineState> lastState;
  int lastMessage = -1;
  size_t shown = 0;
  // Screen 7, a page showing message 120, becomes "0007-page-120.png".
  const auto shotPath = [&](size_t number, const Screen& s) {
    char name[64];
    std::snprintf(name, sizeof name, "%04zu-%s-%d.png", number, s.Kind.c_str(), s.Message);
    return options.Shots / name;
  };
  try {
    while (replayer.Step()) {
      // Tested after the step: with Until 100, tick 100 is still handled and the first step past
      // it stops. The checks after the loop are then not made.
      if (options.Until >= 0 && replayer.Ticks() > options.Until) {
        err << "stopped at tick " << options.Until << "\n";
        return 0;
      }
      const EngineState engineState = form.RunState().State();
      const int message = form.Records().GameState.CurMsgNo;
      const char* kind = KindOf(engineState);
      // A screen is counted when the state or message differs from the previous step's. Page 12,
      // then a state without a kind, then page 12 again gives two screens.
      if (kind && (engineState != lastState || message != lastMessage)) {
        Screen s{replayer.Ticks(), kind, message, journal::DigestText(screen.Digest())};
        ++shown;
        out << s.Tick << " " << s.Kind << " " << s.Message << " " << s.Digest << "\n";
        if (!options.Shots.empty()) {
          // Written before the comparison, so that a screen that differs already has the picture
          // named in the error.
          const std::vector<uint8_t> png = EncodePng(screen.MainPicture());
          std::ofstream(shotPath(shown, s), std::ios::binary)
              .write(reinterpret_cast<const char*>(png.data()),
                     static_cast<std::streamsize>(png.size()));
        }
        if (!options.Hashes.empty()) {
          // `shown` is already counted up, so screen 1 is compared with kept[0]; this test keeps
          // that index in range.
          if (shown > kept.size()) {
            err << "tick " << s.Tick << ": " << Describe(s, shown)
                << " is one more than the kept digests hold\n";
            return 1;
          }
          const Screen& k = kept[shown - 1];
          // The tick is left out: a screen that comes earlier or later still matches.
          if (k.Kind != s.Kind || k.Message != s.Message || k.Digest != s.Digest) {
            err << "tick " << s.Tick << ": " << Describe(s, shown) << " differs from the kept "
                << Describe(k, shown) << ": digest " << s.Digest << ", kept " << k.Digest << "\n";
            if (!options.Shots.empty()) err << "  now: " << shotPath(shown, s).string() << "\n";
            return 1;
          }
        }
      }
      // Updated on every step, also for states that are not reported.
      lastState = engineState;
      lastMessage = message;
    }
  } catch (const journal::Divergence& e) {
    err << "replay diverged at " << e.what() << "\n";
    return 1;
  } catch (const journal::JournalError& e) {
    err << "torvane-kit: error: bad journal after tick " << replayer.Ticks() << " (" << e.what()
        << ")\n";
    return 2;
  }
  // Extra screens were caught in the loop, so here only too few can remain.
  if (!options.Hashes.empty() && shown != kept.size()) {
    err << "the replay showed " << shown << " screens, the kept digests hold " << kept.size()
        << "\n";
    return 1;
  }
  const std::vector<std::string> saves =
      journal::CompareData(replayer.FinalSaves(), journal::DigestSaveFiles(dir.Path()));
  if (!saves.empty()) {
    err << "at the end (tick " << replayer.Ticks() << "), save file " << saves.front() << "\n";
    return 1;
  }
  // Reached only with Hashes, as differing data files returned early without them.
  if (!differ.empty()) {
    err << "every screen is as kept, but the data files differ\n";
    return 1;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Goes to `err` even on success, so `out` holds nothing but screen lines and can be kept as a
  // digest file.
  err << "replayed " << replayer.Ticks() << " ticks and " << shown << " screens in " << seconds
      << " s; the save files are as recorded\n";
  return 0;
}

}  // namespace torvane::kit
