// How the real programs make their outputs: every kind of target, a closed standard
// descriptor, an interrupt over a finished file, leftovers of a killed run, and another local
// user trying to redirect a render.
#include "platform/output_file.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/file_bytes.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using test::Outcome;
using test::runKelvoran;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A second of a few notes: a render of a few kilobytes.
test::Bytes shortSong() {
  test::MidiBuilder song;
  for (int n = 0; n < 4; ++n) song.noteOn(0, 0, 60 + n, 100).noteOff(24, 0, 60 + n);
  return song.endOfTrack().file();
}

// Minutes of notes, for a render that is still running when it is interrupted.
test::Bytes longSong() {
  test::MidiBuilder song;
  for (int i = 0; i < 8000; ++i) song.noteOn(0, 0, 60 + i % 12, 100).noteOff(48, 0, 60 + i % 12);
  return song.endOfTrack().file();
}

// A folder with a song and a wave-file configuration, and the render of the song into OUT.WAV
// the usual way, which every other render must equal.
struct Outputs : ::testing::Test {
  test::TempDir dir;
  std::string expected;
  void SetUp() override {
    dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
    dir.write("SONG.MID", shortSong());
    ASSERT_EQ(runKelvoran(dir, "SONG.MID").status, 0);
    expected = dir.read("OUT.WAV");
    ASSERT_GT(expected.size(), 44u);
  }
  // Names in the folder that a run may have left: a private scratch folder or a partial file.
  std::vector<std::string> leftovers(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".kelvoran-", 0) == 0 || name.find(".partial") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

bool isRoot() { return ::geteuid() == 0; }

TEST_F(Outputs, EveryKindOfTarget) {
  fs::create_directory(dir.path() / "out");
  const fs::path out = dir.path() / "out";
  // A path of 4,000 characters: folders of 200-character names, then the file.
  fs::path deep = out;
  while (deep.string().size() < 4000 - 201 - 10) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  const std::string deepName(4000 - deep.string().size() - 1, 'f');
  struct Case {
    std::string what;
    fs::path target;
    int status;
    std::string err;  // standard error without the progress line, for a refusal
  };
  dir.write("out/regular.wav", "an earlier render");
  dir.write("out/readonly.wav", "a file kept from writing");
  fs::permissions(out / "readonly.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  dir.write("out/real.wav", "the file the link names");
  fs::create_symlink("real.wav", out / "link.wav");
  ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0600), 0);
  const bool device = ::mknod((out / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;  // /dev/null
  fs::create_directory(out / "folder.wav");
  const Case cases[] = {
      {"absent", out / "absent.wav", 0, ""},
      {"regular", out / "regular.wav", 0, ""},
      // Root may write any file, so it replaces this one like any other.
      {"read-only", out / "readonly.wav", isRoot() ? 0 : 1,
       isRoot() ? "" : "kelvoran: cannot write " + (out / "readonly.wav").string() + ": Permission denied\n"},
      {"link", out / "link.wav", 0, ""},
      {"device", out / "null", 0, ""},
      {"folder", out / "folder.wav", 1, "kelvoran: " + (out / "folder.wav").string() + " is a folder\n"},
      {"name of 255 bytes", out / (std::string(251, 'n') + ".wav"), 0, ""},
      {"path of 4,000 characters", deep / deepName, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.what == "device" && !device) continue;  // mknod needs the privilege to make devices
    const Outcome o = runKelvoran(dir, "-o " + quoted(c.target) + " SONG.MID");
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.status != 0) {
      EXPECT_EQ(test::withoutProgress(o.err), c.err);
      continue;
    }
    if (c.what == "link") {
      EXPECT_TRUE(fs::is_symlink(out / "link.wav"));
      EXPECT_TRUE(dir.read("out/real.wav") == expected);
    } else if (c.what == "device") {
      EXPECT_TRUE(fs::is_character_file(out / "null"));
    } else {
      EXPECT_TRUE(test::readFile(c.target) == expected);
    }
  }
  // A FIFO, with a reader: it gets the render, and the FIFO stays.
  const std::string command = "cd " + quoted(dir.path()) + " && (timeout 60 cat out/fifo >fifo.got &) && HOME=. XDG_CONFIG_HOME=./.config timeout 60 '" KELVORAN_BINARY
                              "' -o out/fifo SONG.MID >/dev/null 2>&1 && sleep 0.2";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(fs::is_fifo(out / "fifo"));
  EXPECT_TRUE(dir.read("fifo.got") == expected);
  if (!isRoot()) {
    EXPECT_EQ(dir.read("out/readonly.wav"), "a file kept from writing");
  }
  EXPECT_TRUE(fs::is_empty(out / "folder.wav"));
  EXPECT_TRUE(leftovers(out).empty());
  EXPECT_TRUE(leftovers(deep).empty());
}

TEST_F(Outputs, StandardOutputTakesTheRenderAndStandardErrorTheScreen) {
  const Outcome o = runKelvoran(dir, "-o - SONG.MID");
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out == expected);
  EXPECT_NE(o.err.find("Done! standard output created."), std::string::npos) << o.err;
}

