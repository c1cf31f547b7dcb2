// The options of the real program on real files: merged multi-track songs, lyric events and
// renders into named files side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/debian_songs.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using test::debianSongs;
using test::Outcome;
using test::runKelvoran;

// A speech tree that speaks ONE and TWO, among a few words.
const fs::path speechTree = fs::path(KELVORAN_TEST_DATA) / "speech_data" / "tree";

std::string shellQuote(const fs::path& path) { return "'" + path.string() + "'"; }

// Converts a file with kelvoran-convert into the directory.
void convert(const test::TempDir& dir, const fs::path& from, const std::string& to) {
  const std::string command = std::string("'" KELVORAN_CONVERT_BINARY "' ") + shellQuote(from) +
                              " " + shellQuote(dir.path() / to);
  ASSERT_EQ(std::system(command.c_str()), 0) << from;
}

// Under the sanitizers a render takes many times as long: there every fifth song is enough to
// watch the merge's memory use, and the normal build compares them all.
constexpr int songStride = test::sanitizedSongStride;

// pianobooster's songs are checked by tools/check_converter_on_debian_songs.sh instead: it is a
// GUI package, fetched with apt-get download, which a test run must not do.
TEST(MergeOption, DebianSongsPlayMergedAsTheirConversionsDo) {
  const std::vector<fs::path> songs = debianSongs();
  if (songs.empty()) GTEST_SKIP() << "planetblupi-music-midi and openttd-openmsx are not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  int index = 0;
  for (const fs::path& song : songs) {
    if (index++ % songStride != 0) continue;
    SCOPED_TRACE(song.string());
    fs::copy_file(song, dir.path() / "song.mid", fs::copy_options::overwrite_existing);
    convert(dir, song, "converted.mid");
    // Without --merge the refusal names the way out.
    if (index == 1) {
      const Outcome refused = runKelvoran(dir, "song.mid");
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.out, "Multy tracks, this file type is not supported. (See documentation!)\n");  // trailing blank trimmed
      EXPECT_NE(refused.err.find("kelvoran: song.mid has "), std::string::npos) << refused.err;
      EXPECT_NE(refused.err.find(" tracks; play it with: kelvoran --merge song.mid; add --merge to "), std::string::npos);
      EXPECT_FALSE(dir.exists("TEMP.WAV"));
    }
    const Outcome merged = runKelvoran(dir, "--merge -o merged.wav song.mid");
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.out, "Done! merged.wav created.\n");
    ASSERT_EQ(runKelvoran(dir, "converted.mid").status, 0);
    const std::string wave = dir.read("merged.wav");
    EXPECT_GT(wave.size(), 44u);
    EXPECT_TRUE(wave == dir.read("OUT.WAV")) << "the merged render differs from the converted one";
    // A few also through the MPU-401, captured.
    if ((index - 1) % 10 == 0) {
      ASSERT_EQ(runKelvoran(dir, "-m -M mpu -o merged.bin song.mid").status, 0);
      ASSERT_EQ(runKelvoran(dir, "--mode=2 converted.mid", "", "KELVORAN_MIDI_FILE=converted.bin").status, 0);
      const std::string bytes = dir.read("merged.bin");
      EXPECT_GT(bytes.size(), 1000u);
      EXPECT_TRUE(bytes == dir.read("converted.bin")) << "the merged MPU-401 stream differs";
    }
  }
}

// The level of a 16-bit stereo wave file's samples in decibels of full scale, read in runs so
// that a long render never sits in memory whole; nothing for a file that is not one.
std::optional<double> waveLevelDb(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string header(44, '\0');
  if (!in.read(header.data(), 44) || header.compare(0, 4, "RIFF") != 0 || header[34] != 16) return std::nullopt;
  double sum = 0;
  std::size_t count = 0;
  std::vector<std::int16_t> run(1 << 16);
  while (in) {
    in.read(reinterpret_cast<char*>(run.data()), static_cast<std::streamsize>(run.size() * 2));
    const auto got = static_cast<std::size_t>(in.gcount()) / 2;
    for (std::size_t i = 0; i < got; ++i) sum += static_cast<double>(run[i]) * run[i];
    count += got;
  }
  if (count == 0) return std::nullopt;
  return 10 * std::log10(sum / static_cast<double>(count) / (32768.0 * 32768.0) + 1e-30);
}

