// The machine's live MIDI inputs: a raw byte stream read on a thread of its own, and the ALSA
// sequencer and JACK through RtMidi, whose thread calls back with whole messages.
#include <fcntl.h>
#include <poll.h>
#include <rtmidi/RtMidi.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "common/program_end.h"
#include "platform/live_midi_input.h"
#include "platform/midi_message_assembler.h"
#include "platform/mpu_port.h"
#include "platform/quiet_stderr.h"
#include "platform/standard_input.h"

namespace kelvoran {
namespace {

double steadyNow() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Raw MIDI bytes from a file, FIFO, character device or standard input, read as they come
// and assembled on a thread of its own. The end of the input ends listening; a read error (a
// device unplugged) is the input vanishing.
class RawMidiInput : public LiveMidiInput {
 public:
  RawMidiInput(int fd, bool ownFd, std::string path)
      : fd_(fd), ownFd_(ownFd), path_(std::move(path)), queue_(liveQueueMessages, liveQueueBytes) {
    if (::pipe2(wake_, O_CLOEXEC) != 0) fatal(std::string("cannot listen: ") + std::strerror(errno));
    reader_ = std::thread([this] { readAll(); });
  }
  ~RawMidiInput() override {
    stop_ = true;
    const char byte = 0;
    while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    ::close(wake_[0]);
    ::close(wake_[1]);
    if (ownFd_) ::close(fd_);
  }
  RawMidiInput(const RawMidiInput&) = delete;
  RawMidiInput& operator=(const RawMidiInput&) = delete;

  std::string source() const override { return path_; }
  std::optional<LiveMessage> next(double deadline) override { return queue_.popUntil(deadline); }
  State state() const override {
    if (!finished_) return State::Listening;
    return problem_.empty() ? State::Ended : State::Vanished;
  }
  std::string problem() const override { return finished_ ? problem_ : std::string(); }
  std::uint64_t dropped() const override { return queue_.dropped(); }

 private:
  void readAll() {
    std::uint8_t chunk[4096];
    while (!stop_) {
      pollfd waiting[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(waiting, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (stop_ || (waiting[1].revents & POLLIN) != 0) break;
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got < 0) problem_ = path_ + " cannot be read any more: " + std::strerror(errno);
      if (got <= 0) break;
      const double arrival = steadyNow();
      for (ssize_t i = 0; i < got; ++i) {
        if (assembler_.feed(chunk[i])) queue_.push({assembler_.message(), arrival});
      }
      // The SysEx dropped as too long count with the rest, where the player reads them.
      if (assembler_.droppedSysEx() > countedSysEx_) {
        queue_.countDropped(assembler_.droppedSysEx() - countedSysEx_);
        countedSysEx_ = assembler_.droppedSysEx();
      }
    }
    finished_ = true;
    queue_.close();
  }

  int fd_;
  bool ownFd_;
  std::string path_;
  LiveMessageQueue queue_;
  MidiMessageAssembler assembler_{liveSysExLimit};  // the reader thread's alone
  std::uint64_t countedSysEx_ = 0;                   // its drops passed on to the queue
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::string problem_;  // written before finished_, read after it
  std::thread reader_;
};

std::unique_ptr<LiveMidiInput> openRawInput(const std::string& path) {
  if (path == standardInputWord) return std::make_unique<RawMidiInput>(STDIN_FILENO, false, standardInputName);
  // Not blocking: a FIFO opens before its writer comes, and is listened to until it goes.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fatal("cannot listen to " + path + ": " + std::strerror(errno));
  return std::make_unique<RawMidiInput>(fd, true, path);
}

// The sequencer or JACK through RtMidi: its thread hands over whole messages, SysEx included
// (clock and active sensing are left out), which wait in the queue. A source that goes away
// (unsubscribed, its program ended) only stops sending: listening goes on.
class RtMidiLiveInput : public LiveMidiInput {
 public:
  RtMidiLiveInput(std::unique_ptr<RtMidiIn> in, std::string source)
      : in_(std::move(in)), source_(std::move(source)), queue_(liveQueueMessages, liveQueueBytes) {
    // What RtMidi's thread would say later has no place on the screen.
    in_->setErrorCallback(&RtMidiLiveInput::ignoreError, nullptr);
    in_->ignoreTypes(false, true, true);
    in_->setCallback(&RtMidiLiveInput::arrived, this);
  }
  ~RtMidiLiveInput() override {
    try {
      in_->cancelCallback();
      in_->closePort();
    } catch (const RtMidiError&) {  // closing at the end has no one to tell
    }
  }
  RtMidiLiveInput(const RtMidiLiveInput&) = delete;
  RtMidiLiveInput& operator=(const RtMidiLiveInput&) = delete;