// A closed descriptor 0, 1 or 2 is opened on /dev/null, so no file takes its number: the
// render is the same as with all three open, in every mode that renders into a file.
TEST_F(Outputs, ClosedStandardDescriptorsChangeNoOutput) {
  for (const char* mode : {"wave", "fm", "speaker", "mpu"}) {
    const std::string arguments = std::string("-M ") + mode + " -o ";
    ASSERT_EQ(runKelvoran(dir, arguments + "normal.out SONG.MID").status, 0) << mode;
    const std::string normal = dir.read("normal.out");
    ASSERT_GT(normal.size(), 0u) << mode;
    for (const char* closed : {"<&-", ">&-", "2>&-"}) {
      SCOPED_TRACE(std::string(mode) + " " + closed);
      fs::remove(dir.path() / "closed.out");
      const std::string command = "cd " + quoted(dir.path()) + " && HOME=. XDG_CONFIG_HOME=./.config '" KELVORAN_BINARY "' " +
                                  arguments + "closed.out SONG.MID </dev/null >/dev/null 2>/dev/null " + closed;
      EXPECT_EQ(std::system(command.c_str()), 0);
      EXPECT_TRUE(dir.read("closed.out") == normal);
    }
  }
}

// Ctrl-C over a finished file keeps that file byte for byte; the partial render goes beside it.
TEST_F(Outputs, AnInterruptNeverReplacesAFinishedFile) {
  dir.write("LONG.MID", longSong());
  // A name of 255 bytes has no room for ".partial": the name is cut, the extension kept.
  const std::string longest(251, 'n');
  const std::string cut(255 - std::string(".partial.wav").size(), 'n');
  struct Case {
    const char* mode;
    std::string name;     // the target, without ".wav"
    std::string partial;  // where the partial render goes, without ".partial.wav"
  };
  for (const Case& c : {Case{"wave", "out", "out"}, Case{"fm", "out", "out"}, Case{"wave", longest, cut}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.name.size()));
    const std::string target = c.name + ".wav";
    const std::string partialName = c.partial + ".partial.wav";
    dir.write(target, expected);
    fs::remove(dir.path() / partialName);
    // Interrupted once a scratch file of the render holds 100 KB.
    const std::string command =
        "cd " + quoted(dir.path()) + " && { HOME=. XDG_CONFIG_HOME=./.config '" KELVORAN_BINARY "' -M " + c.mode +
        " -o " + target + " LONG.MID </dev/null >stdout.txt 2>stderr.txt & pid=$!; i=0; "
        "size() { s=$(stat -c %s .kelvoran-*/* 2>/dev/null | sort -n | tail -1); echo ${s:-0}; }; "
        "while [ $(size) -lt 100000 ] && [ $i -lt 1200 ]; do sleep 0.02; i=$((i+1)); done; "
        "kill -INT $pid; wait $pid; echo $? >status.txt; }";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dir.read("status.txt"), "130\n") << dir.read("stderr.txt");
    EXPECT_TRUE(dir.read(target) == expected);
    const std::string partial = dir.read(partialName);
    EXPECT_GT(partial.size(), 44u);
    const std::string err = test::withoutProgress(dir.read("stderr.txt"));
    EXPECT_NE(err.find("; " + partialName + " holds what was rendered (" + target + " is unchanged)\n"),
              std::string::npos)
        << err;
    fs::remove(dir.path() / target);
  }
}

