// Space, q and the speed keys through whole runs with fake services: what reaches the output
// while playback pauses, and what the screen shows.
#include "shell/keys.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "display/live_display.h"
#include "display/screen.h"
#include "midi/song_length.h"
#include "platform/console.h"
#include "platform/tone_generator.h"
#include "common/program_end.h"
#include "support/opl_fakes.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Press = test::ScriptedKeyboard::Press;

// A note, a minute's rest, a second note a quarter later.
const test::Bytes restSong = test::MidiBuilder{}
                                 .noteOn(0, 0, 60, 64)
                                 .noteOn(96 * 2 * 60, 0, 62, 64)
                                 .noteOn(96, 0, 64, 64)
                                 .endOfTrack()
                                 .file();

struct Played {
  test::RecordingMpuPort mpu;
  RunResult result;
  std::string screen;
  double slept = 0;
  int polls = 0;
};

struct Pausing : ::testing::Test {
  test::TestRun t;

  // One run of the song; presses are in seconds from the start of playback.
  void play(Played& run, const std::string& mode, const test::Bytes& song, std::deque<int> keys,
            const std::vector<Press>& presses) {
    t.fresh();
    t.config(mode + ",0,100\nspeech\n");
    t.dir.write("SONG.MID", song);
    t.run().services.mpu = &run.mpu;
    t.keyboard.keys = std::move(keys);
    t.keyboard.pressClock = &t.clock;
    t.keyboard.presses.clear();
    t.keyboard.waiting.clear();
    for (const Press& press : presses) t.keyboard.presses.push_back({t.clock.steady + press.at, press.key});
    const double sleptBefore = t.clock.slept;
    const int pollsBefore = t.keyboard.polls;
    run.result = t.runCommand("SONG.MID");
    run.screen = t.screen();
    run.slept = t.clock.slept - sleptBefore;
    run.polls = t.keyboard.polls - pollsBefore;
  }
};

// The All Notes Off controller on each of the 16 channels.
std::vector<std::uint8_t> allNotesOff() {
  std::vector<std::uint8_t> bytes;
  for (int c = 0; c < 16; ++c) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(0xB0 + c), 0x7B, 0x00});
  return bytes;
}

std::vector<std::uint8_t> noteOnBytes(int note) { return {0x90, static_cast<std::uint8_t>(note), 64}; }

// The stream of the run without a pause, with All Notes Off put in before the given note-on.
std::vector<std::uint8_t> withPauseBefore(std::vector<std::uint8_t> stream, int note) {
  const auto on = noteOnBytes(note);
  const auto at = std::search(stream.begin(), stream.end(), on.begin(), on.end());
  EXPECT_NE(at, stream.end());
  const auto off = allNotesOff();
  stream.insert(at, off.begin(), off.end());
  return stream;
}

TEST_F(Pausing, SpaceSilencesTheMpu401AndTheSongResumesWhereItStood) {
  Played plain;
  play(plain, "2", restSong, {}, {});
  ASSERT_EQ(plain.result.status, ExitStatus::Ok);
  EXPECT_NEAR(plain.slept, 60.5, 1e-6);

  struct Case {
    const char* what;
    std::deque<int> keys;  // one per event step's poll
    std::vector<Press> presses;
    int nextNote;         // the note-on that follows the pause
    double pausedSeconds;  // added to the song's time; a key is seen up to 0.09 s late
  };
  const Case cases[] = {
      {"in the rest", {}, {{5, ' '}, {15, ' '}}, 62, 10},
      {"at an event's poll", {' '}, {{3, ' '}}, 60, 3},
      {"twice in the rest", {}, {{5, ' '}, {6, ' '}, {30, ' '}, {50, ' '}}, 62, 21},
  };
  for (const Case& c : cases) {
    Played paused;
    play(paused, "2", restSong, c.keys, c.presses);
    EXPECT_EQ(paused.result.status, ExitStatus::Ok) << c.what;
    std::vector<std::uint8_t> expected = withPauseBefore(plain.mpu.data, c.nextNote);
    if (c.presses.size() == 4) expected = withPauseBefore(expected, c.nextNote);
    EXPECT_EQ(paused.mpu.data, expected) << c.what;
    EXPECT_NEAR(paused.slept, 60.5 + c.pausedSeconds, 0.09 * static_cast<double>(c.presses.size())) << c.what;
  }
}

TEST_F(Pausing, QEndsTheRunAsEscapeDoesWhereverItIsPressed) {
  struct Case {
    const char* what;
    std::deque<int> keys;
    std::vector<Press> presses;
  };
  const auto cases = [](int key) {
    return std::vector<Case>{
        {"at an event", {Keyboard::None, Keyboard::None, key}, {}},
        {"in the rest", {}, {{5, key}}},
        {"while paused", {}, {{5, ' '}, {9, key}}},
    };
  };
  const auto withQ = cases(Keyboard::Quit);
  const auto withEscape = cases(Keyboard::Escape);
  for (std::size_t i = 0; i < withQ.size(); ++i) {
    Played q;
    Played escape;
    play(q, "2", restSong, withQ[i].keys, withQ[i].presses);
    play(escape, "2", restSong, withEscape[i].keys, withEscape[i].presses);
    EXPECT_EQ(q.result.status, ExitStatus::Ok) << withQ[i].what;
    EXPECT_EQ(q.mpu.data, escape.mpu.data) << withQ[i].what;
    EXPECT_EQ(q.screen, "") << withQ[i].what;  // cleared, as Escape leaves it
    EXPECT_DOUBLE_EQ(q.slept, escape.slept) << withQ[i].what;
    // Ended early: long before the rest was over.
    if (!withQ[i].presses.empty()) {
      EXPECT_LT(q.slept, 9 + 1 + 0.06) << withQ[i].what;
    }
  }
}

