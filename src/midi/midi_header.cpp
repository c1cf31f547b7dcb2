#include "midi/midi_header.h"

#include "midi/readers.h"

namespace kelvoran {
namespace {

// The header chunk as read, in file order (numbers big-endian):
//   offset  size  field
//   0       4     "MThd"
//   4       4     header length (6; extra bytes are skipped)
//   8       2     format: the low byte must be 0
//   10      2     number of tracks (not used)
//   12      2     division, ticks per quarter note
//   14      4     track chunk tag (not compared)
//   18      4     track length (not used: events are read to the end of the file)
//   22      -     first delta time
constexpr const char* headerTag = "MThd";
constexpr int standardHeaderLength = 6;

}  // namespace

MidiHeader readMidiHeader(ByteReader& file) {
  MidiHeader header;
  for (const char* tag = headerTag; *tag != '\0'; ++tag) {
    if (readByte(file) != static_cast<unsigned char>(*tag)) return header;
  }
  const float headerLength = read32(file);
  readByte(file);
  if (readByte(file) != 0) {
    header.check = MidiHeader::Check::MultiTrack;
    return header;
  }
  read16(file);
  header.division = read16(file);
  if (header.division == 0) return header;
  // A longer header chunk is honoured: its extra bytes are not taken for the track header.
  auto extra = static_cast<std::int64_t>(headerLength) - standardHeaderLength;
  for (; extra > 0 && !file.exhausted(); --extra) readByte(file);
  for (int i = 0; i < 4; ++i) readByte(file);
  read32(file);
  header.check = MidiHeader::Check::Valid;
  return header;
}

}  // namespace kelvoran
