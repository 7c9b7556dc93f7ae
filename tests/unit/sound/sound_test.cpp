// Music, effects and voices as the engine plays them: which file each number
// opens, what is recorded with the game, and what comes out of the device.
#include "sound/sound.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <fstream>

#include "core/errors.h"
#include "form/form1.h"
#include "project.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/kit_fixture.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::WaveFile16;
using testing::WriteFileBytes;

// Makes interleaved stereo samples, two per frame, each (i * 53 + seed * 997) % 20000 - 10000, so
// seed 1 begins -9003, -8950. For the small non-negative seeds used here the values stay within
// -10000..9999, and different seeds let a test tell which file is sounding. The pattern repeats
// after 20000 samples, that is 10000 frames.
std::vector<int16_t> Ramp(size_t frames, int seed) {
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<int16_t>((static_cast<int>(i) * 53 + seed * 997) % 20000 - 10000);
  }
  return s;
}

// Offsets are in frames and doubled to reach samples. There is no bounds check: fromFrame + frames
// must not exceed the frames in s.
std::vector<int16_t> Slice(const std::vector<int16_t>& s, size_t fromFrame, size_t frames) {
  return {s.begin() + static_cast<std::ptrdiff_t>(fromFrame * 2),
          s.begin() + static_cast<std::ptrdiff_t>((fromFrame + frames) * 2)};
}

// Ten stereo frames are twenty samples, the size Pull(10) returns.
const std::vector<int16_t> kSilence10(20, 0);

// Fixture for a game built from a project in dir/p into dir/g. The order is Build, then Launch,
// then the volumes, and Start does all three. A test that must change the files or the host
// between building and launching calls the first two itself.
class SoundGame : public testing::EngineTest {
 protected:
  // The default initializer of game has already run when this body does, although the member is
  // declared last.
  SoundGame() { programDir = game; }

  // A game whose message 1 has the voice "ab12"; sound files are added to
  // the game directory by the test.
  void Build(const std::string& messages = "@1 voice=ab12\nこえ\n") {
    const fs::path project = dir / "p";
    testing::WriteMinimalProject(project);
    std::ofstream(project / "scripts" / "0001.tvs") << "msg 1\nhalt\n";
    std::ofstream(project / "messages.txt") << messages;
    const auto errors = kit::BuildGame(project, game);
    // The message is streamed only on failure, so errors[0] is not touched when the list is empty.
    // A failed ASSERT leaves only this function, which is why callers wrap Build in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
  }
  void Start() {
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Full volume everywhere, so that what comes out is what went in.
    SystemStateRecord& sys = form->Records().SystemState;
    sys.BgmVolume = sys.SeVolume = sys.VoiceVolume = 10;
  }
  // The name is relative to the game folder and may carry a subfolder, as in "Sound/M05.wav". The
  // file is 16-bit stereo at 44100 Hz, so at full volume the samples come back from Pull
  // unchanged.
  void Put(const std::string& name, const std::vector<int16_t>& stereo) {
    WriteFileBytes(game / name, WaveFile16(stereo, 2, 44100));
  }
  Sound& S() { return testing::Probe(*form).Sound(); }
  // Playback moves on only when a test pulls. The result holds two samples per frame.
  std::vector<int16_t> Pull(size_t frames) { return host.PullAudio(frames); }

  const fs::path game = dir / "g";
};

TEST_F(SoundGame, StartUpSelectsTheStopFileAndPlaysNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(S().HasDevice());
  EXPECT_EQ(S().BgmStream().FileName().filename(), "M00.wav");
  EXPECT_EQ(form->Records().GameState.BgmOn, 0);
  EXPECT_EQ(form->Records().GameState.BgmNo, 0);
  EXPECT_TRUE(host.SoundTimer);
  EXPECT_EQ(Pull(10), kSilence10);
}

