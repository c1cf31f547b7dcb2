#include "devices/mpu401.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "platform/midi_message_assembler.h"
#include "platform/mpu_port.h"
#include "common/program_end.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes allNotesOff() {
  Bytes bytes;
  for (int c = 0; c < 16; ++c) {
    for (int n = 0; n < 128; ++n) bytes.insert(bytes.end(), {std::uint8_t(0x80 + c), std::uint8_t(n), 0});
  }
  return bytes;
}

struct Mpu : ::testing::Test {
  test::TestRun t;
  test::RecordingMpuPort port;
  void SetUp() override {
    t.run().services.mpu = &port;
    t.config("2,0,100\nspeech\n");
  }
  RunResult play(const test::MidiBuilder& song) {
    t.dir.write("SONG.MID", song.file());
    return t.runCommand("SONG.MID");
  }
};

TEST_F(Mpu, StartUpResetsAndEntersUartMode) {
  mpuStartUp(&port);
  EXPECT_EQ(port.data, Bytes{0xFF});
  ASSERT_EQ(port.commands.size(), 256u);
  EXPECT_EQ((Bytes(port.commands.begin(), port.commands.begin() + 4)), (Bytes{0x01, 0x00, 0xFF, 0xFE}));
  EXPECT_EQ(port.commands[194], 0x3F);  // Enter UART Mode
  EXPECT_EQ(port.commands.back(), 0x02);
}

TEST_F(Mpu, PlaybackSendsNotesAndProgramsAndEndsWithAllNotesOff) {
  test::MidiBuilder song;
  song.program(0, 0, 0x18)
      .noteOn(0, 0, 0x3C, 0x40)
      .noteOn(0, 0, 0x3C, 0x41)                     // two note-ons: two complete messages
      .at(10, {0xB0, 0x07, 0x64})                     // controllers and pitch bend: nothing
      .at(0, {0xE0, 0x00, 0x40})
      .at(0, {0xD0, 0x40})
      .at(0, {0xA0, 0x3C, 0x40})
      .at(0, {0x3E, 0x50})                            // running status after them: pitch bend
      .noteOn(0, 9, 0x24, 0x00)                       // velocity 0 goes out as read
      .noteOff(96, 0, 0x3C, 0x40)
      .meta(0, 0x01, "la")
      .endOfTrack();
  EXPECT_EQ(play(song).status, ExitStatus::Ok);
  Bytes expected = {0xFF, 0xC0, 0x18, 0x90, 0x3C, 0x40, 0x90, 0x3C, 0x41,
                    0x99, 0x24, 0x00, 0x80, 0x3C, 0x40};
  const Bytes off = allNotesOff();
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(port.data, expected);
  EXPECT_EQ(port.commands.size(), 256u);
}

// With General MIDI playback every channel message goes out as read, with its status byte
// also where the file used running status, and so do the system-exclusive events; meta
// events never do.
TEST_F(Mpu, GeneralMidiPlaybackPassesEveryChannelMessageAndSysEx) {
  test::MidiBuilder song;
  song.at(0, {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7})  // GM on
      .at(0, {0xB0, 0x07, 0x64})
      .at(0, {0x0A, 0x20})  // running status: CC 10
      .at(0, {0xE3, 0x00, 0x50})
      .at(0, {0xD4, 0x40})
      .at(0, {0xA5, 0x3C, 0x41})
      .noteOn(0, 0, 0x3C, 0x40)
      .meta(0, 0x01, "la")
      .at(10, {0xF0, 0x03, 0x43, 0x12, 0x00})  // a SysEx in two packets
      .at(0, {0xF7, 0x02, 0x01, 0xF7})
      .at(0, {0xF7, 0x01, 0xF8})  // an escape: any byte, sent as it is
      .at(0, {0xBF, 0x79, 0x00})
      .noteOff(96, 0, 0x3C, 0x40)
      .endOfTrack();
  t.dir.write("SONG.MID", song.file());
  EXPECT_EQ(t.runCommand("--gm SONG.MID").status, ExitStatus::Ok);
  Bytes expected = {0xFF, 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0xB0, 0x07, 0x64, 0xB0, 0x0A, 0x20,
                    0xE3, 0x00, 0x50, 0xD4, 0x40, 0xA5, 0x3C, 0x41, 0x90, 0x3C, 0x40,
                    0xF0, 0x43, 0x12, 0x00, 0x01, 0xF7, 0xF8, 0xBF, 0x79, 0x00, 0x80, 0x3C, 0x40};
  const Bytes off = allNotesOff();
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(port.data, expected);
}

