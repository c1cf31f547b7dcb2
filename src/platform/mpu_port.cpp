/*
 * Carries MPU-401 bytes to a raw MIDI device, the ALSA sequencer or a capture file, all behind one
 * interface. The two lazy wrappers keep only their settings until a byte arrives, then open the
 * real port once and forward everything to it. A setting that starts with a slash leads to the
 * device, any other or none to the sequencer. Where either cannot be opened, one warning is
 * printed and a NullMpuPort takes its place, so callers get a usable port and the open is not
 * tried again.
 */
#include "platform/mpu_port.h"

#include <fcntl.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string_view>

#include "platform/byte_file.h"
#include "platform/environment.h"
#include "platform/midi_message_assembler.h"
#include "platform/quiet_stderr.h"

namespace kelvoran {
namespace {

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for the
// negative values a plain char can hold from 80h up.
std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

class FileMpuPort : public MpuPort {
 public:
  // The file is created here, in the constructor, which is why LazyFileMpuPort puts off
  // constructing this class.
  explicit FileMpuPort(const std::filesystem::path& path, std::string shownName = {}) {
    file_.open(path, ByteWriter::Mode::Create, std::move(shownName));
  }
  // An exception leaving a destructor would end the program, so whatever close throws stops here.
  ~FileMpuPort() override {
    try {
      file_.close();
    } catch (...) {  // a failed close at exit has no one left to report to
    }
  }
  void writeData(std::uint8_t byte) override { file_.write(&byte, 1); }
  void writeCommand(std::uint8_t) override {}  // a file has no interface to command
  bool isCapture() const override { return true; }

 private:
  ByteWriter file_;
};

class SequencerMpuPort : public MpuPort {
 public:
  explicit SequencerMpuPort(std::unique_ptr<RtMidiOut> out) : out_(std::move(out)) {}
  void writeData(std::uint8_t byte) override {
    // The sequencer takes whole messages, so nothing is sent until the assembler reports one: 90h
    // 3Ch 40h goes out at its third byte.
    if (!assembler_.feed(byte)) return;
    try {
      out_->sendMessage(&assembler_.message());
    } catch (const RtMidiError&) {  // a vanished destination loses the note, nothing more
    }
  }
  // The sequencer has no counterpart of the interface's command port.
  void writeCommand(std::uint8_t) override {}

