// Malformed MIDI files and settings, each run through the real program, with the outcome the
// program defines for it. The same table runs in the sanitizer build, where a read or write
// out of bounds fails it too.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>
#include <optional>

#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

using test::Bytes;
using test::MidiBuilder;

// Expected screen texts, kept letter for letter with their line ends, because output is compared
// with them character by character.
constexpr const char* fatalScreen = "FILE NOT FOUND or FATAL ERROR\n";
constexpr const char* invalidScreen = "Not a valid MIDI file. (See documentation!)\n";
constexpr const char* multiScreen =
    "Multy tracks, this file type is not supported. (See documentation!)\n";

// A row that leaves `sent` empty has only its status and screen checked; a row that fills it is
// checked against the stream too, even when the program is expected to fail.
struct Row {
  std::string what;
  Bytes file;
  int status;
  std::string screen;
  Bytes sent = {};  // bytes that must appear, in order, in the MIDI stream sent
};

// Only a length below the file's size cuts it; a larger one would make resize lengthen the file
// instead.
Bytes headerCut(std::size_t length) {
  Bytes file = MidiBuilder{}.noteOn(0, 0, 60, 64).file();
  file.resize(length);
  return file;
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything. The builder
// comes back by value, so a row can change header fields first and then chain notes onto the
// result.
MidiBuilder with(void (*change)(MidiBuilder&)) {
  MidiBuilder b;
  change(b);
  return b;
}

std::vector<Row> table() {
  std::vector<Row> rows;
  rows.push_back({"empty file", {}, 1, invalidScreen});
  // The header chunk fills bytes 0-13 and the track's tag and length bytes 14-21, so none of these
  // cuts leaves an event. At 13 the division of 96 keeps only its high byte, 0, and so still
  // counts as 0.
  for (std::size_t cut = 1; cut < 22; ++cut) {
    // Up to the division the header check fails (a division read past the end is 0); after
    // it, the reads run past the end and playback simply ends.
    rows.push_back({"header cut at " + std::to_string(cut), headerCut(cut), cut < 14 ? 1 : 0,
                    cut < 14 ? invalidScreen : ""});
  }
  Bytes wrongTrackTag = MidiBuilder{}.noteOn(0, 0, 60, 64).file();
  wrongTrackTag[14] = 'X';
  rows.push_back({"track tag not MTrk", wrongTrackTag, 0, "", {0x90, 60, 64}});
  Bytes lowerTag = MidiBuilder{}.file();
  lowerTag[0] = 'm';
  rows.push_back({"header tag in lower case", lowerTag, 1, invalidScreen});
  rows.push_back({"format 1", with([](MidiBuilder& b) { b.formatLow = 1; }).file(), 1, multiScreen});
  rows.push_back({"format 2", with([](MidiBuilder& b) { b.formatLow = 2; }).file(), 1, multiScreen});
  // Only the high byte of the format is set here, and the song must play as format 0 does, unlike
  // the two rows above with 1 or 2 in the low byte.
  rows.push_back({"format 01 00", with([](MidiBuilder& b) { b.formatHigh = 1; }).noteOn(0, 0, 60, 64).file(),
                  0, "", {0x90, 60, 64}});
  // Four bytes beyond the usual six move the track from byte 14 to byte 18; the note in it must
  // still be sent.
  rows.push_back({"header length 10",
                  with([](MidiBuilder& b) {
                    b.headerLength = 10;
                    b.headerExtra = {1, 2, 3, 4};
                  }).noteOn(0, 0, 61, 64).file(),
                  0, "", {0x90, 61, 64}});
  rows.push_back({"division 0", with([](MidiBuilder& b) { b.division = 0; }).file(), 1, invalidScreen});
  rows.push_back({"division with bit 15", with([](MidiBuilder& b) { b.division = 0xE728; }).noteOn(5, 0, 62, 64).file(),
                  0, "", {0x90, 62, 64}});
  // The declared length has to be followed, not the usual three: a third byte would swallow the
  // note's delta time, 0x90 would then start a delta time, and the note would be lost.
  rows.push_back({"tempo of length 2", MidiBuilder{}.raw({0, 0xFF, 0x51, 2, 7, 0xA1}).noteOn(0, 0, 63, 64).file(),
                  0, "", {0x90, 63, 64}});
  rows.push_back({"tempo of length 5", MidiBuilder{}.raw({0, 0xFF, 0x51, 5, 7, 0xA1, 0x20, 0, 0}).noteOn(9, 0, 63, 64).file(),
                  0, "", {0x90, 63, 64}});
  rows.push_back({"tempo of 0 microseconds", MidiBuilder{}.tempo(0, 0).noteOn(9, 0, 63, 64).file(),
                  0, "", {0x90, 63, 64}});
  // Thousands of years of rest: waited for nothing when the bytes go to a file, but its beat
  // number no longer fits the beat display.
  rows.push_back({"huge delta time", MidiBuilder{}.raw({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 64}).file(),
                  1, fatalScreen});
  // 96 ticks a beat at two beats a second is 192 ticks a second, so 230,400 ticks last 1,200 s.
  // The two notes must still be adjacent in the stream.
  rows.push_back({"a rest of twenty minutes", MidiBuilder{}.noteOn(0, 0, 60, 64).noteOn(96 * 2 * 60 * 20, 0, 62, 64).file(),
                  0, "", {0x90, 60, 64, 0x90, 62, 64}});
  rows.push_back({"text past the end", MidiBuilder{}.noteOn(0, 0, 60, 64).raw({0, 0xFF, 0x01, 0x7F, 'a', 'b'}).file(),
                  0, "", {0x90, 60, 64}});
  MidiBuilder longText;
  longText.noteOn(0, 0, 60, 64).text(0, std::string(40000, 'x'));
  rows.push_back({"40,000-byte text", longText.file(), 1, fatalScreen, {0x90, 60, 64}});
  // A standard offset has five data bytes. Reading five regardless of the declared 0 would eat the
  // note that follows.
  rows.push_back({"SMPTE offset without data", MidiBuilder{}.raw({0, 0xFF, 0x54, 0}).noteOn(0, 0, 60, 64).file(),
                  0, "", {0x90, 60, 64}});
  rows.push_back({"SMPTE offset with one byte", MidiBuilder{}.raw({0, 0xFF, 0x54, 1, 0x60}).noteOn(0, 0, 60, 64).file(),
                  0, "", {0x90, 60, 64}});
  // Data bytes with the top bit set must pass through as data and not be taken for status bytes:
  // the expected stream is the events as written, without their delta times.
  rows.push_back({"note and program numbers 128-255",
                  MidiBuilder{}.at(0, {0xC3, 0xF0}).at(0, {0x93, 0xC8, 0xFF}).at(1, {0x83, 0xC8, 0x90}).file(),
                  0, "", {0xC3, 0xF0, 0x93, 0xC8, 0xFF, 0x83, 0xC8, 0x90}});
  // The file leaves out the second 0x92, but the stream must carry it.
  rows.push_back({"running status after a note", MidiBuilder{}.noteOn(0, 2, 60, 64).raw({0, 62, 65}).file(),
                  0, "", {0x92, 60, 64, 0x92, 62, 65}});
  // With no running status the data bytes are passed over one by one and the rest of the
  // stream is misread, as the format leaves no other reading.
  rows.push_back({"running status with none set", MidiBuilder{}.raw({0, 60, 64}).noteOn(0, 0, 61, 64).file(),
                  0, ""});
  // The length bytes 0x8F 0x7F mean 15 * 128 + 127 = 2047, while a single data byte follows.
  rows.push_back({"system exclusive past the end", MidiBuilder{}.noteOn(0, 0, 60, 64).raw({0, 0xF0, 0x8F, 0x7F, 1}).file(),
                  0, "", {0x90, 60, 64}});
  MidiBuilder system;
  // Each status stands alone, with no data bytes, and the note after them all must still be
  // reached. F7 is left out because in a MIDI file a length follows it.
  for (int s = 0xF1; s <= 0xFE; ++s) {
    if (s != 0xF7) system.at(0, {s});
  }
  rows.push_back({"status bytes F1-FE", system.noteOn(0, 0, 60, 64).file(), 0, "", {0x90, 60, 64}});
  MidiBuilder noOffs;
  // Velocities run from 1 to 127, since a note-on with velocity 0 would count as a note-off. The
  // last note, 599, is channel 7, note 87, velocity 92, a combination no earlier note has.
  for (int i = 0; i < 600; ++i) noOffs.noteOn(1, i % 16, i % 128, 1 + i % 127);
  rows.push_back({"600 notes without note-offs", noOffs.file(), 0, "", {0x97, 599 % 128, 1 + 599 % 127}});
  MidiBuilder flood;
  // Each note-off matches the note begun 360 steps earlier: 360 is a multiple of 90 and leaves 8
  // when divided by 16. So the first 360 match nothing, and from then on 360 notes are held at
  // once, all at time 0.
  for (int i = 0; i < 4000; ++i) flood.noteOn(0, i % 16, 20 + i % 90, 100).noteOff(0, (i + 8) % 16, 20 + i % 90);
  rows.push_back({"note flood on all 16 channels", flood.file(), 0, ""});
  return rows;
}

// The wanted bytes must be adjacent, not merely in order. The cast is needed where char is signed:
// 0x90 would otherwise compare as -112 and never match.
bool containsInOrder(const std::string& stream, const Bytes& wanted) {
  return std::search(stream.begin(), stream.end(), wanted.begin(), wanted.end(),
                     [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; }) !=
         stream.end();
}

// Each run spends a second or two calibrating its delay loop, so the rows run side by side.
template <class Item, class Work>
void inParallel(const std::vector<Item>& items, Work work) {
  std::vector<std::future<void>> running;
  // hardware_concurrency may return 0 when the count is unknown, so at least two run at once.
  const std::size_t width = std::max(2u, std::thread::hardware_concurrency());
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Waits for the oldest run, not the first to finish: with a width of 4, the fifth item starts
    // once the first is done, even if the second ended sooner.
    if (running.size() == width) {
      running.front().get();
      running.erase(running.begin());
    }
    // The item is passed by reference, so it must outlive its run; it does, as this function does
    // not return while a run is going.
    running.push_back(std::async(std::launch::async, work, std::cref(items[i])));
  }
  // Besides waiting, get passes on an exception thrown in a run.
  for (auto& r : running) r.get();
}

