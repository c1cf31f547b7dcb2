// The built-in General MIDI instrument table and drum map.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvoran {

struct GmInstrument {
  std::string name;
  std::int16_t fmNumber = 0;
  double decay = 0;
  float waveform = 0;  // 0 sine, 1 three-level square, anything else silent
  float attack = 0;
};

struct Instruments {
  std::array<GmInstrument, 128> gmInstruments{};
  std::array<std::int16_t, 82> drumMap{};  // notes 35-81 used
};

// How the tables pick FM bank records: a program plays record fmNumber + 3, a drum note 35-81
// record drumMap[note] + 3, and every other drum note the fallback record.
inline constexpr int fmRecordOffset = 3;
inline constexpr int firstMappedDrum = 35;
inline constexpr int lastMappedDrum = 81;
inline constexpr int fallbackDrumRecord = 36;

// The built-in table values that loadInstrumentTables copies, for the bank tools, which have
// no player: the name of program 0-127, and the record a program or a drum note 0-127 plays.
const char* builtInInstrumentName(int program);
// The length of the built-in table's longest name ("Electric Bass(finger)"): the most of a
// name the playing screen shows.
std::size_t builtInNameWidth();
int builtInProgramRecord(int program);
int builtInDrumRecord(int note);

// The tables as the run uses them: a PCM loudness base above 110 makes every instrument play
// the three-level square.
void loadInstrumentTables(Instruments& tables, std::int16_t pcmLevelBase);
// The FM bank record a program change selects for its channel.
int programRecord(const Instruments& tables, int program);
const std::string& instrumentName(const Instruments& tables, int program);

}  // namespace kelvoran
