#include "devices/pc_speaker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <utility>
#include <vector>

#include "devices/audio_stream.h"
#include "devices/pc_speaker_device.h"
#include "devices/synthesised_speaker.h"
#include "midi/channel_state.h"
#include "platform/console.h"
#include "platform/screen_view.h"
#include "platform/tone_generator.h"
#include "platform/wave_audio_file.h"
#include "support/midi_builder.h"
#include "support/opl_fakes.h"
#include "support/test_run.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

using Request = std::pair<int, float>;

// The device on a recording tone generator; the whole-program cases run with the same tones.
struct Speaker : ::testing::Test {
  test::TestRun t;
  test::RecordingTones tones;
  kelvoran::Run& p = t.run();
  ChannelState channels;
  PcSpeakerDevice device{p.pacing(), *p.services.audio, &tones, channels};
  void SetUp() override { p.services.tones = &tones; }
};

TEST_F(Speaker, MelodicNotesBeepAtTheirFoldedPitch) {
  const std::pair<int, int> cases[] = {{26, 37}, {69, 440}, {72, 523}, {96, 523},
                                       {127, 784}, {83, 988}};
  for (const auto& [note, hertz] : cases) {
    tones.requests.clear();
    p.timing.waitCompensation = 0;
    device.noteOn(0, note, 100);
    EXPECT_EQ(tones.requests, (std::vector<Request>{{hertz, 0.4f}})) << note;
    EXPECT_EQ(p.timing.waitCompensation, 0.0222222228f) << note;
  }
}

TEST_F(Speaker, NotesUpTo36HertzAreSilent) {
  // The notes are taken all the same, so that their channel's level is kept.
  for (int note : {0, 12, 25}) EXPECT_TRUE(device.noteOn(0, note, 100));
  for (int note : {0, 25}) EXPECT_TRUE(device.noteOn(9, note, 100));
  EXPECT_TRUE(tones.requests.empty());
  EXPECT_EQ(p.timing.waitCompensation, 0);
}

TEST_F(Speaker, EveryDrumNoteIsTheSameClickAndLeavesTheCompensation) {
  p.timing.waitCompensation = 0.125f;
  for (int note : {26, 36, 60, 127}) device.noteOn(9, note, 100);
  EXPECT_EQ(tones.requests, (std::vector<Request>(4, {2000, 0.2f})));
  EXPECT_EQ(p.timing.waitCompensation, 0.125f);
}

TEST_F(Speaker, TheToneInProgressIsCutAtSevenAndFourteenNotes) {
  for (int count : {6, 7, 8, 14, 15}) {
    tones.requests.clear();
    channels = ChannelState{};
    for (int i = 0; i < count; ++i) channels.countNoteOn();
    device.noteOn(2, 69, 100);
    const bool cut = count == 7 || count == 14;
    EXPECT_EQ(tones.requests.size(), cut ? 2u : 1u) << count;
    if (cut) {
      EXPECT_EQ(tones.requests.front(), (Request{0, 0.0f})) << count;
    }
  }
}

TEST_F(Speaker, AChordReadWithoutDelayIsThreeTonesAndOneCompensation) {
  test::MidiBuilder chord;
  chord.noteOn(0, 0, 60, 90).noteOn(0, 0, 64, 90).noteOn(0, 0, 67, 90);
  t.config("3,0,100\nspeech\n");
  t.dir.write("C.MID", chord.file());
  EXPECT_EQ(t.runCommand("C.MID").status, 0);
  EXPECT_EQ(tones.requests, (std::vector<Request>{{262, 0.4f}, {330, 0.4f}, {392, 0.4f}}));
  EXPECT_EQ(p.timing.waitCompensation, 0.0222222228f);
}

// The synthesised speaker's queue: each request first plays the tone before it to its end
// through the stream, in audio time; a duration of 0 cuts the tone at once.
TEST(SynthesisedSpeaker, ARequestWaitsForTheToneBeforeItInAudioTime) {
  test::RecordingAudioOutput audio;
  test::FakeClock clock;
  AudioStream stream(audio);
  ASSERT_TRUE(stream.open("PC-speaker playback"));
  SynthesisedSpeaker speaker(stream, clock);
  speaker.request(440, 0.4f);  // 0.4 / 18.2 s = 969 frames
  EXPECT_TRUE(audio.plays.empty());
  std::vector<std::int16_t> frames(2 * 100);
  speaker.render(frames.data(), 100);
  speaker.request(880, 0.4f);
  EXPECT_EQ(audio.plays, (std::vector<std::int64_t>{869}));  // the rest of the first tone
  EXPECT_NE(audio.lastBlock.back(), 0);                      // which still sounds to its end
  speaker.request(0, 0);
  speaker.request(660, 0.2f);
  EXPECT_EQ(audio.plays.size(), 1u);  // the cut tone left nothing to wait for
  speaker.render(frames.data(), 100);
  EXPECT_NE(frames[0], 0);
  EXPECT_EQ(clock.slept, 0.0);
}

TEST(SynthesisedSpeaker, WithoutAnAudioOutputTheWaitIsKeptOnTheClock) {
  test::RecordingAudioOutput audio;
  audio.available = false;
  test::FakeClock clock;
  AudioStream stream(audio);
  EXPECT_FALSE(stream.open("PC-speaker playback"));
  SynthesisedSpeaker speaker(stream, clock);
  for (int i = 0; i < 3; ++i) speaker.request(440, 0.4f);
  EXPECT_NEAR(clock.slept, 2 * 0.4 / 18.2, 1e-9);
}