TEST_F(SoundGame, EachMusicNumberOpensItsFileAndAMissingOneLeavesTheMusicOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  for (const char* name : {"Sound/M05.wav", "Sound/M09.wav", "Sound/M10.wav", "Sound/M123.wav",
                           "Sound/M0-5.wav", "Sound/M0-12.wav"}) {
    Put(name, Ramp(100, 1));
  }
  // A reference, so it shows the record as it stands after each call below.
  const GameStateRecord& g = form->Records().GameState;
  // Every number below 10 gets a "0" in front, a negative one too.
  const struct {
    int no;
    const char* file;
  } cases[] = {{9, "M09.wav"},   {10, "M10.wav"},    {5, "M05.wav"},
               {-5, "M0-5.wav"}, {-12, "M0-12.wav"}, {123, "M123.wav"}};
  for (const auto& c : cases) {
    // The second argument is recorded as the loop flag. The third asks for a restart when the
    // number is already playing, which cannot arise here since each number differs from the last.
    S().PlayBGM(c.no, 1, 0);
    EXPECT_EQ(S().BgmStream().FileName().filename(), c.file) << c.no;
    EXPECT_TRUE(S().BgmStream().IsPlaying()) << c.no;
    EXPECT_EQ(g.BgmNo, c.no);
    EXPECT_EQ(g.BgmLoop, 1);
    EXPECT_EQ(g.BgmOn, 1);
  }
  // No M07: the music of 123 plays on, the record names 7.
  S().PlayBGM(7, 0, 1);
  EXPECT_EQ(S().BgmStream().FileName().filename(), "M123.wav");
  EXPECT_TRUE(S().BgmStream().IsPlaying());
  EXPECT_EQ(g.BgmNo, 7);
  EXPECT_EQ(g.BgmLoop, 0);
  EXPECT_EQ(g.BgmOn, 1);
}

TEST_F(SoundGame, TheSameMusicPlaysOnUnlessRestartedAndOutlastsAStall) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Four seconds, longer than all that is pulled before the restart, so the loop never wraps.
  const std::vector<int16_t> music = Ramp(4 * 44100, 2);
  Put("Sound/M05.wav", music);
  S().PlayBGM(5, 1, 0);
  // Two seconds of sound with no sound timer beat: the ring holds ten.
  EXPECT_EQ(Pull(2 * 44100), Slice(music, 0, 2 * 44100));
  S().PlayBGM(5, 1, 0);
  // Frame 88200 lies 8200 frames into the ramp's 10000-frame period, so music that had wrongly
  // started over would give other samples.
  EXPECT_EQ(Pull(10), Slice(music, 2 * 44100, 10));
  S().PlayBGM(5, 1, 1);
  EXPECT_EQ(Pull(10), Slice(music, 0, 10));

  // The default slider position 7 is -7.5 dB.
  form->Records().SystemState.BgmVolume = 7;
  S().PlayBGM(5, 1, 1);
  // Volumes are in hundredths of a decibel.
  EXPECT_EQ(S().BgmStream().GetVolume(), -750);
  const std::vector<int16_t> quiet = Pull(100);
  for (size_t i = 0; i < quiet.size(); ++i) {
    // -7.5 dB is a factor of 10^(-7.5 / 20) = 10^-0.375, about 0.4217, so the first sample, -8006,
    // comes out near -3376. The tolerance allows for rounding to a whole sample.
    ASSERT_NEAR(quiet[i], music[i] * std::pow(10.0, -0.375), 0.51) << i;
  }
}

