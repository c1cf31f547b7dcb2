#include "display/live_display.h"

#include "shell/player.h"

namespace kelvoran {

// Not built yet: the playing screen does not follow the music.
void refreshTimeline(Player&, float) {}
void showNoteOn(Player&, int, int) {}
void showNoteOff(Player&, int) {}
void showProgramChange(Player&, int, int) {}
void showLyricText(Player&, const std::string&) {}
void showTempoChange(Player&, float) {}
void showSmpteOffset(Player&, const std::string&) {}
void showChannelPrefix(Player&) {}
void showEndOfTrack(Player&) {}
void showFmVoice(Player&, int, int, const std::string&) {}

}  // namespace kelvoran
