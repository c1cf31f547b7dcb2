// A listening run on fake services: messages at scripted times of the fake clock, keys from
// the scripted keyboard, the MPU-401's bytes recorded. What reaches the device, and the ends.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/program_end.h"
#include "support/midi_builder.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Listening : ::testing::Test {
  test::TestRun t;
  test::RecordingMpuPort port;
  test::ScriptedLiveInput* input = nullptr;

  void SetUp() override {
    t.run().services.mpu = &port;
    t.config("2,0,100\nspeech\n");
    auto scripted = std::make_unique<test::ScriptedLiveInput>(t.clock);
    input = scripted.get();
    t.liveInputs.input = std::move(scripted);
  }
  void at(double seconds, Bytes bytes) { input->messages.push_back({std::move(bytes), seconds}); }
  // The port's bytes after the interface's start-up byte.
  Bytes sent() const { return Bytes(port.data.begin() + 1, port.data.end()); }
};

// CC 123, all notes off, on every channel: what muting and the end of the input send.
Bytes allChannelsNotesOff() {
  Bytes bytes;
  for (int c = 0; c < 16; ++c) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(0xB0 + c), 123, 0});
  return bytes;
}

TEST_F(Listening, NotesNeverStartedAndNotesWhileMutedAreNotPassedOn) {
  at(0.5, {0x90, 60, 100});
  at(0.6, {0x80, 61, 0});  // never started
  at(1.0, {0x90, 62, 100});  // muted
  at(1.1, {0x80, 62, 0});    // so never started either
  at(1.5, {0x90, 64, 100});
  at(1.6, {0x90, 64, 0});
  t.keyboard.pressClock = &t.clock;
  const double opened = t.clock.steady;
  t.keyboard.presses = {{opened + 0.8, Keyboard::Space}, {opened + 1.2, Keyboard::Space}};
  const RunResult result = t.runCommand("--listen 20:0");
  EXPECT_EQ(result.status, ExitStatus::Ok) << result.diagnostic;
  ASSERT_TRUE(t.liveInputs.opened);
  EXPECT_EQ(t.liveInputs.opened->kind, ListenSource::Kind::Sequencer);
  Bytes expected = {0x90, 60, 100};
  const Bytes off = allChannelsNotesOff();
  expected.insert(expected.end(), off.begin(), off.end());  // muting silences what sounds
  expected.insert(expected.end(), {0x90, 64, 100, 0x90, 64, 0});
  expected.insert(expected.end(), off.begin(), off.end());  // the end of the input too
  EXPECT_EQ(sent(), expected);
  // The messages were taken at their times: the run lasted as long as the script.
  EXPECT_GE(t.clock.steady - opened, 1.6);
}

TEST_F(Listening, AnInputThatVanishesEndsAsAFailureWithItsReason) {
  at(0.1, {0x90, 60, 100});
  input->problemText = "/dev/snd/midiC1D0 cannot be read any more: No such device";
  const RunResult result = t.runCommand("--listen /dev/snd/midiC1D0");
  EXPECT_EQ(result.status, ExitStatus::Failed);
  EXPECT_EQ(result.diagnostic, "/dev/snd/midiC1D0 cannot be read any more: No such device");
  EXPECT_EQ(t.liveInputs.opened->kind, ListenSource::Kind::Raw);
  // What sounded was keyed off before the end.
  const Bytes off = allChannelsNotesOff();
  const Bytes bytes = sent();
  ASSERT_GE(bytes.size(), off.size());
  EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(off.size()), bytes.end()), off);
}

TEST_F(Listening, EscapeEndsAnEndlessInputWithTheInterfacesReset) {
  input->endless = true;
  at(0.2, {0x91, 50, 90});
  t.keyboard.escapeClock = &t.clock;
  t.keyboard.escapeAt = t.clock.steady + 3;
  t.keyboard.timedEscapeWaiting = true;
  const RunResult result = t.runCommand("--listen");
  EXPECT_EQ(result.status, ExitStatus::Ok) << result.diagnostic;
  EXPECT_EQ(t.liveInputs.opened->kind, ListenSource::Kind::SequencerPort);
  const Bytes bytes = sent();
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0x91, 50, 90, 0xFF}));  // then every note off
}

TEST_F(Listening, TheStatusRowNamesTheSourceTheTimeSinceTheFirstMessageAndWhatWasLost) {
  input->endless = true;
  input->lost = 3;
  at(0.5, {0xC0, 40});
  t.view.keepText = true;
  t.keyboard.escapeClock = &t.clock;
  t.keyboard.escapeAt = t.clock.steady + 2.7;  // 2.2 s after the first message
  t.keyboard.timedEscapeWaiting = true;
  EXPECT_EQ(t.runCommand("--listen").status, ExitStatus::Ok);
  EXPECT_NE(t.view.shown.find("listening on test:0  0:02  3 lost"), std::string::npos) << t.view.shown;
  EXPECT_NE(t.view.shown.find("Violin"), std::string::npos);
}

// Live messages take the file's path: the same messages, as a live input's and as a song's
// events, reach the MPU-401 as the same bytes (the interface's start-up before them and each
// end's notes-off after them aside).
TEST_F(Listening, LiveMessagesReachTheDeviceAsTheSameSongsEventsDo) {
  const std::vector<Bytes> messages = {{0xC1, 40},       {0x91, 62, 90},     {0xB1, 7, 50},
                                       {0xE1, 0, 0x50}, {0x81, 62, 0},      {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}};
  test::MidiBuilder song;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    at(0.25 * static_cast<double>(i + 1), messages[i]);
    if (messages[i][0] == 0xF0) {
      song.at(48, {0xF0, 5, 0x7E, 0x7F, 0x09, 0x01, 0xF7});
    } else {
      song.raw({48});
      for (const std::uint8_t byte : messages[i]) song.raw({byte});
    }
  }
  song.endOfTrack();
  ASSERT_EQ(t.runCommand("--listen").status, ExitStatus::Ok);
  const Bytes live = sent();

  t.fresh().services.mpu = &port;
  port.data.clear();
  t.dir.write("SONG.MID", song.file());
  ASSERT_EQ(t.runCommand("--gm SONG.MID").status, ExitStatus::Ok);
  const Bytes file = sent();

  Bytes expected;
  for (const Bytes& m : messages) expected.insert(expected.end(), m.begin(), m.end());
  ASSERT_GE(live.size(), expected.size());
  ASSERT_GE(file.size(), expected.size());
  EXPECT_EQ(Bytes(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

}  // namespace
}  // namespace kelvoran
