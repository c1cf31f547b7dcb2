// Timing of the live outputs: the calibrated delay, delta-time waits, tempo and speed keys.
#pragma once

#include <cstdint>

namespace kelvoran {

struct Player;

struct Timing {
  float tempoBpm = 0;          // quarter notes per minute
  float deltaTicks = 0;        // the current event's delta time
  std::int32_t delayLoops = 0; // counting-loop iterations per second, scaled by the speed keys
  float waitCompensation = 0;  // seconds the output already spent since the last wait
};

void calibrateDelay(Player& player);
void waitDelta(Player& player);
void speedKey(Player& player, int key);
void tempoFromEvent(Player& player, std::int32_t microseconds);

}  // namespace kelvoran