TEST_F(SoundGame, MusicZeroStopsWithOrWithoutTheStopFile) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Put("Sound/M05.wav", Ramp(1000, 3));
  S().PlayBGM(5, 1, 0);
  S().PlayBGM(0, 0, 0);
  EXPECT_FALSE(S().BgmStream().IsPlaying());
  EXPECT_EQ(form->Records().GameState.BgmNo, 0);
  EXPECT_EQ(form->Records().GameState.BgmOn, 0);
  EXPECT_EQ(Pull(10), kSilence10);

  fs::remove(game / "Sound" / "M00.wav");
  // Music must be playing again, or the stop without M00.wav would have nothing to stop.
  S().PlayBGM(5, 1, 0);
  S().PlayBGM(0, 0, 0);
  EXPECT_FALSE(S().BgmStream().IsPlaying());
  // Unlike any other missing number, which leaves the old file playing, a missing stop file closes
  // the stream.
  EXPECT_TRUE(S().BgmStream().FileName().empty());
  EXPECT_EQ(form->Records().GameState.BgmOn, 0);
  EXPECT_EQ(Pull(10), kSilence10);
}

TEST_F(SoundGame, EffectsPlayTheirFilesAndAreRecordedWithTheGame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<int16_t> b03 = Ramp(300, 4), s07 = Ramp(200, 5);
  Put("Sound/B03.wav", b03);
  Put("Sound/S07.wav", s07);
  const GameStateRecord& g = form->Records().GameState;

  // Effect 0 on channel 2 is the channel's own file, here looped.
  S().PlaySE(2, 0, 1);
  // GameVar 33 and 34 take the number and mode of channel 2 just as passed, and 31 and 32 those of
  // channel 1. The Se fields of the game record differ: after a one-shot they read 0, and only a
  // looped effect shows its number there.
  EXPECT_EQ(form->Records().GameVar(33), 0);
  EXPECT_EQ(form->Records().GameVar(34), 1);
  EXPECT_EQ(g.Se2No, 0);
  EXPECT_EQ(g.Se2Loop, 1);
  const std::vector<int16_t> looped = Pull(700);
  // 700 frames over a 300-frame file are two full passes and 100 frames of a third.
  for (size_t i = 0; i < looped.size(); ++i) ASSERT_EQ(looped[i], b03[i % b03.size()]) << i;
  EXPECT_TRUE(S().Se2Buffer().IsPlaying());
  S().PlaySE(2, 0, 0);
  EXPECT_EQ(g.Se2Loop, 0);

  // Mode 2 is once.
  S().PlaySE(1, 7, 2);
  EXPECT_EQ(form->Records().GameVar(31), 7);
  EXPECT_EQ(form->Records().GameVar(32), 2);
  EXPECT_EQ(g.Se1No, 0);
  EXPECT_EQ(g.Se1Loop, 0);
  // Channel 2 is still sounding B03 and would be mixed into the samples compared next.
  S().Se2Buffer().Stop();
  EXPECT_EQ(Pull(200), s07);
  // The pull took exactly the file's 200 frames, so a one-shot is over.
  EXPECT_FALSE(S().Se1Buffer().IsPlaying());
  S().PlaySE(1, 7, 1);
  EXPECT_EQ(g.Se1No, 7);
  EXPECT_EQ(g.Se1Loop, 1);

  // A negative effect number is named as any number below 10.
  Put("Sound/S0-3.wav", s07);
  S().PlaySE(1, -3, 2);
  // The samples equal those of S07, so this check is what shows the file was found: a missing one
  // would have left the channel stopped.
  EXPECT_TRUE(S().Se1Buffer().IsPlaying());
  EXPECT_EQ(Pull(200), s07);

  // A missing effect leaves its channel stopped; a third channel does nothing.
  S().PlaySE(1, 9, 1);
  EXPECT_FALSE(S().Se1Buffer().IsPlaying());
  EXPECT_EQ(form->Records().GameVar(31), 9);
  S().PlaySE(3, 7, 1);
  EXPECT_EQ(form->Records().GameVar(31), 9);
  EXPECT_EQ(form->Records().GameVar(33), 0);
}

