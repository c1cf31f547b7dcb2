// In-memory stand-ins for the platform services.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio_output.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/keyboard.h"
#include "platform/live_midi_input.h"
#include "platform/mpu_port.h"
#include "platform/opl_port.h"
#include "platform/screen_view.h"
#include "platform/services.h"
#include "platform/tone_generator.h"

namespace kelvoran::test {

struct FakeClock;

// Gives the scripted keys one per poll, then nothing: each arrives when it is polled. With
// `escapeClock` set, an Escape arrives once that clock's steady time reaches `escapeAt`, so a
// wait running then sees it. Keys in `presses` arrive likewise once `pressClock` reaches their
// time, and then wait (seen by a wait, taken by a poll) ahead of the scripted ones.
struct ScriptedKeyboard : Keyboard {
  struct Press {
    double at;
    int key;
  };
  std::deque<int> keys;
  bool stop = false;
  int polls = 0;
  const FakeClock* escapeClock = nullptr;
  double escapeAt = 0;
  bool timedEscapeWaiting = false;
  const FakeClock* pressClock = nullptr;
  std::deque<Press> presses;  // in order of time
  std::deque<int> waiting;    // pressed and not taken yet
  int poll() override {
    ++polls;
    pressTimedKeys();
    if (stop) return Escape;
    if (!waiting.empty()) {
      const int key = waiting.front();
      waiting.pop_front();
      return key;
    }
    if (keys.empty()) return None;
    const int key = keys.front();
    keys.pop_front();
    if (key == Escape && keys.empty()) timedEscapeWaiting = false;
    return key;
  }
  int stopSignalNumber = 2;  // SIGINT, when `stop` is set
  // With `stopClock` set, `stop` is set once that clock's steady time reaches `stopAt`.
  const FakeClock* stopClock = nullptr;
  double stopAt = 0;
  bool stopRequested() override {
    pressTimedKeys();
    return stop;
  }
  int stopSignal() override {
    pressTimedKeys();
    return stop ? stopSignalNumber : 0;
  }
  bool endKeyWaiting() override {
    pressTimedKeys();
    for (const int key : waiting) {
      if (endsRun(key) || key == nextSongKey) return true;
    }
    return timedEscapeWaiting;
  }
  bool takeWaitingSpace() override {
    pressTimedKeys();
    for (auto it = waiting.begin(); it != waiting.end(); ++it) {
      if (*it == Space) {
        waiting.erase(it);
        return true;
      }
    }
    return false;
  }
  void pressTimedKeys();
};

// Steady time moves only when the program sleeps.
struct FakeClock : Clock {
  double steady = 1000.0;
  double slept = 0.0;
  double now() override { return steady; }
  void sleepUntil(double deadline) override {
    if (deadline > steady) {
      slept += deadline - steady;
      steady = deadline;
    }
  }
};

// Counts what the program asked to be shown.
struct RecordingView : ScreenView {
  int shows = 0;
  int finishes = 0;
  bool keepText = false;  // set: `shown` is the text of the screen last shown
  std::string shown;
  void show(const Console& console) override { showNow(console); }
  void showNow(const Console& console) override {
    ++shows;
    if (keepText) shown = screenText(console);
  }
  void finish(const Console&) override { ++finishes; }
};

inline void ScriptedKeyboard::pressTimedKeys() {
  if (stopClock != nullptr && stopClock->steady >= stopAt) stop = true;
  while (pressClock != nullptr && !presses.empty() && pressClock->steady >= presses.front().at) {
    waiting.push_back(presses.front().key);
    presses.pop_front();
  }
  if (escapeClock == nullptr || escapeClock->steady < escapeAt) return;
  keys.push_back(Escape);
  timedEscapeWaiting = true;
  escapeClock = nullptr;
}

// A fixed set of variables.
struct MapEnvironment : Environment {
  std::map<std::string, std::string> variables;
  std::optional<std::string> get(const std::string& name) const override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
};

// Keeps every byte written to the MPU-401's two ports.
struct RecordingMpuPort : MpuPort {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> commands;
  void writeData(std::uint8_t byte) override { data.push_back(byte); }
  void writeCommand(std::uint8_t byte) override { commands.push_back(byte); }
};

// Keeps every PC-speaker tone asked for: hertz and ticks.
struct RecordingTones : ToneGenerator {
  std::vector<std::pair<int, float>> requests;
  void request(int hertz, float ticks) override { requests.emplace_back(hertz, ticks); }
};

// Silence, counting the frames it was asked for.
struct SilentSource : AudioSource {
  std::int64_t frames = 0;
  void render(std::int16_t* stereo, int n) override {
    std::fill(stereo, stereo + 2 * n, std::int16_t{0});
    frames += n;
  }
};

// Counts its frames: left = n, right = -n for frame n.
struct RampSource : AudioSource {
  int next = 0;
  void render(std::int16_t* stereo, int frames) override {
    for (int i = 0; i < frames; ++i) {
      const int v = next++;
      stereo[2 * i] = static_cast<std::int16_t>(v);
      stereo[2 * i + 1] = static_cast<std::int16_t>(-v);
    }
  }
};

// No chip: writes go nowhere.
struct SilentOplPort : OplPort {
  void write(int, int) override {}
};

// No sound device: never opens.
struct SilentAudioOutput : AudioOutput {
  bool open() override { return false; }
  bool isOpen() const override { return false; }
  void play(AudioSource&, std::int64_t) override {}
  std::string close() override { return {}; }
};

// No speaker at all.
struct SilentToneGenerator : ToneGenerator {
  void request(int, float) override {}
};

// A live input whose messages arrive at scripted times of the fake clock: waiting for one moves
// the clock on to its arrival, or to the deadline when none comes by then. After the last one
// the input ends, or vanishes with `problem`, or (`endless`) goes on listening.
struct ScriptedLiveInput : LiveMidiInput {
  FakeClock& clock;
  std::deque<LiveMessage> messages;  // arrival: seconds after the input was opened
  double openedAt;
  std::string problemText;  // set: the input vanishes after its messages
  bool endless = false;
  std::uint64_t lost = 0;
  std::string name = "test:0";

