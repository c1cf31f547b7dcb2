/*
 * Serves a song file as an event source: the reader and the position queries share one byte file,
 * so each query reflects how far reading has got.
 */
#include "midi/event_source.h"

#include "midi/midi_file.h"
#include "midi/song_length.h"

namespace kelvoran {

FileEventSource::FileEventSource(MidiInput& midi) : midi_(midi), reader_(midi.file) {}

int FileEventSource::lyricType() const { return midi_.lyricType; }

std::optional<double> FileEventSource::lengthSeconds() const { return midi_.lengthSeconds; }

std::optional<double> FileEventSource::secondsRead() const {
  return songSecondsBefore(midi_.content, midi_.file.position());
}

std::optional<EventSource::Place> FileEventSource::place() const {
  return Place{midi_.file.position(), reader_.runningStatus()};
}

bool FileEventSource::returnTo(const Place& place) {
  // The running status is restored after a successful seek, so a refused one leaves the reader
  // unchanged.
  if (!midi_.file.seek(place.position)) return false;
  reader_.resume(place.runningStatus);
  return true;
}

std::optional<double> FileEventSource::shareRead() const {
  const ByteReader& file = midi_.file;
  // An empty file counts as wholly read, avoiding 0 / 0.
  return file.size() > 0 ? static_cast<double>(file.position()) / file.size() : 1.0;
}

}  // namespace kelvoran