TEST_F(SoundGame, AVoiceIsLookedForInItsThreeFoldersInOrder) {
  ASSERT_NO_FATAL_FAILURE(Build());
  const fs::path medium = dir / "medium";
  WriteFileBytes(medium / "Start", {});
  // One line in the format of /proc/mounts: device, folder, file system type, options.
  host.Mounts = "/dev/sr0 " + medium.string() + " iso9660 ro 0 0\n";
  ASSERT_NO_FATAL_FAILURE(Launch());
  const fs::path places[] = {game / "VOICE" / "ab12.wav", game / "VOICE0" / "ab12.wav",
                             medium / "VOICE" / "ab12.wav"};
  // Seeds 10, 11 and 12 mark which folder a voice was read from.
  for (int i = 0; i < 3; ++i) WriteFileBytes(places[i], WaveFile16(Ramp(50, 10 + i), 2, 44100));
  // All three files exist at first. Each pass plays the one that ranks highest and then removes
  // it, so the next pass has to fall through to the following folder.
  for (int i = 0; i < 3; ++i) {
    S().PlayVOICE(1);
    EXPECT_EQ(S().GetVoiceFileName(1), "ab12.wav");
    EXPECT_EQ(S().LastError(), "");
    // With either key held PlayVOICE would refuse to start, and the failure would look like a
    // missing file.
    EXPECT_EQ(
        testing::Probe(*form).InputState().CtrlKey + testing::Probe(*form).InputState().ReturnKey,
        0);
    EXPECT_TRUE(S().VoiceBuffer().IsPlaying());
    EXPECT_EQ(Pull(50), Ramp(50, 10 + i)) << places[i];
    fs::remove(places[i]);
  }
  S().PlayVOICE(1);
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());
}

TEST_F(SoundGame, VoiceNamesComeFromTheTableAndMayNotLeaveTheVoiceFolders) {
  ASSERT_NO_FATAL_FAILURE(Build());
  std::vector<uint8_t> table;
  // Eight bytes a record, zeros written out.
  const char records[] =
      "abcdefgh"
      "\0\0\0\0\0\0\0\0"
      "../x\0\0\0\0"
      "a/b\0\0\0\0\0"
      "a\\b\0\0\0\0\0"
      "v\0zzzzzz";
  // The array ends with the literal's own terminator, which is not part of the table: 49 - 1 = 48
  // bytes, six records.
  table.assign(records, records + sizeof records - 1);
  WriteFileBytes(game / "VFN.dat", table);
  // This is where "../x" would lead from a voice folder, so record 3 would be heard if its name
  // were let through.
  WriteFileBytes(game / "x.wav", WaveFile16(Ramp(50, 1), 2, 44100));
  ASSERT_NO_FATAL_FAILURE(Launch());
  const struct {
    int no;
    const char* file;
  } cases[] = {{1, "abcdefgh.wav"}, {2, "NoData.wav"}, {3, ""},          {4, ""}, {5, ""},
               {6, "v.wav"},        {7, "NoData.wav"}, {0, "NoData.wav"}};
  // Number n is the record at byte (n - 1) * 8. A full record needs no closing zero, and a shorter
  // name ends at its first zero, so record 6 gives "v". An empty record, 0 and 7, which is past
  // the end, give NoData.wav. A name with a slash or backslash gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(S().GetVoiceFileName(c.no), c.file) << c.no;
  S().PlayVOICE(3);
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());

  // No table at all: no voice, no error.
  fs::remove(game / "VFN.dat");
  // Number 1 had a name a moment ago, so the table is not kept from the earlier calls.
  EXPECT_EQ(S().GetVoiceFileName(1), "NoData.wav");
}

TEST_F(SoundGame, AVoiceStartsOnlyWithoutCtrlOrReturnAndPlaysEvenWhenSilent) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::vector<int16_t> voice = Ramp(100, 6);
  Put("VOICE/ab12.wav", voice);
  InputState& input = testing::Probe(*form).InputState();
  input.CtrlKey = 1;
  S().PlayVOICE(1);
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());
  input.CtrlKey = 0;
  input.ReturnKey = 1;
  S().PlayVOICE(1);
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());
  input.ReturnKey = 0;
  S().PlayVOICE(1);
  EXPECT_TRUE(S().VoiceBuffer().IsPlaying());
  S().PlayVOICE(0);  // only stops
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());

  form->Records().SystemState.VoiceVolume = 0;
  S().PlayVOICE(1);
  EXPECT_TRUE(S().VoiceBuffer().IsPlaying());
  EXPECT_EQ(S().VoiceBuffer().GetVolume(), -10000);
  // The silent voice still uses up its 100 frames and ends, which the automatic page advance
  // relies on.
  EXPECT_EQ(Pull(100), std::vector<int16_t>(200, 0));
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());
}

