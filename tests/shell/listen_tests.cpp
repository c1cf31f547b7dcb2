// --listen with the real program: raw MIDI written into a FIFO as a player would send it,
// heard in an FM recording (pitch and level), passed on by the MPU-401, shown on the screen,
// and standard input as a source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/sound_measure.h"
#include "support/test_run.h"
#include "support/tmux.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// What a sender does: bytes, then a pause before the next.
struct Send {
  Bytes bytes;
  double pauseAfter;
};

// Starts `kelvoran ARGUMENTS` in the directory in the background, standard input and output
// away from any terminal; its status lands in status.txt.
void startKelvoran(const test::TempDir& dir, const std::string& arguments) {
  const std::string command = "cd '" + dir.path().string() + "' && (HOME=. XDG_CONFIG_HOME=./.config timeout -s KILL 60 '" KELVORAN_BINARY
                              "' " + arguments + " </dev/null >out.txt 2>err.txt; echo $? >status.part; mv status.part status.txt) &";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// The bank, the configuration and a FIFO "midi" in the folder, and kelvoran started on them.
void listenInFolder(const test::TempDir& dir, const std::string& config, const std::string& arguments) {
  test::putBank(dir);
  dir.write("KELVORAN.CFG", config);
  ASSERT_EQ(::mkfifo((dir.path() / "midi").c_str(), 0600), 0);
  startKelvoran(dir, arguments);
}

// Writes the messages into the FIFO (opened once a reader has it), pausing between them as
// a player would, then closes it: the end of the input.
void sendInto(const fs::path& fifo, const std::vector<Send>& sends) {
  const int fd = ::open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  for (const Send& send : sends) {
    ASSERT_EQ(::write(fd, send.bytes.data(), send.bytes.size()), static_cast<ssize_t>(send.bytes.size()));
    std::this_thread::sleep_for(std::chrono::duration<double>(send.pauseAfter));
  }
  ::close(fd);
}

int statusOf(const test::TempDir& dir) {
  if (!test::waitForFile(dir.path(), "status.txt", 60)) return -1;
  return std::stoi(dir.read("status.txt"));
}

// Four notes of A4: plain, at volume 50, bent up two semitones, and after a GM reset, which
// brings the volume and the bend back. Each is held 0.3 s and followed by 0.3 s of rest.
std::vector<Send> fourNotes() {
  const Bytes gmReset = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  return {
      {{0xC0, 80, 0x90, 69, 100}, 0.3},  // square lead: a clear fundamental
      {{0x80, 69, 0}, 0.3},
      {{0xB0, 7, 50, 0x90, 69, 100}, 0.3},
      {{0x80, 69, 0}, 0.3},
      {{0xE0, 0x7F, 0x7F, 0x90, 69, 100}, 0.3},
      {{0x69, 0}, 0.3},  // running status: the note-on of velocity 0 ends it
      {gmReset, 0.0},
      {{0xC0, 80, 0x90, 69, 100}, 0.3},
      {{0x80, 69, 0}, 0.3},
  };
}

TEST(Listen, AFifoPlaysIntoAnFmRecordingAtPitchAndLevel) {
  test::TempDir dir;
  listenInFolder(dir, "1,0,100\nspeech\n", "--listen midi -o rec.wav");
  sendInto(dir.path() / "midi", fourNotes());
  ASSERT_EQ(statusOf(dir), 0) << dir.read("err.txt");
  const test::StereoWave wave = test::readStereoWave(dir.read("rec.wav"));
  ASSERT_TRUE(wave.valid) << wave.problem;
  std::vector<double> mono(wave.left.size());
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = wave.left[i] + wave.right[i];
  // The recording starts at the first message; each note is measured from 50 ms after its
  // start to 50 ms before its end, where a late arrival cannot move it out.
  const auto window = [&](int note) {
    const auto from = static_cast<std::size_t>((0.6 * note + 0.05) * wave.rate);
    return std::pair{from, from + static_cast<std::size_t>(0.2 * wave.rate)};
  };
  ASSERT_GE(mono.size(), window(3).second) << "the recording is " << mono.size() << " frames";
  double level[4];
  double pitch[4];
  for (int note = 0; note < 4; ++note) {
    const auto [from, to] = window(note);
    level[note] = test::rms(mono, from, to);
    pitch[note] = test::spectralPeakFrequency(mono, from, to - from, wave.rate);
    SCOPED_TRACE(note);
    EXPECT_GT(level[note], 0.001);
  }
  EXPECT_NEAR(test::centsBetween(pitch[0], 440.0), 0, 20);
  EXPECT_NEAR(test::centsBetween(pitch[1], 440.0), 0, 20);
  EXPECT_NEAR(test::centsBetween(pitch[2], 440.0), 200, 20);  // the full bend, 2 semitones up
  EXPECT_NEAR(test::centsBetween(pitch[3], 440.0), 0, 20);
  // Volume 50: 40 log10(100 / 50) = 12 dB down, in the chip's 0.75 dB steps; the reset
  // brings the full level back.
  EXPECT_NEAR(test::decibels(level[1], level[0]), -12, 1.5);
  EXPECT_NEAR(test::decibels(level[2], level[0]), -12, 1.5);
  EXPECT_NEAR(test::decibels(level[3], level[0]), 0, 1.0);
  // After the note-off the sound dies away faster than while the note was held (the square
  // lead decays either way), or is gone: the note-off was heard. Each stretch starts 50 ms
  // after the message it follows, where a late arrival cannot move it out.
  const auto rms = [&](double from) {
    return test::rms(mono, static_cast<std::size_t>(from * wave.rate),
                     static_cast<std::size_t>((from + 0.05) * wave.rate));
  };
  const double heldDrop = test::decibels(rms(0.20), rms(0.05));
  const double restDrop = test::decibels(rms(0.52), rms(0.35));
  EXPECT_TRUE(restDrop < 1.5 * heldDrop || rms(0.52) < level[0] / 100)
      << "held: " << heldDrop << " dB, after the note-off: " << restDrop << " dB";
}

TEST(Listen, TheMpu401PassesEachMessageOnAndEndsWithTheNotesOff) {
  test::TempDir dir;
  listenInFolder(dir, "2,0,100\nspeech\n", "--listen midi -o thru.raw");
  sendInto(dir.path() / "midi", {{{0x91, 60, 90, 62, 80, 0xF8, 0xB1, 64, 127}, 0},
                                 {{0x12, 0x81, 70, 0, 0xE1, 0, 0x50}, 0},   // a stray byte, a note never started
                                 {{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, 0}});
  ASSERT_EQ(statusOf(dir), 0) << dir.read("err.txt");
  const std::string thru = dir.read("thru.raw");
  // The interface's start-up, then each message whole, with its status byte.
  const Bytes played = {0xFF, 0x91, 60, 90, 0x91, 62, 80, 0xB1, 64, 127, 0xE1, 0, 0x50,
                        0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
  ASSERT_GE(thru.size(), played.size());
  EXPECT_EQ(Bytes(thru.begin(), thru.begin() + static_cast<std::ptrdiff_t>(played.size())), played);
  // The XG reset sets each channel back (notes off, controllers, volume, program) and the end
  // of the input ends every channel's notes once more.
  const std::string rest = thru.substr(played.size());
  EXPECT_NE(rest.find(std::string{'\xB1', 123, 0, '\xB1', 121, 0, '\xB1', 7, 100, '\xC1', 0}), std::string::npos);
  EXPECT_EQ(rest.substr(rest.size() - 3), (std::string{'\xBF', 123, 0}));
}

TEST(Listen, StandardInputEndsAtItsEndInEveryRecordingMode) {
  test::TempDir dir;
  test::putBank(dir);
  const std::string notes = {'\x90', 60, 100, '\x80', 60, 0};
  for (const char* mode : {"fm", "speaker", "wave", "mpu", "none"}) {
    SCOPED_TRACE(mode);
    dir.write("KELVORAN.CFG", "4,0,100\nspeech\n");
    const bool records = std::string(mode) != "none";
    const test::Outcome run =
        test::runKelvoran(dir, std::string("--listen - -M ") + mode + (records ? " -o out.bin" : ""), notes);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.exists("out.bin"), records);
    fs::remove(dir.path() / "out.bin");
  }
}

TEST(Listen, TheScreenShowsTheSourceTheChannelsAndMuting) {
  if (!test::tmuxInstalled()) GTEST_SKIP() << "tmux is not installed";
  test::TempDir dir;
  test::putBank(dir);
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  ASSERT_EQ(::mkfifo((dir.path() / "midi").c_str(), 0600), 0);
  test::Tmux tmux;
  ASSERT_TRUE(test::playInPane(tmux, dir.path(), "--listen midi"));
  ASSERT_TRUE(tmux.waitFor("listening on midi")) << tmux.capture(false);
  const int fd = ::open((dir.path() / "midi").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const Bytes violin = {0xC1, 40, 0x91, 76, 120};
  ASSERT_EQ(::write(fd, violin.data(), violin.size()), static_cast<ssize_t>(violin.size()));
  EXPECT_TRUE(tmux.waitFor("Violin")) << tmux.capture(false);
  EXPECT_TRUE(tmux.waitFor("0:01")) << tmux.capture(false);  // the time since the first message
  tmux.type("Space");
  EXPECT_TRUE(tmux.waitFor("MUTED")) << tmux.capture(false);
  tmux.type("Space");
  tmux.type("Escape");
  EXPECT_TRUE(test::waitForFile(dir.path(), "status.txt"));
  EXPECT_EQ(dir.read("status.txt"), "0\n");
  ::close(fd);
}

// A JACK server of the test's own, on the dummy driver. JACK has eight places for servers and
// frees a dead server's place only when a server of the same name starts, so the names come
// from a small pool: one left by a killed run is taken back. A name is held by a lock for the
// server's life, so that concurrent runs never share a server.
class JackServer {
 public:
  explicit JackServer(const test::TempDir& dir) : dir_(dir) {
    for (int k = 0; k < 8 && !started_; ++k) {
      name_ = "kelvoran-test-jack-" + std::to_string(k);
      if (!lockName()) continue;
      run("jackd -n " + name_ + " -d dummy -r 48000 -p 256 >jackd.log 2>&1 & echo $! >jackd.pid");
      started_ = waitForPortWhileServerRuns("system:playback_1");
    }
  }
  // The server is waited for (at most ten seconds): one that is still going when the next
  // starts, or that never unregisters, takes one of the few places JACK has for servers.
  ~JackServer() {
    if (dir_.exists("sender.pid")) run("kill $(cat sender.pid) 2>/dev/null");
    if (dir_.exists("jackd.pid")) {
      run("kill $(cat jackd.pid) 2>/dev/null; timeout 10 tail --pid=$(cat jackd.pid) -f /dev/null");
    }
    if (lock_ >= 0) ::close(lock_);
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;
  // The environment that points a client at this server.
  std::string environment() const { return "JACK_DEFAULT_SERVER=" + name_; }
  int run(const std::string& command) const {
    return std::system(("cd '" + dir_.path().string() + "' && export " + environment() + " && {\n" + command + "\n}").c_str());
  }
  // Waits up to ten seconds for the port to be there.
  bool waitForPort(const std::string& port) const {
    for (int tries = 0; tries < 100; ++tries) {
      if (run("jack_lsp 2>/dev/null | grep -qx '" + port + "'") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  bool started() const { return started_; }

 private:
  // As waitForPort, but gives up as soon as the server has ended (its name or JACK's places
  // were taken).
  bool waitForPortWhileServerRuns(const std::string& port) const {
    for (int tries = 0; tries < 100; ++tries) {
      if (run("jack_lsp 2>/dev/null | grep -qx '" + port + "'") == 0) return true;
      if (run("kill -0 $(cat jackd.pid) 2>/dev/null") != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Takes name_'s lock, letting go of the one held before.
  bool lockName() {
    if (lock_ >= 0) ::close(lock_);
    const std::string path = (fs::temp_directory_path() / (name_ + ".lock")).string();
    lock_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0) return true;
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    return false;
  }

  const test::TempDir& dir_;
  std::string name_;
  int lock_ = -1;
  bool started_ = false;
};

TEST(Listen, JackNotesAreHeardInAnFmRecording) {
  if (std::system("command -v jackd >/dev/null && command -v jack_midiseq >/dev/null") != 0) {
    GTEST_SKIP() << "jackd2 is not installed";
  }
  test::TempDir dir;
  test::putBank(dir);
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  const JackServer jack(dir);
  ASSERT_TRUE(jack.started()) << dir.read("jackd.log");
  ASSERT_EQ(jack.run("(timeout -s KILL 60 '" KELVORAN_BINARY "' --listen jack -o rec.wav </dev/null >out.txt 2>err.txt & "
                     "echo $! >kelvoran.pid; wait $!; echo $? >status.part; mv status.part status.txt) &"),
            0);
  ASSERT_TRUE(jack.waitForPort("Kelvoran:in")) << dir.read("err.txt");
  // A note of A4 every half second, held for a quarter of a second.
  ASSERT_EQ(jack.run("jack_midiseq Sender 24000 0 69 12000 >/dev/null 2>&1 & echo $! >sender.pid"), 0);
  ASSERT_TRUE(jack.waitForPort("Sender:out"));
  ASSERT_EQ(jack.run("jack_connect Sender:out Kelvoran:in"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  jack.run("kill -TERM $(cat kelvoran.pid)");
  ASSERT_TRUE(test::waitForFile(dir.path(), "status.txt"));
  EXPECT_EQ(dir.read("status.txt"), "143\n") << dir.read("err.txt");  // SIGTERM's own status
  const test::StereoWave wave = test::readStereoWave(dir.read("rec.wav"));
  ASSERT_TRUE(wave.valid) << wave.problem;
  ASSERT_GT(wave.left.size(), static_cast<std::size_t>(wave.rate));
  // The recording starts with the first message, which may be the end of a note begun before
  // the connection; the first note heard sounds at 440 Hz.
  const auto onset = static_cast<std::size_t>(
      std::find_if(wave.left.begin(), wave.left.end(), [](double x) { return std::abs(x) > 0.005; }) - wave.left.begin());
  const auto tenth = static_cast<std::size_t>(wave.rate / 10);
  ASSERT_LT(onset + 2 * tenth, wave.left.size()) << "no note heard";
  EXPECT_NEAR(test::centsBetween(test::spectralPeakFrequency(wave.left, onset + tenth / 2, tenth * 3 / 2, wave.rate), 440.0),
              0, 20);
}

TEST(Listen, TheAlsaSequencerWhereThereIsOne) {
  if (!fs::exists("/dev/snd/seq")) GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq is absent)";
  test::TempDir dir;
  test::putBank(dir);
  dir.write("KELVORAN.CFG", "0,0,100\nspeech\n");
  test::Tmux tmux;
  ASSERT_TRUE(test::playInPane(tmux, dir.path(), "--listen"));
  EXPECT_TRUE(tmux.waitFor("listening on ")) << tmux.capture(false);
  tmux.type("q");
  EXPECT_TRUE(test::waitForFile(dir.path(), "status.txt"));
  EXPECT_EQ(dir.read("status.txt"), "0\n");
}

}  // namespace
}  // namespace kelvoran