  explicit ScriptedLiveInput(FakeClock& c) : clock(c), openedAt(c.steady) {}
  std::string source() const override { return name; }
  std::optional<LiveMessage> next(double deadline) override {
    if (messages.empty()) {
      if (endless) clock.sleepUntil(deadline);
      return std::nullopt;
    }
    LiveMessage message = messages.front();
    message.arrival += openedAt;
    if (message.arrival > deadline) {
      clock.sleepUntil(deadline);
      return std::nullopt;
    }
    clock.sleepUntil(message.arrival);
    messages.pop_front();
    return message;
  }
  State state() const override {
    if (!messages.empty() || endless) return State::Listening;
    return problemText.empty() ? State::Ended : State::Vanished;
  }
  std::string problem() const override { return problemText; }
  std::uint64_t dropped() const override { return lost; }
};

// Hands the run the scripted input, whatever the source, and keeps what it was asked for.
struct ScriptedLiveInputs : LiveMidiInputs {
  std::unique_ptr<ScriptedLiveInput> input;
  std::optional<ListenSource> opened;
  std::unique_ptr<LiveMidiInput> open(const ListenSource& source) override {
    opened = source;
    return std::move(input);
  }
};

// The fakes of one player; services() hands them out for a player in the given directory, with
// no chip, no sound, no speaker and no MPU-401 unless a test puts its own in.
struct FakePlatform {
  ScriptedKeyboard keyboard;
  FakeClock clock;
  RecordingView view;
  MapEnvironment environment;
  SilentOplPort silentOpl;
  SilentAudioOutput silentAudio;
  SilentToneGenerator silentTones;
  ScriptedLiveInputs liveInputs;

  Services services(const std::filesystem::path& workDir) {
    Services s;
    s.keyboard = &keyboard;
    s.clock = &clock;
    s.view = &view;
    s.environment = &environment;
    s.opl = &silentOpl;
    s.audio = &silentAudio;
    s.tones = &silentTones;
    s.liveInputs = &liveInputs;
    s.workDir = workDir;
    return s;
  }
};

}  // namespace kelvoran::test