TEST_F(Mpu, EscapeSendsSystemResetThenAllNotesOffAfterThePause) {
  test::MidiBuilder song;
  for (int i = 0; i < 5; ++i) song.noteOn(0, 3, 60, 90).noteOff(48, 3, 60);
  t.keyboard.keys = {Keyboard::None, Keyboard::Escape};
  EXPECT_EQ(play(song).status, ExitStatus::Ok);
  Bytes expected = {0xFF, 0x93, 60, 90, 0xFF};
  const Bytes off = allNotesOff();
  expected.insert(expected.end(), off.begin(), off.end());
  EXPECT_EQ(port.data, expected);
  EXPECT_DOUBLE_EQ(t.clock.slept, 1.0 + 0.0);  // the pause; the first note had no wait
}

TEST(MidiMessageAssembler, CompleteMessagesFromTheByteStream) {
  MidiMessageAssembler a;
  std::vector<Bytes> messages;
  for (std::uint8_t b : Bytes{0xFF, 0x90, 0x3C, 0x40, 0xC5, 0x07, 0x3E, 0x41, 0x12, 0x80, 0xF8,
                              0x3C, 0x00, 0xF3, 0x01, 0x02,
                              0xF0, 0x7E, 0x7F, 0xF8, 0x09, 0x01, 0xF7,  // real-time inside
                              0xF0, 0x43, 0x10, 0x91, 0x3C, 0x40,  // a status ends the SysEx
                              0xF0, 0x41, 0xF7, 0xF6, 0xF4, 0x05, 0xF7, 0x06, 0xF2, 0x01, 0x02}) {
    if (a.feed(b)) messages.push_back(a.message());
  }
  const std::vector<Bytes> expected = {
      {0xFF}, {0x90, 0x3C, 0x40}, {0xC5, 0x07}, {0xC5, 0x3E},  // running status, as received
      {0xC5, 0x41}, {0xC5, 0x12}, {0xF8}, {0x80, 0x3C, 0x00},
      {0xF3, 0x01},  // no running status after a system message: the 02h is lost
      {0xF8}, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
      {0x91, 0x3C, 0x40},
      {0xF0, 0x41, 0xF7}, {0xF6},  // F4h and a lone F7h send nothing, nor their data
      {0xF2, 0x01, 0x02}};
  EXPECT_EQ(messages, expected);
}

TEST(PickMidiPort, ByAddressOrByAPartOfTheName) {
  const std::vector<std::string> names = {"Midi Through:Midi Through Port-0 14:0",
                                          "FLUID Synth (123):Synth input port (123:0) 128:0",
                                          "Other:Out 129:0"};
  EXPECT_EQ(pickMidiPort(names, "128:0"), 1);
  EXPECT_EQ(pickMidiPort(names, "29:0"), -1);
  EXPECT_EQ(pickMidiPort(names, "fluid"), 1);
  EXPECT_EQ(pickMidiPort(names, "Other"), 2);
  EXPECT_EQ(pickMidiPort(names, "nothing"), -1);
}

// The captured stream of the real program, read by an independent MIDI parser, holds the
// song's note and program messages in order.
TEST(MpuCapture, AMidiParserReadsTheSongsMessages) {
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-mido is not installed";
  }
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "2,0,100\nspeech\n");
  test::MidiBuilder song;
  song.program(0, 1, 40).noteOn(0, 1, 67, 80).noteOn(0, 9, 38, 100).noteOff(240, 1, 67, 0)
      .at(0, {0x99, 36, 90}).noteOff(240, 9, 36).noteOff(0, 9, 38).endOfTrack();
  dir.write("SONG.MID", song.file());
  test::putBank(dir);
  const std::string script = R"(
import mido, sys
def keep(ms): return [m for m in ms if m.type in ('note_on', 'note_off', 'program_change')]
parser = mido.Parser()
parser.feed(open('stream.bin', 'rb').read())
captured = keep(parser)
expected = keep(m for m in mido.MidiFile('SONG.MID') if not m.is_meta)
ok = [m.copy(time=0) for m in captured[:len(expected)]] == [m.copy(time=0) for m in expected]
all_off = captured[len(expected):]
sys.exit(0 if ok and len(all_off) == 2048 and all(m.type == 'note_off' for m in all_off) else 1)
)";
  dir.write("check.py", script);
  const std::string command = "cd '" + dir.path().string() + "' && KELVORAN_MIDI_FILE=stream.bin '" KELVORAN_BINARY
                              "' SONG.MID </dev/null >/dev/null && /usr/bin/python3 check.py";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An empty capture variable is as none, as for the other capture variables: the bytes go where
// they go without it, and no file of an empty name is tried.
TEST(MpuCapture, AnEmptyMidiFileVariableIsAsNone) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "2,0,100\nspeech\n");
  dir.write("SONG.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 100).noteOff(24, 0, 60).file());
  const test::Outcome o = test::runKelvoran(dir, "SONG.MID", "", "KELVORAN_MIDI_FILE= KELVORAN_MIDI_PORT=/dev/null");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err.find("cannot"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace kelvoran