// The faster chip core renders every Debian song in FM, each with sound, a few songs at once;
// each batch's renders are measured and removed before the next, so that the disk holds few.
TEST(OplCoreOption, TheDosboxCoreRendersEveryDebianSong) {
  const std::vector<fs::path> songs = debianSongs();
  if (songs.empty()) GTEST_SKIP() << "planetblupi-music-midi and openttd-openmsx are not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  fs::create_directory(dir.path() / "out");
  constexpr std::size_t batch = 8;
  std::vector<fs::path> chosen;
  for (std::size_t i = 0; i < songs.size(); i += songStride) chosen.push_back(songs[i]);
  for (std::size_t first = 0; first < chosen.size(); first += batch) {
    std::string words;
    for (std::size_t i = first; i < std::min(first + batch, chosen.size()); ++i) {
      words += " " + shellQuote(chosen[i]);
    }
    const Outcome o = runKelvoran(dir, "-M fm --opl-core dosbox -m -j 4 -o out/" + words, "", "", 600);
    ASSERT_EQ(o.status, 0) << o.err;
    for (std::size_t i = first; i < std::min(first + batch, chosen.size()); ++i) {
      const fs::path render = dir.path() / "out" / (chosen[i].stem().string() + ".wav");
      const std::optional<double> level = waveLevelDb(render);
      ASSERT_TRUE(level.has_value()) << chosen[i];
      EXPECT_GT(*level, -45.0) << chosen[i];  // music, not a stray click
      EXPECT_LT(*level, -3.0) << chosen[i];   // not a core gone wild
      fs::remove(render);
    }
  }
}

// A karaoke tune as abc2midi makes it: format 1, the lyrics of its w: line as text events.
const char* const karaokeTune =
    "X:1\nT:Twinkle\nM:4/4\nL:1/4\nQ:1/4=240\nK:C\n"
    "CCGG|AAG2|FFEE|DDC2|\n"
    "w:one two one two one two one two one two one two one two one two\n";

// The file with every text event (FF 01) turned into a lyric event (FF 05); the merged
// format-0 file has a status byte on every event.
std::string textToLyricEvents(std::string file) {
  std::size_t at = 22;
  auto varLen = [&] {
    std::uint32_t value = 0;
    while (at < file.size()) {
      const auto byte = static_cast<unsigned char>(file[at++]);
      value = value << 7 | (byte & 0x7F);
      if ((byte & 0x80) == 0) break;
    }
    return value;
  };
  while (at < file.size()) {
    varLen();
    const auto status = static_cast<unsigned char>(file[at++]);
    if (status == 0xFF) {
      if (file[at] == 0x01) file[at] = 0x05;
      ++at;
      at += varLen();
    } else if (status == 0xF0 || status == 0xF7) {
      at += varLen();
    } else {
      at += (status >> 4) == 0xC || (status >> 4) == 0xD ? 1 : 2;
    }
  }
  return file;
}

TEST(LyricOptions, AKaraokeTuneFromAbc2midiIsShownAndSpokenAlsoFromLyricEvents) {
  if (std::system("command -v abc2midi >/dev/null") != 0) GTEST_SKIP() << "abcmidi is not installed";
  test::TempDir dir;
  dir.write("tune.abc", std::string(karaokeTune));
  const std::string make = "cd " + shellQuote(dir.path()) + " && abc2midi tune.abc -o tune.mid >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  convert(dir, dir.path() / "tune.mid", "merged.mid");
  dir.write("lyrics.mid", textToLyricEvents(dir.read("merged.mid")));
  ASSERT_NE(dir.read("lyrics.mid"), dir.read("merged.mid"));
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  ASSERT_EQ(runKelvoran(dir, "-m -o silent.wav tune.mid 1").status, 0);
  dir.write("KELVORAN.CFG", "4,1,100\n" + speechTree.string() + "\n");

  // Speech changes the render, and the last syllable is the last text spoken.
  const Outcome spoken = runKelvoran(dir, "-m -o text.wav tune.mid 1");
  ASSERT_EQ(spoken.status, 0) << spoken.err;
  EXPECT_EQ(test::withoutProgress(spoken.err), "");
  EXPECT_TRUE(dir.read("text.wav") != dir.read("silent.wav")) << "nothing was spoken";
  EXPECT_FALSE(dir.exists("Text.TMP"));  // with -o the scratch files go

  // The same lyrics as lyric events are the lyrics only with --lyric-events, and then sound
  // exactly as the text events did.
  ASSERT_EQ(runKelvoran(dir, "--lyric-events -o lyric.wav lyrics.mid 1").status, 0);
  EXPECT_TRUE(dir.read("lyric.wav") == dir.read("text.wav"));
  ASSERT_EQ(runKelvoran(dir, "-o unread.wav lyrics.mid 1").status, 0);
  EXPECT_TRUE(dir.read("unread.wav") == dir.read("silent.wav"));
}

