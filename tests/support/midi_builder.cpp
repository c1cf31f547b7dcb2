/*
 * Event calls append their bytes to the one growing track at once, so their order is the order in
 * the song and each delta time counts from the event before. The finished file is put together
 * only on request, from a copy, so a builder can be extended and asked again. Nothing adds an
 * end-of-track event by itself.
 */
#include "support/midi_builder.h"

namespace kelvoran::test {
namespace {

void append32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

}  // namespace

Bytes varLen(std::uint32_t value) {
  Bytes out{static_cast<unsigned char>(value & 0x7F)};
  // Groups of seven bits go in from the lowest up, each ahead of the last, and all but the final
  // byte carry the top bit: 200 becomes 81 48 hex, and 0 stays a single zero byte.
  for (value >>= 7; value != 0; value >>= 7) {
    out.insert(out.begin(), static_cast<unsigned char>((value & 0x7F) | 0x80));
  }
  return out;
}

MidiBuilder& MidiBuilder::raw(std::initializer_list<int> bytes) {
  for (int b : bytes) track.push_back(static_cast<unsigned char>(b));
  return *this;
}

MidiBuilder& MidiBuilder::at(std::uint32_t delta, std::initializer_list<int> bytes) {
  const Bytes d = varLen(delta);
  track.insert(track.end(), d.begin(), d.end());
  return raw(bytes);
}

MidiBuilder& MidiBuilder::noteOn(std::uint32_t delta, int channel, int note, int velocity) {
  // The channel is merged into the status byte, so it must be 0-15.
  return at(delta, {0x90 | channel, note, velocity});
}

MidiBuilder& MidiBuilder::noteOff(std::uint32_t delta, int channel, int note, int velocity) {
  return at(delta, {0x80 | channel, note, velocity});
}

MidiBuilder& MidiBuilder::program(std::uint32_t delta, int channel, int program) {
  return at(delta, {0xC0 | channel, program});
}

MidiBuilder& MidiBuilder::meta(std::uint32_t delta, int type, const std::string& data) {
  at(delta, {0xFF, type});
  const Bytes length = varLen(static_cast<std::uint32_t>(data.size()));
  track.insert(track.end(), length.begin(), length.end());
  track.insert(track.end(), data.begin(), data.end());
  return *this;
}

MidiBuilder& MidiBuilder::tempo(std::uint32_t delta, std::uint32_t microseconds) {
  // Three bytes, highest first: 500000 gives 07 A1 20 hex.
  return at(delta, {0xFF, 0x51, 0x03, static_cast<int>(microseconds >> 16 & 0xFF),
                    static_cast<int>(microseconds >> 8 & 0xFF), static_cast<int>(microseconds & 0xFF)});
}

MidiBuilder& MidiBuilder::endOfTrack(std::uint32_t delta) { return at(delta, {0xFF, 0x2F, 0x00}); }

Bytes MidiBuilder::file() const {
  Bytes out{'M', 'T', 'h', 'd'};
  // Written as set, not measured, unlike the track length below.
  append32(out, headerLength);
  out.push_back(formatHigh);
  out.push_back(formatLow);
  out.push_back(0);
  out.push_back(1);
  out.push_back(static_cast<unsigned char>(division >> 8));
  out.push_back(static_cast<unsigned char>(division & 0xFF));
  out.insert(out.end(), headerExtra.begin(), headerExtra.end());
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  append32(out, static_cast<std::uint32_t>(track.size()));
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

}  // namespace kelvoran::test
