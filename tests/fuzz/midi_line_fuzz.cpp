// Fuzzes the assembler of a live raw MIDI input: any byte stream gives only whole messages, a
// system-exclusive one within the limit, and the resets it recognises. Input: the stream.
#include <cstddef>
#include <cstdint>

#include "platform/midi_message_assembler.h"

namespace {

// The data bytes a status takes, -1 for system exclusive: what a whole message must have.
int dataBytesOf(std::uint8_t status) {
  if (status == 0xF0) return -1;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status == 0xF2) return 2;
  if (status >= 0xF6) return 0;
  const int kind = status >> 4;
  return kind == 0xC || kind == 0xD ? 1 : 2;
}

void checkWhole(const std::vector<std::uint8_t>& m) {
  if (m.empty() || m[0] < 0x80 || m[0] == 0xF4 || m[0] == 0xF5 || m[0] == 0xF7) __builtin_trap();
  const int data = dataBytesOf(m[0]);
  if (data < 0) {
    if (m.size() < 2 || m.size() > kelvoran::liveSysExLimit || m.back() != 0xF7) __builtin_trap();
    for (std::size_t i = 1; i + 1 < m.size(); ++i) {
      if (m[i] >= 0x80) __builtin_trap();
    }
    return;
  }
  if (m.size() != static_cast<std::size_t>(data) + 1) __builtin_trap();
  for (std::size_t i = 1; i < m.size(); ++i) {
    if (m[i] >= 0x80) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kelvoran::MidiMessageAssembler assembler(kelvoran::liveSysExLimit);
  for (std::size_t i = 0; i < size; ++i) {
    if (!assembler.feed(data[i])) continue;
    checkWhole(assembler.message());
    (void)kelvoran::resetsChannels(assembler.message());
  }
  return 0;
}