// Twelve renders into one directory at once, wave-file renders with speech and FM renders:
// each is the file its render alone makes, and nothing else is left there.
TEST(OutputOption, TwelveRendersSideBySideInOneDirectory) {
  test::TempDir alone;
  test::TempDir shared;
  for (const test::TempDir* dir : {&alone, &shared}) {
    dir->write("KELVORAN.CFG", "4,1,100\n" + speechTree.string() + "\n");
    test::putBank(*dir);
    fs::create_directory(dir->path() / "out");
  }
  std::string names;
  for (int i = 0; i < 12; ++i) {
    test::MidiBuilder song;
    for (int n = 0; n < 6; ++n) {
      song.text(0, n % 2 == 0 ? "\\one" : "two").noteOn(0, 0, 60 + i + n, 100).noteOff(48, 0, 60 + i + n);
    }
    const std::string name = "song" + std::to_string(i);
    const test::Bytes file = song.endOfTrack().file();
    for (const test::TempDir* dir : {&alone, &shared}) dir->write(name + ".mid", file);
    const std::string mode = i % 3 == 2 ? "-M fm " : "";
    const std::string arguments = mode + "-o out/" + name + ".wav " + name + ".mid 1";
    ASSERT_EQ(runKelvoran(alone, arguments).status, 0) << arguments;
    names += arguments + "\n";
  }
  shared.write("renders.txt", names);
  const std::string command = "cd " + shellQuote(shared.path()) +
                              " && HOME=. XDG_CONFIG_HOME=./.config xargs -P 12 -L 1 '" KELVORAN_BINARY
                              "' <renders.txt >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(shared.path() / "out")) {
    left.insert(entry.path().filename().string());
  }
  std::set<std::string> expected;
  for (int i = 0; i < 12; ++i) expected.insert("song" + std::to_string(i) + ".wav");
  EXPECT_EQ(left, expected);
  for (const std::string& name : expected) {
    EXPECT_TRUE(shared.read("out/" + name) == alone.read("out/" + name)) << name;
    EXPECT_GT(alone.read("out/" + name).size(), 44u) << name;
  }
  EXPECT_FALSE(shared.exists("OUT.WAV"));
  EXPECT_FALSE(shared.exists("TEMP.WAV"));
  EXPECT_FALSE(shared.exists("Text.TMP"));
  EXPECT_FALSE(shared.exists("tts.wav"));
}

// A render that cannot happen leaves nothing beside the output it named, in every mode.
TEST(OutputOption, AFailedRenderLeavesNothingBehind) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  fs::create_directory(dir.path() / "out");
  dir.write("BROKEN.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 64).text(0, std::string(40000, 'x')).file());
  for (const char* arguments : {"-o out/a.wav NOSUCH.MID", "-M fm -o out/a.wav NOSUCH.MID",
                                "-M mpu -o out/a.bin BROKEN.MID", "-o out/a.wav BROKEN.MID"}) {
    const Outcome o = runKelvoran(dir, arguments);
    EXPECT_EQ(o.status, 1) << arguments;
    EXPECT_TRUE(fs::is_empty(dir.path() / "out")) << arguments;
  }
  EXPECT_FALSE(dir.exists("TEMP.WAV"));
}

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// Every render into a named file ends with the closing line of wave mode, naming the file in
// the bytes it was given; standard error says nothing else.
TEST(OutputOption, EveryModeEndsWithTheClosingLineInTheNamesOwnBytes) {
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  dir.write("song.mid", test::MidiBuilder{}.program(0, 0, 0).noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack().file());
  const std::string names[] = {"plain.wav", "\xc3\xbc \xe2\x80\x93 x.wav"};
  for (const char* mode : {"wave", "fm", "mpu", "speaker"}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(mode) + " " + name);
      const Outcome o = runKelvoran(dir, std::string("-M ") + mode + " -o '" + name + "' song.mid");
      EXPECT_EQ(o.status, 0) << o.err;
      EXPECT_EQ(o.out, "Done! " + name + " created.\n");
      EXPECT_EQ(test::withoutProgress(o.err), "");
      EXPECT_GT(dir.read(name).size(), 0u);
      fs::remove(dir.path() / name);
    }
  }
}

}  // namespace
}  // namespace kelvoran