// A beep rendered into a WAV file through the whole program sounds at the note's pitch.
TEST(SpeakerSound, ABeepSoundsAtTheNotesPitch) {
  test::TestRun t;
  kelvoran::Run& p = t.run();
  WaveAudioFile wav(t.dir.path() / "beep.wav");
  p.services.audio = &wav;
  p.services.tones = nullptr;  // the device synthesises its tones
  t.config("3,0,100\nspeech\n");
  t.dir.write("B.MID", test::MidiBuilder{}.noteOn(0, 0, 69, 100).noteOff(96, 0, 69).file());
  EXPECT_EQ(t.runCommand("B.MID").status, 0);
  ASSERT_EQ(wav.close(), "");
  const test::StereoWave w = test::readStereoWave(t.dir.read("beep.wav"));
  ASSERT_TRUE(w.valid) << w.problem;
  const std::size_t toneFrames = 969;  // 0.4 ticks
  EXPECT_NEAR(test::risingCrossingFrequency(w.left, 10, toneFrames - 10, 44100), 440.0, 8.0);
  EXPECT_GT(test::rms(w.left, 0, toneFrames), 0.1);
  EXPECT_EQ(test::rms(w.left, toneFrames + 1, w.left.size()), 0.0);  // the beep ends by itself
  // The half-second delta after it, less the 1/45 s the tone has already taken (to the
  // precision of the fake clock's coarse delay calibration).
  EXPECT_NEAR(static_cast<double>(w.left.size()), (0.5 - 1.0 / 45) * 44100, 0.01 * 44100);
}

// A sound device that plays in real time: the frames it is given pass on the fake clock as they
// play, the speaker's tones among them.
struct ClockedAudioOutput : AudioOutput {
  explicit ClockedAudioOutput(test::FakeClock& c) : clock(c) {}
  test::FakeClock& clock;
  std::vector<std::int16_t> block;
  bool open() override { return true; }
  bool isOpen() const override { return true; }
  void play(AudioSource& source, std::int64_t frames) override {
    for (; frames > 0; frames -= 4096) {
      const int n = static_cast<int>(std::min<std::int64_t>(frames, 4096));
      block.resize(2 * static_cast<std::size_t>(n));
      source.render(block.data(), n);
      clock.sleepUntil(clock.steady + static_cast<double>(n) / sampleRate);
    }
  }
  std::string close() override { return {}; }
};

// The position and length on the status row ("m:ss / m:ss") each time they change, with the
// fake clock's time then.
struct PositionView : ScreenView {
  struct Seen {
    double at;
    int position, length;
  };
  explicit PositionView(test::FakeClock& c) : clock(c) {}
  test::FakeClock& clock;
  std::vector<Seen> seen;
  void show(const Console& console) override { showNow(console); }
  void showNow(const Console& console) override {
    static const std::regex shown(R"( (\d+):(\d\d) / (\d+):(\d\d))");
    const std::string text = screenText(console);
    std::smatch m;
    if (!std::regex_search(text, m, shown)) return;
    const int position = std::stoi(m[1]) * 60 + std::stoi(m[2]);
    const int length = std::stoi(m[3]) * 60 + std::stoi(m[4]);
    if (seen.empty() || seen.back().position != position) seen.push_back({clock.steady, position, length});
  }
  void finish(const Console&) override {}
};

// A chord's tones play one after another, so the speaker plays longer than the song's time:
// the position shown is the speaker's own, second by second as the tones play.
TEST(SpeakerPosition, TheTimeShownIsTheTimeTheTonesTakeToPlay) {
  test::TestRun t;
  kelvoran::Run& p = t.run();
  ClockedAudioOutput audio(t.clock);
  PositionView view(t.clock);
  p.services.audio = &audio;
  p.services.tones = nullptr;  // the device synthesises its tones
  p.services.view = &view;
  t.config("3,0,100\nspeech\n");
  // 40 chords of 8 notes a quarter of a second apart (division 96 at 120 bpm): 10 s of song.
  test::MidiBuilder song;
  for (int chord = 0; chord < 40; ++chord) {
    for (int k = 0; k < 8; ++k) song.noteOn(0, 0, 48 + 3 * k + chord % 5, 90);
    for (int k = 0; k < 8; ++k) song.noteOff(k == 0 ? 48 : 0, 0, 48 + 3 * k + chord % 5);
  }
  t.dir.write("C.MID", song.file());
  ASSERT_EQ(t.runCommand("C.MID").status, 0);

  ASSERT_FALSE(view.seen.empty());
  ASSERT_EQ(view.seen.front().position, 0);
  const double start = view.seen.front().at;
  const double played = t.clock.steady - start;
  EXPECT_GT(played, 13.0);  // the song's own time is 10 s
  for (const PositionView::Seen& s : view.seen) {
    // Whole seconds, rounded down, as they are reached.
    EXPECT_NEAR(s.position, s.at - start, 1.0) << "shown at " << s.at - start;
  }
  EXPECT_EQ(view.seen.back().position, static_cast<int>(played));
  EXPECT_NEAR(view.seen.back().length, played, 0.01 * played + 1);
}

}  // namespace
}  // namespace kelvoran
