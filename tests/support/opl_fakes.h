// Stand-ins for the FM chip's port, the audio output and the register capture that record
// what reaches them, in one shared log so tests can see writes and samples in their order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devices/fm_voices.h"
#include "devices/opl.h"
#include "midi/channel_state.h"
#include "midi/instruments.h"
#include "platform/audio_output.h"
#include "platform/opl_capture.h"
#include "platform/opl_port.h"

namespace kelvoran::test {

// A register write (reg 000h-1FFh, value), or frames played or waited (reg -1, value frames).
struct OplEvent {
  int reg;
  std::int64_t value;
  bool operator==(const OplEvent&) const = default;
};

using OplWrites = std::vector<std::pair<int, int>>;

struct RecordingOplPort : OplPort {
  OplWrites writes;
  std::vector<OplEvent>* log = nullptr;
  AudioSource* heard = nullptr;  // the chip's sound, if a test gives it one
  void write(int reg, int value) override {
    writes.emplace_back(reg, value);
    if (log != nullptr) log->push_back({reg, value});
  }
  AudioSource* sound() override { return heard; }
};

// An output that pulls every frame it plays from the source, as a real one does, and keeps
// the count of each play and the last block's samples.
struct RecordingAudioOutput : AudioOutput {
  bool available = true;  // whether open() finds a device
  int opens = 0;
  bool opened = false;
  std::vector<std::int64_t> plays;
  std::vector<std::int16_t> lastBlock;
  std::vector<OplEvent>* log = nullptr;
  bool open() override {
    ++opens;
    opened = available;
    return opened;
  }
  bool isOpen() const override { return opened; }
  void play(AudioSource& source, std::int64_t frames) override {
    plays.push_back(frames);
    if (log != nullptr) log->push_back({-1, frames});
    for (std::int64_t left = frames; left > 0;) {
      const int n = static_cast<int>(std::min<std::int64_t>(left, 4096));
      lastBlock.assign(2 * static_cast<std::size_t>(n), 0);
      source.render(lastBlock.data(), n);
      left -= n;
    }
  }
  std::string close() override { return {}; }
};

struct RecordingOplCapture : OplCapture {
  OplWrites writes;
  std::vector<std::int64_t> waits;
  void write(int reg, int value) override { writes.emplace_back(reg, value); }
  void wait(std::int64_t samples) override { waits.push_back(samples); }
  std::string close() override { return {}; }
};

// Where the FM voices show the voice a note took: each call as (channel, voice, drum name).
struct RecordingFmVoiceDisplay : FmVoiceDisplay {
  struct Shown {
    int channel, voice;
    std::string drumName;
    int chip = 0;  // 0: one chip
    bool operator==(const Shown&) const = default;
  };
  std::vector<Shown> shown;
  void showFmVoice(int channel, std::optional<int> chip, int voice, const std::string& drumName) override {
    shown.push_back({channel, voice, drumName, chip.value_or(0)});
  }
};

// The FM voices alone on a recording port of `chips` OPL3 chips, with the bank, tables and
// channel state they read, all empty to begin with.
struct RecordedFmVoices {
  explicit RecordedFmVoices(int chips = 1) : chip(port, noOplCapture(), chips) {}
  RecordingOplPort port;
  OplChip chip;
  FmBank bank{};
  Instruments instruments;
  ChannelState channels;
  RecordingFmVoiceDisplay display;
  FmVoices fm{chip, bank, instruments, channels, display};
};

}  // namespace kelvoran::test