TEST_F(SoundGame, AutoTimerHoldsAtZeroWhileTheVoicePlays) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Put("VOICE/ab12.wav", Ramp(17640, 7));  // 400 ms
  S().PlayVOICE(1);
  RunState& run = form->RunState();
  // Starts above zero to show that a beat during a voice resets the count rather than just pausing
  // it.
  run.AutoTimer = 700;
  // Three beats of 100 ms stay below the voice's 400 ms, so its length cannot be what ends the
  // hold.
  for (int beat = 0; beat < 3; ++beat) {
    form->SoundTimerTimer();
    EXPECT_EQ(run.AutoTimer, 0);
  }
  // Played out before its length has passed in beats: the count starts.
  Pull(17640);
  form->SoundTimerTimer();
  EXPECT_EQ(run.AutoTimer, 100);
}

TEST_F(SoundGame, ADeviceThatTakesNoFramesHoldsAutoAdvanceOnlyForTheVoicesLength) {
  // The device is open but never pulls: the voice never ends there.
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(S().HasDevice());
  Put("VOICE/ab12.wav", Ramp(44100, 8));  // one second
  S().PlayVOICE(1);
  RunState& run = form->RunState();
  // One second is ten beats. The first nine keep the count at zero, and the tenth lets it start
  // although the buffer still reports playing.
  for (int beat = 1; beat < 10; ++beat) {
    form->SoundTimerTimer();
    EXPECT_EQ(run.AutoTimer, 0) << "beat " << beat;
  }
  form->SoundTimerTimer();
  EXPECT_EQ(run.AutoTimer, 100);
  EXPECT_TRUE(S().VoiceBuffer().IsPlaying());
}

TEST_F(SoundGame, WithoutASoundCardTheVoiceStillEndsInTime) {
  // Has to be set before Start, which launches the engine and opens the device.
  host.RefuseAudio = true;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_FALSE(S().HasDevice());
  Put("VOICE/ab12.wav", Ramp(44100, 8));  // one second
  S().PlayVOICE(1);
  RunState& run = form->RunState();
  // Without a device the host's clock, in milliseconds, ends the voice. Only two beats are given,
  // so counting beats could not reach the full second.
  host.Now += 900;
  form->SoundTimerTimer();
  EXPECT_EQ(run.AutoTimer, 0);
  host.Now += 100;
  form->SoundTimerTimer();
  EXPECT_EQ(run.AutoTimer, 100);
}

TEST_F(SoundGame, TheSoundTimerRestsWhileTheMusicChanges) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Put("Sound/M05.wav", Ramp(100, 9));
  // Each queued event notes whether the timer runs at the moment it is handled. Two entries right
  // after PlayBGM show that both were handled inside the call, with the timer off.
  std::vector<bool> seen;
  for (int i = 0; i < 2; ++i)
    host.PendingEvents.push_back([&] { seen.push_back(host.SoundTimer); });
  S().PlayBGM(5, 1, 0);
  EXPECT_EQ(seen, (std::vector<bool>{false, false}));
  EXPECT_TRUE(host.SoundTimer);
}

