/*
 * Takes in the instrument slots that the format readers deliver and gives those readers their name
 * and length helpers. Each slot goes through put, which drops silent instruments before the tally
 * counts pitches and second voices.
 */
#include "bank/bank_source.h"

#include <algorithm>

namespace kelvoran {

std::optional<SourceInstrument> soundingInstrument(SourceInstrument instrument) {
  const auto& r = instrument.registers;
  if (std::all_of(r.begin(), r.end(), [](std::uint8_t b) { return b == 0; })) return std::nullopt;
  return instrument;
}

SourcePitch writtenPitch(const SourceInstrument& instrument) {
  return instrument.written.value_or(SourcePitch{instrument.noteOffset, instrument.fixedNote});
}

SourceTally& SourceTally::operator+=(const SourceTally& more) {
  noteOffsets += more.noteOffsets;
  fixedNotes += more.fixedNotes;
  secondVoices += more.secondVoices;
  fourOperators += more.fourOperators;
  return *this;
}

void SourceBank::put(std::optional<SourceInstrument>& slot,
                     std::optional<SourceInstrument> instrument) {
  // Counted before anything is dropped, so blank and silent slots are in the total.
  ++instrumentCount;
  slot = instrument ? soundingInstrument(*std::move(instrument)) : std::nullopt;
  if (!slot) return;
  const SourcePitch written = writtenPitch(*slot);
  // The written pitch decides: a GENMIDI offset of 0 is held as 12 but not tallied.
  tally.noteOffsets += written.noteOffset != 0;
  tally.fixedNotes += written.fixedNote.has_value();
  tally.secondVoices += slot->secondVoice;
  tally.fourOperators += slot->fourOperator;
}

std::string sourceName(std::string_view bytes, std::size_t at, std::size_t size) {
  const std::string_view field = bytes.substr(at, size);
  // Without a zero byte, find gives npos and the whole field is the name.
  return std::string(field.substr(0, field.find('\0')));
}

void requireLength(std::string_view bytes, std::size_t needed, const std::string& what) {
  if (bytes.size() < needed) {
    throw BankError("truncated " + what + ": " + std::to_string(needed) + " bytes needed, " +
                    std::to_string(bytes.size()) + " found");
  }
}

}  // namespace kelvoran
