#include "shell/listen.h"

#include <cmath>
#include <memory>
#include <optional>

#include "common/program_end.h"
#include "devices/output_device.h"
#include "display/live_display.h"
#include "display/messages.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen_view.h"
#include "play/event_step.h"
#include "play/live_source.h"
#include "shell/run.h"

namespace kelvoran {
namespace {

constexpr double ticksPerSecond = LiveEventSource::ticksPerSecond;

// The audio a live output renders between two looks at the input (5.8 ms).
constexpr double audioSlice = 256.0 / AudioOutput::sampleRate;
// Without audio to pace it, the input is waited on for at most this long between redraws.
constexpr double screenSlice = 1.0 / 30.0;

// How the input was left.
enum class ListenEnd { Keys, InputEnded, InputVanished };

// The main loop of listening: the keys, then the event step on the live source. It is the
// step's pacer too: the source has waited the time out live already, so what is left to pass
// is a live output's audio while it sounds, or a recording's time up to each arrival.
class Listening final : public Pacer {
 public:
  Listening(Run& run, LiveEventSource& source)
      : run_(run), source_(source), input_(source.input()), clock_(*run.services.clock),
        device_(*run.device), recording_(!device_.waitsInRealTime()),
        audioPaced_(!recording_ && device_.pacedByLiveAudio()) {}
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  Listening(Listening&&) = delete;
  Listening& operator=(Listening&&) = delete;
  virtual ~Listening() = default;

  ListenEnd run() {
    showStatus(true);
    const EventTargets to = run_.eventsPacedBy(*this);
    for (;;) {
      if (const auto end = readKeys()) return *end;
      // While something sounds, the audio output paces the loop; once all is silent the
      // chip is left alone and the input waited on.
      feeding_ = audioPaced_ && !device_.soundsNothing();
      if (audioPaced_ && !feeding_) device_.rest();
      source_.waitAtMost(feeding_ ? 0 : screenSlice);
      if (eventStep(to) == StepResult::End) {
        return input_.state() == LiveMidiInput::State::Vanished ? ListenEnd::InputVanished : ListenEnd::InputEnded;
      }
      showStatus(false);
      run_.services.view->show(run_.console);
    }
  }

  // A recording runs on to the end, so that it holds the time after the last message too.
  void passToEnd() {
    if (recording_ && first_) pass(clock_.now() - recorded_);
  }

  void toggleMute() {
    source_.toggleMute();
    if (source_.muted()) device_.pause();
    showStatus(true);
  }

  bool waitsInRealTime() const override { return device_.waitsInRealTime(); }
  // A recording passes the time up to a message's arrival before playing it; a live output
  // plays it at once, and while nothing came (nor is left of a reset) renders a slice of the
  // sound it is feeding.
  void passDelta(float /*deltaTicks*/) override {
    const std::optional<LiveMessage>& message = source_.taken();
    if (message && !first_) {
      first_ = message->arrival;
      recorded_ = message->arrival;
    }
    if (recording_ && message && message->arrival > recorded_) {
      pass(message->arrival - recorded_);
      recorded_ = message->arrival;
    } else if (feeding_ && source_.idle()) {
      pass(audioSlice);
    }
  }
  void passSeconds(double seconds) override { device_.passSeconds(seconds); }
  void pause() override { device_.pause(); }

 private:
  std::optional<ListenEnd> readKeys() {
    Keyboard& keyboard = *run_.services.keyboard;
    const int key = keyboard.poll();
    if (endsRun(key) || keyboard.stopRequested()) return ListenEnd::Keys;
    if (key == Keyboard::Space) toggleMute();
    return std::nullopt;
  }

  void pass(double seconds) {
    if (!(seconds > 0)) return;
    device_.passDelta(static_cast<float>(seconds * ticksPerSecond));
  }

  // The status row changes each whole second, and with what was lost.
  void showStatus(bool always) {
    ListeningStatus status{input_.source(), std::nullopt, input_.dropped(), source_.muted()};
    if (first_) status.seconds = std::max(0.0, clock_.now() - *first_);
    const auto second = status.seconds ? static_cast<std::int64_t>(std::floor(*status.seconds)) : -1;
    if (!always && second == shownSecond_ && status.dropped == shownDropped_) return;
    shownSecond_ = second;
    shownDropped_ = status.dropped;
    showListening(run_.console, status);
  }

  Run& run_;
  LiveEventSource& source_;
  const LiveMidiInput& input_;
  Clock& clock_;
  OutputDevice& device_;
  const bool recording_;   // into a file: time passes by the arrivals, not by the clock
  const bool audioPaced_;  // a live output's audio buffer paces the loop
  bool feeding_ = false;   // this step's: the output has sound to be fed
  std::optional<double> first_;  // when the first message arrived
  double recorded_ = 0;          // how far a recording has been passed
  std::int64_t shownSecond_ = -2;
  std::uint64_t shownDropped_ = 0;
};

}  // namespace

void listen(Run& run, const ListenSource& source) {
  run.timing.division = LiveEventSource::division;
  run.timing.tempoBpm = LiveEventSource::tempoBpm;
  auto live = std::make_unique<LiveEventSource>(run.services.liveInputs->open(source), *run.services.clock);
  LiveEventSource& events = *live;
  run.source = std::move(live);
  Listening listening(run, events);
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
  if (end == ListenEnd::InputVanished) fatal(events.input().problem());
  const int status = signal == 0 ? ExitStatus::Ok : ExitStatus::Signalled + signal;
  if (run.device->finishRender(end == ListenEnd::InputEnded)) endProgram(status);
  clearInLightGrey(run.console);
  endProgram(status);
}

}  // namespace kelvoran
