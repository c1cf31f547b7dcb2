#include "devices/fm_bank.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: the bank stays empty.
void loadFmBank(Player&) {}

}  // namespace kelvoran