// A process that dies by SIGKILL leaves its private folder; the next run in that folder
// removes it, and leaves the folder of a live process alone.
TEST_F(Outputs, TheNextRunRemovesTheFoldersOfDeadProcesses) {
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = ".kelvoran-" + std::to_string(dead) + "-AbC123";
  const std::string live = ".kelvoran-" + std::to_string(::getpid()) + "-XyZ789";
  for (const std::string& name : {stale, live}) {
    fs::create_directory(dir.path() / name);
    dir.write(name + "/TEMP.WAV", "left behind");
  }
  ASSERT_EQ(runKelvoran(dir, "-o new.wav SONG.MID").status, 0);
  EXPECT_FALSE(fs::exists(dir.path() / stale));
  EXPECT_TRUE(fs::exists(dir.path() / live / "TEMP.WAV"));
}

// The capture variables name outputs like -o does: a song refused before it plays leaves an
// earlier capture as it was.
TEST_F(Outputs, ARefusedSongLeavesAnEarlierCaptureAsItWas) {
  dir.write("BAD.MID", std::string("MThd not a song"));
  for (const char* run : {"-M mpu BAD.MID|KELVORAN_MIDI_FILE=capture.bin", "-M fm BAD.MID|KELVORAN_AUDIO_FILE=capture.bin",
                          "-M mpu NOSUCH.MID|KELVORAN_MIDI_FILE=capture.bin"}) {
    SCOPED_TRACE(run);
    const std::string both = run;
    dir.write("capture.bin", "an earlier capture");
    const Outcome o = runKelvoran(dir, both.substr(0, both.find('|')), "", both.substr(both.find('|') + 1));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(dir.read("capture.bin"), "an earlier capture");
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

// One rest of 0FFFFFFFh ticks, 37 bytes: 388 hours of sound, more than any wave file holds.
// Every render into a wave file refuses it before its first sample and writes nothing.
TEST_F(Outputs, ARenderLongerThanItsFileCanHoldIsRefusedAtOnce) {
  dir.write("REST.MID", test::MidiBuilder{}.noteOn(0, 0, 60, 100).raw({0xFF, 0xFF, 0xFF, 0x7F, 0x80, 60, 64}).endOfTrack().file());
  ASSERT_EQ(dir.read("REST.MID").size(), 37u);
  fs::remove(dir.path() / "OUT.WAV");
  struct Case {
    const char* arguments;
    const char* environment;
    const char* holds;  // what the file can hold, as said
  };
  const Case cases[] = {
      {"REST.MID", "", "longer than OUT.WAV can hold (1623:11, 2 GiB)"},
      {"-o out.wav REST.MID", "", "longer than out.wav can hold (1623:11, 2 GiB)"},
      {"-M fm -o out.wav REST.MID", "", "longer than out.wav can hold (405:47, 4 GiB)"},
      {"-M speaker -o out.wav REST.MID", "", "longer than out.wav can hold (405:47, 4 GiB)"},
      {"-M fm REST.MID", "KELVORAN_AUDIO_FILE=out.wav", "longer than the wave file can hold (405:47, 4 GiB)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome o = runKelvoran(dir, c.arguments, "", c.environment);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(test::withoutProgress(o.err),
              std::string("kelvoran: REST.MID plays for 23301:41, ") + c.holds + "; nothing was rendered\n");
    EXPECT_FALSE(dir.exists("out.wav"));
    EXPECT_FALSE(dir.exists("OUT.WAV"));
    EXPECT_FALSE(dir.exists("TEMP.WAV"));
    EXPECT_TRUE(leftovers(dir.path()).empty());
  }
}

// The user another user's watcher runs as: nobody when the tests run as root, else the same.
void becomeAnotherUser() {
  if (::geteuid() != 0) return;
  const gid_t nogroup = 65534;
  if (::setgroups(1, &nogroup) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) ::_exit(3);
}

const char* const plantedSuffixes[] = {".part", ".TEMP.WAV", ".Text.TMP", ".tts.wav"};

bool isPlanted(std::string_view name) {
  return std::any_of(std::begin(plantedSuffixes), std::end(plantedSuffixes),
                     [name](std::string_view suffix) { return name.ends_with(suffix); });
}

// Watches the folder and, at every name that appears in it, plants links to the victim and
// world-writable files of its own at every name a scratch file could take, beside and inside.
// Its own names are passed over, or each would breed eight more.
[[noreturn]] void plantAtEveryNewName(const fs::path& folder, const fs::path& victim) {
  becomeAnotherUser();
  const int watch = ::inotify_init();
  if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) ::_exit(4);
  const char* const suffixes[] = {".part", ".TEMP.WAV", ".Text.TMP", ".tts.wav", "/render", "/TEMP.WAV", "/Text.TMP", "/tts.wav"};
  alignas(inotify_event) char buffer[8192];
  for (unsigned n = 0;; ++n) {
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    if (got <= 0) continue;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len == 0) continue;
      // Its own plantings raise events too; answering them would plant without end.
      if (isPlanted(event->name)) continue;
      const std::string name = (folder / event->name).string();
      bool ours = false;
      for (const char* suffix : suffixes) {
        const std::string tail(suffix);
        ours = ours || (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0);
      }
      if (ours) continue;
      for (const char* suffix : suffixes) {
        const std::string planted = name + suffix;
        if (n % 2 == 0) {
          (void)::symlink(victim.c_str(), planted.c_str());
        } else {
          const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
          if (fd >= 0) {
            ::fchmod(fd, 0666);
            ::close(fd);
          }
        }
      }
    }
  }
}