TEST_F(SoundGame, TheReturnToTheTitleStopsEverything) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Put("Sound/M05.wav", Ramp(1000, 1));
  Put("Sound/S01.wav", Ramp(1000, 2));
  Put("VOICE/ab12.wav", Ramp(1000, 3));
  S().PlayBGM(5, 1, 0);
  S().PlaySE(1, 1, 1);
  S().PlaySE(2, 1, 1);
  S().PlayVOICE(1);
  S().StopAll();
  // The list names the base type so that the addresses of the stream and the buffers can share it.
  for (MixerChannel* c : std::initializer_list<MixerChannel*>{
           &S().BgmStream(), &S().Se1Buffer(), &S().Se2Buffer(), &S().VoiceBuffer()}) {
    EXPECT_FALSE(c->IsPlaying());
  }
  EXPECT_EQ(form->Records().GameState.BgmOn, 0);
  EXPECT_EQ(Pull(10), kSilence10);
}

// The music instruction of a script reaches the stream with its operands.
TEST_F(SoundGame, AScriptStartsItsMusic) {
  const fs::path project = dir / "p";
  testing::WriteMinimalProject(project);
  std::ofstream(project / "scripts" / "0001.tvs") << "bgm 2 1 0\nse1 3 1\nhalt\n";
  std::ofstream(project / "messages.txt") << "";
  ASSERT_TRUE(kit::BuildGame(project, game).empty());
  Put("Sound/M02.wav", Ramp(500, 4));
  Put("Sound/S03.wav", Ramp(10, 0));
  ASSERT_NO_FATAL_FAILURE(Launch());
  // Set after Launch but before the first tick, so the script's instructions start their sounds at
  // full volume.
  form->Records().SystemState.BgmVolume = form->Records().SystemState.SeVolume = 10;
  ASSERT_GT(TickUntil(state::kHalt), 0);
  EXPECT_TRUE(S().BgmStream().IsPlaying());
  EXPECT_TRUE(S().Se1Buffer().IsPlaying());
  // The looped effect would be mixed into the music. Nothing has been pulled yet, so the music is
  // still at its first frame.
  S().Se1Buffer().Stop();
  EXPECT_EQ(Pull(500), Ramp(500, 4));
  EXPECT_EQ(form->Records().GameVar(31), 3);
}

TEST_F(SoundGame, ASoundFileThatDoesNotReadIsSkippedWithOneLineNamingIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> lines;
  // The sink holds a reference to the local lines, so it is taken out again before the test ends.
  SetLogSink([&](const std::string& line) { lines.push_back(line); });
  // Opening a pipe that has no writer normally blocks, so the engine must notice the file type
  // instead of waiting on it.
  ASSERT_EQ(::mkfifo((game / "Sound" / "S05.wav").c_str(), 0644), 0);
  testing::WriteText(game / "Sound" / "S06.wav", "not a wave");
  fs::create_directories(game / "Sound" / "M04.wav");
  fs::create_directories(game / "VOICE");
  WriteFileBytes(game / "VOICE" / "ab12.wav", {});
  for (int round = 0; round < 2; ++round) {
    S().PlaySE(1, 5, 0);
    S().PlaySE(2, 6, 0);
    S().PlaySE(1, 7, 0);  // no such file: nothing to say
    S().PlayBGM(4, 1, 0);
    S().PlayVOICE(1);
  }
  SetLogSink({});
  const std::string sound = (game / "Sound").string();
  // Once each, however often the script asks: the first time says it all.
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "sound file skipped: " + sound +
                    "/S05.wav: I/O エラー (22): a named pipe, not a regular file",
                "sound file skipped: " + sound + "/S06.wav: not a wave file",
                "sound file skipped: " + sound +
                    "/M04.wav: I/O エラー (21): a folder, not a regular file",
                "sound file skipped: " + (game / "VOICE").string() + "/ab12.wav: not a wave file",
            }));
  EXPECT_FALSE(S().Se1Buffer().IsPlaying());
  EXPECT_FALSE(S().VoiceBuffer().IsPlaying());
  // A bad sound file reaches the log only and raises no error at the host.
  EXPECT_TRUE(host.Errors.empty());
}

}  // namespace
}  // namespace torvane
