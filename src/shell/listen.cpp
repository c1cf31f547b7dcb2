#include "shell/listen.h"

#include <cmath>
#include <optional>

#include "common/program_end.h"
#include "devices/output_device.h"
#include "display/live_display.h"
#include "display/messages.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen_view.h"
#include "play/live_messages.h"
#include "shell/run.h"

namespace kelvoran {
namespace {

// Time passes on the devices as delta times of a song at 120 quarter notes a minute of 96 ticks
// each: the beat and the bars of the screen follow real time.
constexpr std::int32_t listenDivision = 96;
constexpr float listenTempo = 120;
constexpr double ticksPerSecond = listenDivision * static_cast<double>(listenTempo) / 60.0;

// The audio a live output renders between two looks at the input (5.8 ms).
constexpr double audioSlice = 256.0 / AudioOutput::sampleRate;
// Without audio to pace it, the input is waited on for at most this long between redraws.
constexpr double screenSlice = 1.0 / 30.0;

// How the input was left.
enum class ListenEnd { Keys, InputEnded, InputVanished };

class Listening {
 public:
  Listening(Run& run, LiveMidiInput& input)
      : run_(run), input_(input), clock_(*run.services.clock), player_(run.events()),
        recording_(!run.device->waitsInRealTime()),
        audioPaced_(!recording_ && run.services.audio != nullptr && run.services.audio->isOpen()) {}

  ListenEnd run() {
    lastRefresh_ = clock_.now();
    showStatus(true);
    for (;;) {
      if (const auto end = readKeys()) return *end;
      // While something sounds, the audio output paces the loop; once all is silent the
      // chip is left alone and the input waited on.
      const bool feeding = audioPaced_ && !run_.device->soundsNothing();
      if (audioPaced_ && !feeding) run_.services.audio->rest();
      const double now = clock_.now();
      if (auto message = input_.next(feeding ? now : now + screenSlice)) {
        take(*message);
      } else if (input_.state() != LiveMidiInput::State::Listening) {
        return input_.state() == LiveMidiInput::State::Ended ? ListenEnd::InputEnded : ListenEnd::InputVanished;
      } else if (feeding) {
        pass(audioSlice);
      }
      refreshScreen();
    }
  }

  // A recording runs on to the end, so that it holds the time after the last message too.
  void passToEnd() {
    if (recording_ && first_) pass(clock_.now() - recorded_);
  }

  void toggleMute() {
    player_.toggleMute();
    showStatus(true);
  }

 private:
  std::optional<ListenEnd> readKeys() {
    Keyboard& keyboard = *run_.services.keyboard;
    const int key = keyboard.poll();
    if (endsRun(key) || keyboard.stopRequested()) return ListenEnd::Keys;
    if (key == Keyboard::Space) toggleMute();
    return std::nullopt;
  }

  void take(const LiveMessage& message) {
    if (!first_) {
      first_ = message.arrival;
      recorded_ = message.arrival;
    }
    // A recording passes the time up to the arrival first; a live output plays it at once.
    if (recording_ && message.arrival > recorded_) {
      pass(message.arrival - recorded_);
      recorded_ = message.arrival;
    }
    player_.play(message.bytes);
  }

  void pass(double seconds) {
    if (!(seconds > 0)) return;
    run_.device->passDelta(static_cast<float>(seconds * ticksPerSecond));
  }

  // The bars and histories follow real time; the status row changes each whole second.
  void refreshScreen() {
    const double now = clock_.now();
    const double ticks = (now - lastRefresh_) * ticksPerSecond;
    if (ticks >= 1) {
      run_.display.refreshTimeline(static_cast<float>(ticks));
      lastRefresh_ = now;
    }
    showStatus(false);
    run_.services.view->show(run_.console);
  }

  void showStatus(bool always) {
    ListeningStatus status{input_.source(), std::nullopt, input_.dropped(), player_.muted()};
    if (first_) status.seconds = std::max(0.0, clock_.now() - *first_);
    const auto second = status.seconds ? static_cast<std::int64_t>(std::floor(*status.seconds)) : -1;
    if (!always && second == shownSecond_ && status.dropped == shownDropped_) return;
    shownSecond_ = second;
    shownDropped_ = status.dropped;
    showListening(run_.console, status);
  }

  Run& run_;
  LiveMidiInput& input_;
  Clock& clock_;
  LiveMessagePlayer player_;
  const bool recording_;   // into a file: time passes by the arrivals, not by the clock
  const bool audioPaced_;  // a live output's audio buffer paces the loop
  std::optional<double> first_;  // when the first message arrived
  double recorded_ = 0;          // how far a recording has been passed
  double lastRefresh_ = 0;
  std::int64_t shownSecond_ = -2;
  std::uint64_t shownDropped_ = 0;
};

}  // namespace

void listen(Run& run, const ListenSource& source) {
  run.timing.division = listenDivision;
  run.timing.tempoBpm = listenTempo;
  const std::unique_ptr<LiveMidiInput> input = run.services.liveInputs->open(source);
  Listening listening(run, *input);
  // Space during a wait mutes, for as long as the listening lasts, however it ends.
  struct MuteOnSpace {
    Run& run;
    MuteOnSpace(Run& theRun, Listening& muted) : run(theRun) {
      run.onPause = [&muted] { muted.toggleMute(); };
    }
    MuteOnSpace(const MuteOnSpace&) = delete;
    MuteOnSpace& operator=(const MuteOnSpace&) = delete;
    MuteOnSpace(MuteOnSpace&&) = delete;
    MuteOnSpace& operator=(MuteOnSpace&&) = delete;
    ~MuteOnSpace() { run.onPause = nullptr; }
  };
  const MuteOnSpace muteOnSpace(run, listening);
  run.playbackStarted = true;
  const ListenEnd end = listening.run();
  listening.passToEnd();
  const int signal = run.services.keyboard->stopSignal();
  if (end == ListenEnd::Keys) {
    run.quit = signal == 0;
    run.device->silenceOnEscape();
  } else {
    run.device->pause();
  }
  if (end == ListenEnd::InputVanished) fatal(input->problem());
  const int status = signal == 0 ? ExitStatus::Ok : ExitStatus::Signalled + signal;
  if (run.device->finishRender(end == ListenEnd::InputEnded)) endProgram(status);
  clearInLightGrey(run.console);
  endProgram(status);
}

}  // namespace kelvoran
