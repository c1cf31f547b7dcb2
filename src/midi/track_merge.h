// Merging a Standard MIDI File of any format into the single track of format 0, which is the
// only format the player reads.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelvoran {

class MidiFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file as one format-0 track: events keep their absolute times, events of equal time
// keep the order of their tracks, and one end-of-track closes it. Format-2 tracks are
// independent sequences and are joined one after another. Throws MidiFormatError. Needs
// about the merged file's size in memory besides the file.
std::string mergeToFormat0(std::string_view file);
std::vector<std::uint8_t> mergeToFormat0(const std::vector<std::uint8_t>& file);

}  // namespace kelvoran