  std::string source() const override { return source_; }
  std::optional<LiveMessage> next(double deadline) override { return queue_.popUntil(deadline); }
  State state() const override { return State::Listening; }
  std::uint64_t dropped() const override { return queue_.dropped(); }

 private:
  static void ignoreError(RtMidiError::Type, const std::string&, void*) {}
  static void arrived(double, std::vector<unsigned char>* bytes, void* self) {
    auto& input = *static_cast<RtMidiLiveInput*>(self);
    if (bytes == nullptr || bytes->empty()) return;
    if (bytes->size() > liveSysExLimit) {
      input.queue_.countDropped();
      return;
    }
    input.queue_.push({std::vector<std::uint8_t>(bytes->begin(), bytes->end()), steadyNow()});
  }

  std::unique_ptr<RtMidiIn> in_;
  std::string source_;
  LiveMessageQueue queue_;
};

// The address ("128:0") at the end of an ALSA port name, as RtMidi lists it.
std::string addressOf(const std::string& portName) {
  const std::size_t blank = portName.rfind(' ');
  return blank == std::string::npos ? portName : portName.substr(blank + 1);
}

// The sequencer's own "Kelvoran" port: where it stands, as other clients see it, so the screen
// can show what to connect to. The newest such port is this one.
std::string ownPortAddress() {
  try {
    const QuietStandardError quiet;
    RtMidiOut probe(RtMidi::LINUX_ALSA, "Kelvoran probe");
    std::string found;
    for (unsigned i = 0; i < probe.getPortCount(); ++i) {
      const std::string name = probe.getPortName(i);
      if (name.rfind("Kelvoran:", 0) == 0) found = addressOf(name);
    }
    return found.empty() ? "Kelvoran" : found;
  } catch (const RtMidiError&) {
    return "Kelvoran";
  }
}

// RtMidi reports a missing JACK server only as a warning, and with a callback set reports its
// errors there instead of throwing: each step is checked for what it said.
void noteRtMidiError(RtMidiError::Type type, const std::string& text, void* problem) {
  if (type != RtMidiError::DEBUG_WARNING) *static_cast<std::string*>(problem) = text;
}

// Opens the port of the source; what went wrong, or empty.
std::string openRtMidiPort(RtMidiIn& in, const ListenSource& source, std::string& shown) {
  using Kind = ListenSource::Kind;
  std::string problem;
  in.setErrorCallback(&noteRtMidiError, &problem);
  std::vector<std::string> names;
  for (unsigned i = 0; i < in.getPortCount() && problem.empty(); ++i) names.push_back(in.getPortName(i));
  if (!problem.empty()) return problem;
  if (source.kind == Kind::Jack) {
    in.openVirtualPort("in");
    shown = "jack Kelvoran:in";
  } else if (source.kind == Kind::SequencerPort) {
    in.openVirtualPort("Kelvoran");
  } else {
    const int chosen = pickMidiPort(names, source.name);
    if (chosen < 0) return "no MIDI port matches " + source.name;
    in.openPort(static_cast<unsigned>(chosen), "Kelvoran");
    shown = addressOf(names[static_cast<std::size_t>(chosen)]);
  }
  return problem;
}

std::unique_ptr<LiveMidiInput> openRtMidiInput(const ListenSource& source) {
  const bool jack = source.kind == ListenSource::Kind::Jack;
  const char* what = jack ? "no JACK server to listen on" : "no ALSA sequencer to listen on";
  std::unique_ptr<RtMidiIn> in;
  std::string shown;
  std::string problem;
  {
    const QuietStandardError quiet;
    try {
      in = std::make_unique<RtMidiIn>(jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA, "Kelvoran");
      problem = openRtMidiPort(*in, source, shown);
    } catch (const RtMidiError& failure) {
      problem = failure.getMessage();
    }
  }
  if (!problem.empty()) {
    // A name that is no file was taken for a part of a client's name: say both.
    const std::string alsoNoFile = source.kind == ListenSource::Kind::Sequencer && source.name.find(':') == std::string::npos
                                       ? "; nor is there a file named " + source.name
                                       : "";
    if (problem.rfind("no MIDI port", 0) == 0) fatal(problem + alsoNoFile);
    fatal(std::string(what) + " (" + problem + ")" + alsoNoFile);
  }
  if (source.kind == ListenSource::Kind::SequencerPort) shown = ownPortAddress();
  return std::make_unique<RtMidiLiveInput>(std::move(in), shown);
}

}  // namespace

std::unique_ptr<LiveMidiInput> openLiveMidiInput(const ListenSource& source) {
  if (source.kind == ListenSource::Kind::Raw) return openRawInput(source.name);
  return openRtMidiInput(source);
}

}  // namespace kelvoran
