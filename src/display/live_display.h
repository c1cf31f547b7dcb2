// The fields of the playing screen that follow the music.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kelvoran {

struct Player;

struct Display {
  float songTicks = 0;
  float lastBarTick = 0;
  float lastHistoryTick = 0;
  std::array<std::int16_t, 17> barLevel{};  // by one-based channel 1-16
  std::int16_t lyricColumn = 1;
  std::string pendingLyric;
  std::array<std::string, 17> trackHistory{};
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

}  // namespace kelvoran