TEST(MalformedInput, MidiFiles) {
  std::mutex report;
  inParallel(table(), [&](const Row& row) {
    // Runs overlap and use the same file names, so each needs its own folder.
    test::TempDir dir;
    dir.write("KELVORAN.CFG", "2,0,100\nspeech\n");
    dir.write("SONG.MID", row.file);
    const test::Outcome o = runKelvoran(dir, "SONG.MID", "", "KELVORAN_MIDI_FILE=stream.bin");
    const std::string stream = dir.read("stream.bin");
    // Taken only after the program has finished, so the runs stay parallel and just the checks
    // take turns.
    const std::lock_guard<std::mutex> lock(report);
    EXPECT_EQ(o.status, row.status) << row.what << "\n" << o.err;
    EXPECT_EQ(o.out, row.screen) << row.what;
    if (!row.sent.empty()) {
      EXPECT_TRUE(containsInOrder(stream, row.sent)) << row.what;
    }
  });
}

TEST(MalformedInput, Settings) {
  struct Case {
    const char* what;
    std::optional<std::string> config;
    const char* blaster;
    const char* arguments;
    int status;
  };
  // The binary junk is given its size, 7, because it holds a zero byte that would otherwise end
  // the string early.
  const Case cases[] = {
      {"no configuration", std::nullopt, "", "SONG.MID", 1},
      {"three lines only", "2\n0\n100\n", "", "SONG.MID", 1},
      {"a word for a number", "two,0,100\nx\n", "", "SONG.MID", 1},
      {"mode too large", "70000,0,100\nx\n", "", "SONG.MID", 1},
      {"binary junk", std::string("\x01\xff\x00\x80,\n\n", 7), "", "SONG.MID", 1},
      {"odd BLASTER", "2,0,100\nx\n", "BLASTER='AZZZ PFFFF A'", "SONG.MID", 0},
      {"speech channel too large", "2,0,100\nx\n", "", "SONG.MID 99999", 1},
      {"speech channel not a number", "2,0,100\nx\n", "", "SONG.MID four", 0},
  };
  std::mutex report;
  inParallel(std::vector<Case>(std::begin(cases), std::end(cases)), [&](const Case& c) {
    test::TempDir dir;
    if (c.config) dir.write("KELVORAN.CFG", *c.config);
    dir.write("SONG.MID", MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
    // The BLASTER text is a whole assignment placed before the other one, with quotes to hold its
    // blanks together; empty, it adds nothing.
    const test::Outcome o = test::runLoneKelvoran(dir, c.arguments, std::string(c.blaster) + " KELVORAN_MIDI_FILE=s.bin");
    const std::lock_guard<std::mutex> lock(report);
    EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.err;
    EXPECT_EQ(o.out, c.status == 1 ? fatalScreen : "") << c.what;
    // Works both ways: a refused run must say something on standard error beyond progress, and an
    // accepted one must not.
    EXPECT_EQ(test::withoutProgress(o.err).empty(), c.status == 0) << c.what << "\n" << o.err;
  });
}

TEST(MalformedInput, Banks) {
  const std::string bank = [] {
    test::TempDir dir;
    test::putBank(dir);
    return dir.read("INSTDATA.FMI");
  }();
  std::string wrongSignature = bank;
  wrongSignature[3] = 'i';
  std::string version11 = bank;
  version11[15] = 1;
  struct Case {
    const char* what;
    std::optional<std::string> bank;  // none: a directory in its place
    int status;
    const char* screen;
  };
  const Case cases[] = {
      {"wrong signature", wrongSignature, 1, "Invalid FMT instrument file!\n"},
      {"version 1.1", version11, 1, "Not version 1.0 instrument file!\n"},
      {"header only", bank.substr(0, 37), 0, ""},  // every record reads as zeros
      {"cut inside the records", bank.substr(0, 700), 0, ""},
      {"a directory", std::nullopt, 1, fatalScreen},
  };
  std::mutex report;
  inParallel(std::vector<Case>(std::begin(cases), std::end(cases)), [&](const Case& c) {
    test::TempDir dir;
    dir.write("KELVORAN.CFG", "2,0,100\nspeech\n");
    if (c.bank) {
      dir.write("INSTDATA.FMI", *c.bank);
    } else {
      // The name exists but cannot be read as a file, which is a different case from having no
      // bank at all.
      std::filesystem::create_directory(dir.path() / "INSTDATA.FMI");
    }
    dir.write("SONG.MID", MidiBuilder{}.program(0, 0, 5).noteOn(0, 0, 60, 64).endOfTrack().file());
    const test::Outcome o = runKelvoran(dir, "SONG.MID", "", "KELVORAN_MIDI_FILE=s.bin");
    const std::lock_guard<std::mutex> lock(report);
    EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.err;
    // A refusal stays below the loading screen; its message is the last line.
    const std::string screen = c.screen;
    // Compares only the end of the output: with 100 characters and a 29-character message, from 71
    // on. The min keeps the start from wrapping below zero when the output is shorter. An empty
    // `screen` matches any output.
    EXPECT_EQ(o.out.substr(o.out.size() - std::min(o.out.size(), screen.size())), screen) << c.what << "\n" << o.out;
    if (c.status == 0) {
      EXPECT_TRUE(containsInOrder(dir.read("s.bin"), {0x90, 60, 64})) << c.what;
    }
  });
}

}  // namespace
}  // namespace kelvoran
