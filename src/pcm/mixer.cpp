#include "pcm/mixer.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: delta times render no samples.
void renderDelta(Player&, float) {}

}  // namespace kelvoran
