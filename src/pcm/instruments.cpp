#include "pcm/instruments.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: the tables stay empty.
void loadInstrumentTables(Player&) {}
void selectProgram(Player&, int, int) {}

const std::string& instrumentName(const Player& player, int program) {
  return player.instruments.gmInstruments[static_cast<std::size_t>(program & 127)].name;
}

}  // namespace kelvoran
