// Events from a source other than a file: a scripted list played through the real dispatcher,
// display and FM device, against the same song read from a file.
#include "midi/event_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/fm_bank.h"
#include "play/event_step.h"
#include "support/midi_builder.h"
#include "support/opl_fakes.h"
#include "support/scripted_events.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::MidiBuilder;
using test::TimedEvent;

// A lyric, two instruments, overlapping notes, a tempo change and the end of the track.
MidiBuilder song() {
  MidiBuilder b;
  b.program(0, 0, 19).program(0, 1, 33).text(0, "Twinkle").noteOn(0, 0, 60, 100);
  b.noteOn(48, 1, 64, 90).tempo(0, 400000).text(24, "little").noteOff(72, 0, 60);
  return b.noteOff(0, 1, 64).endOfTrack();
}

// The same events as the source hands them over, decoded.
std::vector<TimedEvent> scriptedSong() {
  return {
      {0, ChannelMessage{0xC, 0, 19, 0}},  {0, ChannelMessage{0xC, 1, 33, 0}},
      {0, MetaEvent{0x01, "Twinkle"}},     {0, ChannelMessage{0x9, 0, 60, 100}},
      {48, ChannelMessage{0x9, 1, 64, 90}}, {0, TempoEvent{400000}},
      {24, MetaEvent{0x01, "little"}},      {72, ChannelMessage{0x8, 0, 60, 64}},
      {0, ChannelMessage{0x8, 1, 64, 64}},  {0, EndOfTrackEvent{}},
  };
}

struct Played {
  test::OplWrites writes;
  std::vector<std::string> screens;  // after each step (the end of the track clears it)
  double slept;
};

bool anyScreenShows(const Played& played, const std::string& text) {
  for (const std::string& screen : played.screens) {
    if (screen.find(text) != std::string::npos) return true;
  }
  return false;
}

// Plays the run's source to its end in FM mode, the chip recorded, as the main loop does.
Played playInFm(test::TestRun& t, Run& p, test::RecordingOplPort& chip) {
  p.fmBank = loadFmBank(p.messages, p.notices, test::builtBankFile());
  p.device->initialise();
  const double start = t.clock.slept;
  Played played;
  for (StepResult step = StepResult::Continue; step == StepResult::Continue;) {
    step = p.step();
    played.screens.push_back(t.screen());
  }
  EXPECT_EQ(played.screens.size(), 11u);  // ten events, then the step that finds the end
  played.writes = chip.writes;
  played.slept = t.clock.slept - start;
  return played;
}

// A fresh FM run on the recorded chip, its song read from the file of these events, or else
// scripted.
Run& fmRun(test::TestRun& t, test::RecordingOplPort& chip, const test::Bytes& events = {}) {
  t.fresh().services.opl = &chip;
  return t.events(events, OutputMode::Fm, 96);
}

TEST(EventSources, AScriptedSongPlaysThroughTheDispatcherDisplayAndFmDeviceAsItsFileDoes) {
  const MidiBuilder file = song();
  test::TestRun t;
  test::RecordingOplPort fileChip;
  kelvoran::Run& fromFile = fmRun(t, fileChip, file.track);
  fromFile.midi.lengthSeconds = 1.3;
  const Played expected = playInFm(t, fromFile, fileChip);

  test::RecordingOplPort scriptedChip;
  kelvoran::Run& scripted = fmRun(t, scriptedChip);
  scripted.source = std::make_unique<test::ScriptedEvents>(scriptedSong(), 1.3);
  const Played got = playInFm(t, scripted, scriptedChip);

  EXPECT_TRUE(got.writes == expected.writes);
  EXPECT_EQ(got.screens, expected.screens);
  EXPECT_DOUBLE_EQ(got.slept, expected.slept);
  // What was played: both notes keyed on (B0h with bit 5), the lyrics shown, the time waited
  // (a quarter at 120 bpm, then 96 ticks at 150 bpm).
  int keyOns = 0;
  for (const auto& [reg, value] : got.writes) keyOns += (reg & 0xF0) == 0xB0 && (value & 0x20) != 0;
  EXPECT_EQ(keyOns, 2);
  EXPECT_TRUE(anyScreenShows(got, "Twinkle"));
  EXPECT_TRUE(anyScreenShows(got, "little"));
  EXPECT_NEAR(got.slept, 0.25 + 0.4, 1e-5);
}

// A source without a song (a live input) has no length: the position shows the time alone,
// and nothing asks for the share read or the length.
TEST(EventSources, ASourceWithoutASongShowsOnlyTheTimePlayed) {
  test::TestRun t;
  kelvoran::Run& p = t.fresh();
  test::useOutput(p, OutputMode::None);
  p.timing.division = 96;
  p.timing.tempoBpm = 120;
  p.source = std::make_unique<test::ScriptedEvents>(
      std::vector<TimedEvent>{{0, ChannelMessage{0x9, 0, 60, 100}},
                              {240, ChannelMessage{0x8, 0, 60, 0}},
                              {0, EndOfTrackEvent{}}});
  ASSERT_EQ(p.step(), StepResult::Continue);
  ASSERT_EQ(p.step(), StepResult::Continue);  // 240 ticks: a second and a quarter
  // The status row ends with the time: no " / " and no length after it.
  EXPECT_NE(t.screen().find(" 0:01\n"), std::string::npos) << t.screen();
}

}  // namespace
}  // namespace kelvoran