TEST_F(Outputs, AWatcherCannotRedirectARenderOrTakeItsOutput) {
  // A folder everyone may write in, as /tmp is.
  std::string pattern = (fs::temp_directory_path() / "kelvoran-shared-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path shared = pattern;
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const fs::path victim = dir.write("victim.txt", "not to be touched");
  const pid_t watcher = ::fork();
  if (watcher == 0) plantAtEveryNewName(shared, victim);
  // However the test ends, the watcher stops and its folder goes.
  struct Cleanup {
    pid_t watcher;
    fs::path shared;
    ~Cleanup() {
      stopWatcher();
      std::error_code ignored;
      fs::remove_all(shared, ignored);
    }
    void stopWatcher() {
      if (watcher <= 0) return;
      ::kill(watcher, SIGKILL);
      ::waitpid(watcher, nullptr, 0);
      watcher = 0;
    }
  } cleanup{watcher, shared};
  ::usleep(100000);  // the watch is in place
  const bool anotherUser = isRoot();
  int rendered = 0;
  for (int i = 0; i < 50; ++i) {
    const fs::path target = shared / ("out" + std::to_string(i) + ".wav");
    const Outcome o = runKelvoran(dir, "-o " + quoted(target) + " SONG.MID");
    // The same user can fill the private folder first, which fails the render, nothing more.
    if (anotherUser) {
      EXPECT_EQ(o.status, 0) << o.err;
    }
    if (o.status != 0) continue;
    ++rendered;
    struct stat info {};
    ASSERT_EQ(::lstat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_TRUE(test::readFile(target) == expected) << target;
  }
  cleanup.stopWatcher();
  const bool untouched = dir.read("victim.txt") == "not to be touched";
  EXPECT_TRUE(untouched);
  EXPECT_GT(rendered, 0);
  std::cout << "[          ] watcher as uid " << (anotherUser ? 65534 : ::geteuid()) << ": " << rendered
            << " of 50 renders made; the file outside " << (untouched ? "untouched" : "CHANGED") << "\n";
}

}  // namespace
}  // namespace kelvoran
