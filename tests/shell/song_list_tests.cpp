// Many songs in one run: which words are songs, what a folder stands for, how the list goes on
// past a failure and what its summary says; and, with the real program, renders of a list
// that are byte for byte those of each song alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "shell/song_batch.h"
#include "shell/song_list.h"
#include "support/debian_songs.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

TEST(SongList, EveryWordIsASongButAChannelAfterOneSong) {
  test::TempDir dir;
  dir.write("A.MID", "");
  dir.write("4", "");  // a song that happens to be called 4
  std::filesystem::create_directory(dir.path() / "X");
  struct Case {
    Words words;
    Words songs;
    std::optional<std::string> channel;
  };
  const Case cases[] = {
      {{"A.MID", "4"}, {"A.MID", "4"}, std::nullopt},  // 4 names a file
      {{"DEMO.MID", "5"}, {"DEMO.MID"}, "5"},          // as the command line always read
      {{"DEMO.MID", "X.mid"}, {"DEMO.MID", "X.mid"}, std::nullopt},  // a mistyped song stays one
      {{"DEMO.MID", "b.KAR"}, {"DEMO.MID", "b.KAR"}, std::nullopt},
      {{"DEMO.MID", "c.Midi"}, {"DEMO.MID", "c.Midi"}, std::nullopt},
      {{"A.MID", "abc"}, {"A.MID"}, "abc"},
      {{"A.MID", "B.MID", "3"}, {"A.MID", "B.MID", "3"}, std::nullopt},
      {{"A.MID"}, {"A.MID"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const SongList list = listSongs(c.words, dir.path(), false);
    EXPECT_EQ(list.songs, c.songs) << c.words[0] << " " << c.words.back();
    EXPECT_EQ(list.channelWord, c.channel) << c.words[0] << " " << c.words.back();
  }
}

TEST(SongList, AFolderGivesItsMidiFilesInNameOrderAndItsSubfoldersWithRecursive) {
  test::TempDir dir;
  for (const char* name : {"f/b.mid", "f/A.KAR", "f/c.Midi", "f/notes.txt", "f/d.mid.bak",
                           "f/sub/e.mid", "f/sub/deeper/a.mid"}) {
    dir.write(name, "");
  }
  const SongList flat = listSongs({"f", "2"}, dir.path(), false);
  EXPECT_EQ(flat.songs, (Words{"f/A.KAR", "f/b.mid", "f/c.Midi"}));
  EXPECT_EQ(flat.channelWord, "2");
  EXPECT_EQ(flat.folders, (Words{"f"}));
  EXPECT_EQ(listSongs({"f"}, dir.path(), true).songs,
            (Words{"f/A.KAR", "f/b.mid", "f/c.Midi", "f/sub/deeper/a.mid", "f/sub/e.mid"}));
  EXPECT_EQ(renderName("f/sub/e.mid", ".wav"), "e.wav");
  EXPECT_EQ(renderName("my song.kar", ".raw"), "my song.raw");
}

// Plays or renders nothing: says what each song would have done.
struct ScriptedRunner : SongRunner {
  std::map<std::string, SongOutcome> outcomes;  // by song; any other song plays
  std::vector<SongJob> jobs;
  SongOutcome run(const SongJob& job) override {
    jobs.push_back(job);
    const auto found = outcomes.find(job.song);
    return found == outcomes.end() ? SongOutcome{} : found->second;
  }
  void progress(int, int) override {}
  void notice(const std::string&) override {}
};

const auto inOrder = [](std::vector<std::string>&) {};

TEST(SongBatch, AFailedSongIsSummedUpAndTheListGoesOn) {
  ScriptedRunner runner;
  runner.outcomes["a.mid"] = {ExitStatus::Failed, "not a valid MIDI file", false, false};
  runner.outcomes["b.mid"] = {ExitStatus::Failed, "cannot open: Permission denied", false, false};
  Options options;
  const SongList list{{"a.mid", "ok.mid", "b.mid", "n.mid"}, "4", {}};
  runner.outcomes["ok.mid"] = {ExitStatus::Ok, "", true, false};  // "n" goes on
  const ListResult result = runSongList(options, list, OutputMode::None, 1, runner, inOrder);
  EXPECT_EQ(result.status, ExitStatus::Failed);
  EXPECT_EQ(result.summary,
            "kelvoran: 2 of 4 songs played; failed: a.mid (not a valid MIDI file), b.mid (cannot "
            "open: Permission denied)");
  ASSERT_EQ(runner.jobs.size(), 4u);
  EXPECT_EQ(runner.jobs[2].words, (Arguments{"b.mid", "4"}));
  EXPECT_EQ(runner.jobs[2].place.number, 3);
  EXPECT_EQ(runner.jobs[2].place.count, 4);
  EXPECT_FALSE(runner.jobs[2].options.output);

  ScriptedRunner fine;
  EXPECT_EQ(runSongList(options, {{"x.mid", "y.mid"}, std::nullopt, {}}, OutputMode::None, 1,
                        fine, inOrder)
                .summary,
            "kelvoran: 2 of 2 songs played");
}

TEST(SongBatch, EscapeOrASignalEndsTheListAndLoopRepeatsItUntilThen) {
  Options loop;
  loop.loop = true;
  ScriptedRunner runner;
  int runs = 0;
  struct Counting : ScriptedRunner {
    int* runs;
    SongOutcome run(const SongJob& job) override {
      ScriptedRunner::run(job);
      return ++*runs == 5 ? SongOutcome{ExitStatus::Ok, "", false, true} : SongOutcome{};
    }
  } counting;
  counting.runs = &runs;
  const ListResult looped = runSongList(loop, {{"a.mid", "b.mid"}, std::nullopt, {}},
                                        OutputMode::None, 1, counting, inOrder);
  EXPECT_EQ(runs, 5);  // a, b, a, b, a: q in the fifth
  EXPECT_EQ(looped.status, ExitStatus::Ok);
  EXPECT_EQ(looped.summary, "kelvoran: 5 of 5 songs played; stopped");

  // A list where nothing plays is not looped for ever.
  ScriptedRunner failing;
  failing.outcomes["a.mid"] = {ExitStatus::Failed, "gone", false, false};
  EXPECT_EQ(
      runSongList(loop, {{"a.mid"}, std::nullopt, {}}, OutputMode::None, 1, failing, inOrder)
          .status,
      ExitStatus::Failed);
  EXPECT_EQ(failing.jobs.size(), 1u);

  ScriptedRunner signalled;
  signalled.outcomes["b.mid"] = {ExitStatus::Signalled + 15, "", false, false};
  const ListResult stopped =
      runSongList(Options{}, {{"a.mid", "b.mid", "c.mid"}, std::nullopt, {}}, OutputMode::None,
                  1, signalled, inOrder);
  EXPECT_EQ(stopped.status, 143);
  EXPECT_EQ(signalled.jobs.size(), 2u);
  // The summary counts the whole list, not the songs reached.
  EXPECT_EQ(stopped.summary, "kelvoran: 1 of 3 songs played; stopped by SIGTERM");
  test::TempDir dir;
  Options render;
  render.output = dir.path().string() + "/";
  ScriptedRunner interrupted;
  interrupted.outcomes["b.mid"] = {ExitStatus::Signalled + 2, "", false, false};
  const ListResult renders =
      runSongList(render, {{"a.mid", "b.mid", "c.mid", "d.mid"}, std::nullopt, {}}, OutputMode::WaveFile,
                  1, interrupted, inOrder);
  EXPECT_EQ(renders.summary, "kelvoran: 1 of 4 songs played; stopped by SIGINT");
}

TEST(SongBatch, RendersGoIntoTheFolderNamedAfterTheirSongsOrNothingIsRendered) {
  test::TempDir dir;
  Options options;
  options.output = (dir.path() / "out").string() + "/";
  fs::create_directory(dir.path() / "out");
  ScriptedRunner runner;
  const ListResult result = runSongList(options, {{"x/a.mid", "b.KAR"}, std::nullopt, {}},
                                        OutputMode::Mpu401, 3, runner, inOrder);
  EXPECT_EQ(result.status, ExitStatus::Ok) << result.mistake;
  ASSERT_EQ(runner.jobs.size(), 2u);
  std::vector<std::string> outputs;
  for (const auto& job : runner.jobs)
    outputs.push_back(fs::path(*job.options.output).filename().string());
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(outputs, (Words{"a.raw", "b.raw"}));

  struct Case {
    std::string output;
    Words songs;
    const char* mistake;
  };
  const Case mistakes[] = {
      {(dir.path() / "one.wav").string(), {"a.mid", "b.mid"}, "several songs render into a folder"},
      {(dir.path() / "none" / "deeper").string() + "/", {"a.mid"}, ": no such folder"},
      {options.output.value(), {"x/a.mid", "y/a.MID"}, "would both render into a.wav"},
  };
  for (const auto& c : mistakes) {
    Options wrong;
    wrong.output = c.output;
    ScriptedRunner untouched;
    const ListResult refused = runSongList(wrong, {c.songs, std::nullopt, {}},
                                           OutputMode::WaveFile, 2, untouched, inOrder);
    EXPECT_EQ(refused.status, ExitStatus::Usage) << c.mistake;
    EXPECT_NE(refused.mistake.find(c.mistake), std::string::npos) << refused.mistake;
    EXPECT_TRUE(untouched.jobs.empty()) << c.mistake;  // before anything is rendered
  }
  EXPECT_FALSE(fs::exists(dir.path() / "none"));

  // A folder whose parent exists is made.
  Options made;
  made.output = (dir.path() / "made").string() + "/";
  ScriptedRunner into;
  EXPECT_EQ(runSongList(made, {{"a.mid"}, std::nullopt, {}}, OutputMode::WaveFile, 1, into, inOrder).status,
            ExitStatus::Ok);
  EXPECT_TRUE(fs::is_directory(dir.path() / "made"));
  ASSERT_EQ(into.jobs.size(), 1u);
  EXPECT_EQ(*into.jobs[0].options.output, (dir.path() / "made" / "a.wav").string());
}

// Folders that give no song are a failure, said in one line, whether played or rendered.
TEST(SongBatch, FoldersWithoutSongsAreAFailure) {
  struct Case {
    Words folders;
    bool recursive;
    const char* mistake;
  };
  const Case cases[] = {
      {{"empty/"}, false, "no MIDI files in empty/ (its subfolders too with -r)"},
      {{"deep"}, true, "no MIDI files in deep or its subfolders"},
      {{"a/", "b/"}, false, "no MIDI files in a/, b/ (their subfolders too with -r)"},
  };
  for (const Case& c : cases) {
    for (const bool render : {false, true}) {
      Options options;
      options.recursive = c.recursive;
      if (render) options.output = "out/";
      ScriptedRunner untouched;
      const ListResult result = runSongList(options, {{}, std::nullopt, c.folders}, OutputMode::WaveFile, 1, untouched, inOrder);
      EXPECT_EQ(result.status, ExitStatus::Failed) << c.mistake;
      EXPECT_EQ(result.mistake, c.mistake);
      EXPECT_TRUE(untouched.jobs.empty());
    }
  }
  // The real program: exit 1 and the one line, for a folder with songs only in a subfolder.
  test::TempDir dir;
  dir.write("folder/sub/a.mid", test::MidiBuilder{}.noteOn(0, 0, 60, 64).endOfTrack().file());
  const test::Outcome flat = test::runKelvoran(dir, "folder/");
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(flat.err, "kelvoran: no MIDI files in folder/ (its subfolders too with -r)\n");
}

// The real program: a folder of Debian's songs (and one that is not MIDI) rendered four at a
// time into a folder, each render the bytes of the song rendered alone, and a while-read loop
// over some of them renders each song too, none of them eating the list as keys.
TEST(SongBatch, AFolderRenderedAtOnceGivesEachSongsLoneRender) {
  // The sanitizer build takes every fifth song only.
  std::vector<fs::path> songs;
  const std::vector<fs::path> all = test::debianSongs();
  for (std::size_t i = 0; i < all.size(); i += test::sanitizedSongStride) songs.push_back(all[i]);
  if (songs.empty()) GTEST_SKIP() << "planetblupi-music-midi and openttd-openmsx are not installed";
  test::TempDir dir;
  dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
  fs::create_directories(dir.path() / "folder");
  fs::create_directories(dir.path() / "out");
  for (const fs::path& song : songs) fs::copy_file(song, dir.path() / "folder" / song.filename());
  dir.write("folder/broken.mid", "no MIDI at all");
  const test::Outcome batch = test::runKelvoran(dir, "--merge -o out/ -j 4 folder/", "", "", 600);
  EXPECT_EQ(batch.status, 1) << batch.err;
  EXPECT_NE(batch.err.find("kelvoran: " + std::to_string(songs.size()) + " of " +
                           std::to_string(songs.size() + 1) +
                           " songs played; failed: folder/broken.mid (not a valid MIDI file)\n"),
            std::string::npos)
      << batch.err;
  for (const fs::path& song : songs) {
    SCOPED_TRACE(song.filename().string());
    const std::string name = song.stem().string() + ".wav";
    ASSERT_EQ(
        test::runKelvoran(dir, "--merge -o lone.wav 'folder/" + song.filename().string() + "'")
            .status,
        0);
    EXPECT_TRUE(dir.read("out/" + name) == dir.read("lone.wav"));
  }
  std::string list;
  for (std::size_t i = 0; i < songs.size(); i += songs.size() / 5 + 1) {
    list += "folder/" + songs[i].filename().string() + "\n";
  }
  dir.write("list", list);
  const std::string loop =
      "cd '" + dir.path().string() +
      "' && while read f; do '" KELVORAN_BINARY
      "' --merge -o \"$f.wav\" \"$f\" 2>/dev/null >/dev/null || exit 1; done <list";
  ASSERT_EQ(std::system(loop.c_str()), 0);
  for (std::size_t i = 0; i < songs.size(); i += songs.size() / 5 + 1) {
    const std::string song = songs[i].filename().string();
    EXPECT_TRUE(dir.read("folder/" + song + ".wav") ==
                dir.read("out/" + songs[i].stem().string() + ".wav"))
        << song;
  }
}

}  // namespace
}  // namespace kelvoran