TEST_F(Pausing, RunsThatDoNotPlayInRealTimeIgnoreSpace) {
  for (const char* mode : {"4", "5"}) {
    Played plain;
    Played spaced;
    play(plain, mode, restSong, {}, {});
    const std::string plainWave = t.dir.exists("OUT.WAV") ? t.dir.read("OUT.WAV") : "";
    play(spaced, mode, restSong, {' ', ' ', ' '}, {{0, ' '}});
    EXPECT_EQ(spaced.result.status, plain.result.status) << mode;
    EXPECT_EQ(spaced.screen, plain.screen) << mode;
    EXPECT_EQ(spaced.slept, 0) << mode;
    EXPECT_EQ(spaced.polls, plain.polls) << mode;
    EXPECT_EQ(t.dir.exists("OUT.WAV") ? t.dir.read("OUT.WAV") : "", plainWave) << mode;
  }
}

// Each live output silences itself: the FM chip's voices are keyed off, the speaker's tone cut.
TEST_F(Pausing, EachLiveOutputSilencesItself) {
  struct RecordingTones : ToneGenerator {
    std::vector<std::pair<int, float>> requests;
    void request(int hertz, float ticks) override { requests.emplace_back(hertz, ticks); }
  } tones;
  kelvoran::Run& p = t.fresh();
  p.services.tones = &tones;
  test::useOutput(p, OutputMode::PcSpeaker);
  p.device->pause();
  EXPECT_EQ(tones.requests, (std::vector<std::pair<int, float>>{{0, 0.0f}}));

  test::RecordingOplPort chip;
  kelvoran::Run& fm = t.fresh();
  fm.services.opl = &chip;
  test::useOutput(fm, OutputMode::Fm);
  fm.device->pause();
  // Key-on bit and block cleared (B0h-B8h) in both register sets: all 18 voices.
  int keyOffs = 0;
  for (const auto& [reg, value] : chip.writes) keyOffs += (reg & 0xFF) >= 0xB0 && (reg & 0xFF) <= 0xB8 && value == 0;
  EXPECT_EQ(keyOffs, 18);
}

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// Row 12 of the screen, where the key notices stand.
std::string noticeRow(const Console& console) {
  const std::string screen = screenText(console);
  std::size_t at = 0;
  for (int row = 1; row < 12 && at != std::string::npos; ++row) at = screen.find('\n', at) + 1;
  return screen.substr(at, screen.find('\n', at) - at);
}

// The speed notice stays over the history scrolls (one each step here) for two seconds by the
// run's clock from the poll that saw its key, or until the poll that sees the next key; the
// scroll after that takes it.
TEST(SpeedNotice, StaysTwoSecondsOrUntilTheNextKey) {
  struct Key {
    double at;           // pressed, in seconds from the start; seen at the next poll
    int key;
    const char* notice;  // what it shows; nullptr: no notice
  };
  struct Case {
    const char* what;
    std::vector<Key> keys;
  };
  const char* faster = " Speed 101 %     ";
  const Case cases[] = {
      {"one key", {{0, '+', faster}}},
      {"a later key", {{0.5, '=', faster}}},
      {"another key ends it", {{0, '+', faster}, {1, 'x', nullptr}}},
      {"a speed key starts it again", {{0, '+', faster}, {1, '-', " Speed 100 %     "}}},
  };
  // A note every 24 ticks, an eighth of a second: the history scrolls at each step.
  test::MidiBuilder song;
  for (int i = 0; i < 48; ++i) song.noteOn(i == 0 ? 0 : 24, 0, 60, 100);
  song.endOfTrack(24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestRun t;
    kelvoran::Run& p = t.events(song.track, OutputMode::None);
    drawPlayingScreen(p.console);
    const double start = t.clock.steady;
    t.keyboard.pressClock = &t.clock;
    for (const Key& k : c.keys) t.keyboard.presses.push_back({start + k.at, k.key});
    std::size_t seen = 0;  // the keys the polls have seen so far
    double seenAt = 0;
    int noticesSeen = 0;
    for (int step = 0; step < 48; ++step) {
      const double poll = t.clock.steady - start;
      if (seen < c.keys.size() && poll >= c.keys[seen].at) {
        ++seen;
        seenAt = poll;
      }
      ASSERT_EQ(p.step(), StepResult::Continue);
      const char* notice = seen > 0 && poll < seenAt + speedNoticeSeconds ? c.keys[seen - 1].notice : nullptr;
      const std::string row = noticeRow(p.console);
      if (notice == nullptr) {
        EXPECT_EQ(row.find("Speed"), std::string::npos) << "at " << poll << ": " << row;
      } else {
        EXPECT_NE(row.find(notice), std::string::npos) << "at " << poll << ": " << row;
        ++noticesSeen;
      }
    }
    EXPECT_GE(noticesSeen, 8);
  }
}

}  // namespace
}  // namespace kelvoran