 private:
  std::unique_ptr<RtMidiOut> out_;
  MidiMessageAssembler assembler_;
};

// A raw MIDI device (an interface's /dev/midi*, or a FIFO a synthesizer reads): every data
// byte is written at once, so the line plays in real time as the sequencer does.
class RawDeviceMpuPort : public MpuPort {
 public:
  // Takes over the descriptor, which must be open; the destructor closes it.
  explicit RawDeviceMpuPort(int fd) : fd_(fd) {}
  ~RawDeviceMpuPort() override { ::close(fd_); }
  // A copy would close the same descriptor a second time.
  RawDeviceMpuPort(const RawDeviceMpuPort&) = delete;
  RawDeviceMpuPort& operator=(const RawDeviceMpuPort&) = delete;
  void writeData(std::uint8_t byte) override {
    // A device that went away loses the byte, as a vanished sequencer port loses the note.
    while (::write(fd_, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  void writeCommand(std::uint8_t) override {}

 private:
  int fd_;
};

// KELVORAN_MIDI_PORT=/dev/midi1: an existing device is opened, never created.
std::unique_ptr<MpuPort> openRawDevice(const std::string& path) {
  // Without O_CREAT a mistyped path fails instead of leaving a file behind. O_NOCTTY keeps a
  // terminal from becoming the controlling one, and a FIFO waits here until it has a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr,
                 "kelvoran: cannot open the MIDI device %s: %s; the MIDI output is silent\n",
                 path.c_str(), std::strerror(errno));
    return std::make_unique<NullMpuPort>();
  }
  return std::make_unique<RawDeviceMpuPort>(fd);
}

bool isThroughPort(const std::string& name) {
  return name.find("Midi Through") != std::string::npos;
}

std::unique_ptr<MpuPort> openSequencer(const std::optional<std::string>& wanted) {
  std::unique_ptr<RtMidiOut> out;
  std::string problem;
  // The lambda bounds the life of `quiet`: it is gone before the warning below is printed, so
  // `problem` carries the text out. A return inside leaves only the lambda.
  [&] {
    const QuietStandardError quiet;
    try {
      out = std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Kelvoran");
      std::vector<std::string> names;
      // An index in `names` is also the port number passed to openPort, so the list must stay
      // complete and in order.
      for (unsigned i = 0; i < out->getPortCount(); ++i) names.push_back(out->getPortName(i));
      if (wanted) {
        const int chosen = pickMidiPort(names, *wanted);
        if (chosen < 0) {
          problem = "no MIDI port matches KELVORAN_MIDI_PORT=" + *wanted;
          out.reset();
          return;
        }
        out->openPort(static_cast<unsigned>(chosen), "Kelvoran");
        return;
      }
      const auto first = std::find_if_not(names.begin(), names.end(), isThroughPort);
      if (first != names.end()) {
        out->openPort(static_cast<unsigned>(first - names.begin()), "Kelvoran");
      } else {
        out->openVirtualPort("Kelvoran");
      }
    } catch (const RtMidiError& failure) {
      problem = "no ALSA sequencer to play through (" + failure.getMessage() + ")";
      // openPort can throw after `out` was set; clearing it keeps the null test below the one sign
      // of failure.
      out.reset();
    }
  }();
  if (!out) {
    std::fprintf(stderr, "kelvoran: %s; the MIDI output is silent\n", problem.c_str());
    return std::make_unique<NullMpuPort>();
  }
  return std::make_unique<SequencerMpuPort>(std::move(out));
}

// "client:port": digits, a colon, digits.
bool isPortAddress(const std::string& text) {
  // "128:0" passes; ":0", "128:" and "20:0:1" do not, and are then searched for as part of a name.
  const std::size_t colon = text.find(':');
  const auto digits = [](std::string_view part) {
    return !part.empty() && std::all_of(part.begin(), part.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
  };
  return colon != std::string::npos && digits(std::string_view(text).substr(0, colon)) &&
         digits(std::string_view(text).substr(colon + 1));
}

}  // namespace

// The first match wins, and letter case is ignored when matching part of a name.
int pickMidiPort(const std::vector<std::string>& names, const std::string& wanted) {
  const bool byAddress = isPortAddress(wanted);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // The space before the address is required so that "28:0" does not pick a port ending in
    // "128:0"; the size test ensures there is a character to look at.
    if (byAddress) {
      // ALSA port names end in the port's "client:port" address.
      if (name.size() > wanted.size() &&
          name.compare(name.size() - wanted.size(), wanted.size(), wanted) == 0 &&
          name[name.size() - wanted.size() - 1] == ' ') {
        return static_cast<int>(i);
      }
    } else if (lowerCase(name).find(lowerCase(wanted)) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

namespace {

class LazyMpuPort : public MpuPort {
 public:
  explicit LazyMpuPort(const Environment& environment) : environment_(environment) {}
  void writeData(std::uint8_t byte) override { port().writeData(byte); }
  void writeCommand(std::uint8_t byte) override { port().writeCommand(byte); }
  // Asking does not open the port. The answer is false before and after, since openMpuPort returns
  // no capturing port.
  bool isCapture() const override { return port_ && port_->isCapture(); }

 private:
  MpuPort& port() {
    if (!port_) port_ = openMpuPort(environment_);
    return *port_;
  }
  // Held by reference until the first byte, so the environment must outlive this port.
  const Environment& environment_;
  std::unique_ptr<MpuPort> port_;
};

// A capture into a file that is created at the first byte, so that a run in another mode
// never makes it.
class LazyFileMpuPort : public MpuPort {
 public:
  LazyFileMpuPort(std::filesystem::path path, std::string shownName)
      : path_(std::move(path)), shownName_(std::move(shownName)) {}
  void writeData(std::uint8_t byte) override { port().writeData(byte); }
  void writeCommand(std::uint8_t byte) override { port().writeCommand(byte); }
  // True before the file exists, so playback can ask before writing anything.
  bool isCapture() const override { return true; }

 private:
  MpuPort& port() {
    // A command byte also gets here and creates the file, though FileMpuPort then ignores it.
    if (!port_) port_ = std::make_unique<FileMpuPort>(path_, shownName_);
    return *port_;
  }
  std::filesystem::path path_;
  std::string shownName_;
  std::unique_ptr<MpuPort> port_;
};

}  // namespace

std::unique_ptr<MpuPort> makeMpuCapture(const std::filesystem::path& path, std::string shownName) {
  return std::make_unique<LazyFileMpuPort>(path, std::move(shownName));
}

std::unique_ptr<MpuPort> makeMpuPort(const Environment& environment) {
  return std::make_unique<LazyMpuPort>(environment);
}

std::unique_ptr<MpuPort> openMpuPort(const Environment& environment) {
  const auto wanted = environment.get("KELVORAN_MIDI_PORT");
  // The empty test comes first because front() on an empty string is undefined.
  if (wanted && !wanted->empty() && wanted->front() == '/') return openRawDevice(*wanted);
  return openSequencer(wanted);
}

}  // namespace kelvoran
