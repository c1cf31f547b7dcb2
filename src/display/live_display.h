// The fields of the playing screen that follow the music.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/console.h"

namespace kelvoran {

struct Player;

// The track-history strings as the loader sets them (initTrackHistory): for the separator row
// 20 x "─" then "↓", for each channel 20 spaces then "│"; the last character is a start marker.
std::array<std::string, 17> initialTrackHistory();

struct Display {
  float songTicks = 0;
  float lastBarTick = 0;
  float lastHistoryTick = 0;
  std::array<std::int16_t, 17> barLevel{};  // by one-based channel 1-16
  std::int16_t lyricColumn = 1;
  std::string pendingLyric;
  std::array<std::string, 17> trackHistory = initialTrackHistory();  // always 21 characters
  double songSeconds = 0;          // song time played so far, before the speed keys
  std::int64_t shownSecond = -1;   // the whole second the position display shows; -1 none yet
  std::string songOfList;          // "song 3/12" beside the position; empty for a song alone
};

void refreshTimeline(Player& player, float deltaTicks);
void showNoteOn(Player& player, int channel, int velocity);
void showNoteOff(Player& player, int channel);
void showProgramChange(Player& player, int channel, int program);
void showLyricText(Player& player, const std::string& text);
void showTempoChange(Player& player, float bpm);
void showSmpteOffset(Player& player, const std::string& payload);
void showChannelPrefix(Player& player);
void showEndOfTrack(Player& player);
void showFmVoice(Player& player, int channel, int voice, const std::string& drumName);

// The notices of the keys, in the place of the tempo notice (until the next history scroll),
// and the song's position on the status row. They leave the cursor and colours as they were,
// so the screen's other fields land where they always do.
void showPausedNotice(Console& console);
void showSpeedNotice(Console& console, std::int32_t percent);
// `songOfList` ("song 3/12", or empty) follows the position.
void showSongPosition(Console& console, double seconds, double lengthSeconds,
                      const std::string& songOfList = "");

}  // namespace kelvoran
