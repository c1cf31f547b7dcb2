// Builds small Standard MIDI Files byte by byte for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kelvoran::test {

using Bytes = std::vector<unsigned char>;

// The variable-length quantity of a number.
Bytes varLen(std::uint32_t value);

struct MidiBuilder {
  std::uint16_t division = 96;
  std::uint8_t formatHigh = 0;
  std::uint8_t formatLow = 0;
  std::uint32_t headerLength = 6;
  Bytes headerExtra;  // bytes after the division, counted in headerLength by the caller
  Bytes track;        // everything after the track header

  // An event: its delta time, then the bytes as given.
  MidiBuilder& at(std::uint32_t delta, std::initializer_list<int> bytes);
  MidiBuilder& raw(std::initializer_list<int> bytes);
  MidiBuilder& noteOn(std::uint32_t delta, int channel, int note, int velocity);
  MidiBuilder& noteOff(std::uint32_t delta, int channel, int note, int velocity = 64);
  MidiBuilder& program(std::uint32_t delta, int channel, int program);
  MidiBuilder& meta(std::uint32_t delta, int type, const std::string& data);
  MidiBuilder& text(std::uint32_t delta, const std::string& text) { return meta(delta, 0x01, text); }
  MidiBuilder& tempo(std::uint32_t delta, std::uint32_t microseconds);
  MidiBuilder& endOfTrack(std::uint32_t delta = 0);

  Bytes file() const;
};

}  // namespace kelvoran::test
