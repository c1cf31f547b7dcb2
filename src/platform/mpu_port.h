// The two ports of an MPU-401 interface in UART mode. Port P is the data port: its bytes go
// out on the MIDI line. Port P + 1 is the command port (FFh reset, 3Fh enter UART mode).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelvoran {

struct Environment;

struct MpuPort {
  virtual ~MpuPort() = default;
  virtual void writeData(std::uint8_t byte) = 0;
  virtual void writeCommand(std::uint8_t byte) = 0;
  // Whether the bytes only go to a file, so playback need not wait in real time.
  virtual bool isCapture() const { return false; }
};

// An interface that is not there: every byte is lost, as on a machine without one.
struct NullMpuPort : MpuPort {
  void writeData(std::uint8_t) override {}
  void writeCommand(std::uint8_t) override {}
};

// The MPU-401 of this machine, chosen by the environment (a capture into a file, -o or
// KELVORAN_MIDI_FILE, is made by makeMpuCapture on the checked output file instead):
// - KELVORAN_MIDI_PORT=/PATH: a raw MIDI device (or FIFO), written byte by byte in real time;
// - otherwise the ALSA sequencer: KELVORAN_MIDI_PORT picks the destination by client:port or by
//   a part of its name; without it the first port that is not a "Midi Through" port, or else a
//   virtual port "Kelvoran" for the user to connect.
// Without a sequencer one warning goes to standard error and the bytes are lost.
std::unique_ptr<MpuPort> openMpuPort(const Environment& environment);

// The same, opened at its first byte, so runs in other modes never touch the sequencer.
std::unique_ptr<MpuPort> makeMpuPort(const Environment& environment);

// Every data byte raw into the file, which is created at the first byte; failures name it as
// `shownName` (by default its path).
std::unique_ptr<MpuPort> makeMpuCapture(const std::filesystem::path& path, std::string shownName = {});

// Which of the sequencer's port names the KELVORAN_MIDI_PORT text picks (-1 for none):
// "client:port" matches the port with that address, any other text a part of a name.
int pickMidiPort(const std::vector<std::string>& names, const std::string& wanted);

}  // namespace kelvoran
