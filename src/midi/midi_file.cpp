#include "midi/midi_file.h"

#include "shell/player.h"

namespace kelvoran {

void openMidiFile(Player& player) {
  std::string& name = player.config.midiFileName;
  if (name.find('.') == std::string::npos) name += ".MID";
  // A file that cannot be opened reads like an empty one.
  player.midi.file.open(player.workFile(name));
}

}  // namespace kelvoran
