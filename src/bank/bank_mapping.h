// Which bank record gets which sound of an imported bank, and what the import could not keep.
//
// The player plays record fmNumber + 3 for a program and drumMap[note] + 3 for a drum note
// 35-81 (the fallback record 36 for the others). A record takes the instrument of the lowest
// program that selects it, or, when drum notes select it, of the lowest drum note: drums win
// where a drum note 35-59 (the kit's kicks, snares, toms, hi-hats and cymbals) shares the
// record with programs, which then play that drum; record 35, shared only with drum note 81,
// keeps its program. Where the source lacks the instrument the next one in that order is
// taken. Records nothing selects stay empty.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank_source.h"
#include "devices/fm_bank_layout.h"

namespace kelvoran {

// Who plays a record: programs 0-127 and drum notes 35-81, ascending; `fallback` for the
// record of the other drum notes.
struct RecordUsers {
  std::vector<int> programs;
  std::vector<int> drumNotes;
  bool fallback = false;
};

// By record 0-128.
std::array<RecordUsers, 129> recordUsers();

// "programs 0-2, 4; drum notes 35, 41 and every other drum note", or "" for no user.
std::string usersText(const RecordUsers& users);

enum class SoundFrom { Nothing, Program, DrumNote };

struct RecordSound {
  SoundFrom from = SoundFrom::Nothing;
  int number = 0;  // the program or the drum note
};

// How a record came to sound at the pitch its source instrument has.
enum class PitchMeans { AsPlayed, ScaledMultiples, PitchTable };

struct RecordPitch {
  PitchMeans means = PitchMeans::AsPlayed;
  int noteOffset = 0;  // the source's against MIDI's notes, in semitones
  int fixedNote = -1;  // the source's against MIDI's notes, or -1
  std::optional<SourcePitch> written;  // as the source writes them, where that differs
};

struct ImportedBank {
  FmBank bank{};
  int count = 0;  // the highest record written
  std::array<RecordSound, 129> sounds{};
  std::array<RecordPitch, 129> pitches{};
  SourceTally source;  // over the whole source, used by a record or not
  std::string sourceFormat;
  int sourceInstruments = 0;
  // Records whose instrument has a second voice: a double voice, or four operators.
  std::vector<int> secondVoiceRecords;
  std::vector<int> fourOperatorRecords;
  int heldDrums = 0;  // drum records whose held envelope was made to fade
  std::vector<int> programsWithDrumSound;
  std::vector<int> drumNotesWithProgramSound;
  // Those whose record stays empty, the source having no instrument for any of its users.
  std::vector<int> silentPrograms;
  std::vector<int> silentDrumNotes;
};

// The bank records of a source, by the rule above. Only what a record holds is kept: the
// voices (a double voice's second, a four-operator voice's second pair too) and the bits the
// bank's fields name. Drum voices are never keyed off, so a drum
// sound that would hold until its key-off is made non-sustaining, to fade as it would then.
// A note offset of whole octaves is made by scaling both operators' multiples where both
// scale exactly; other offsets and fixed notes go into the record's pitch-table entry.
ImportedBank importBank(const SourceBank& source);

// The 20h register bytes of the two operators with both multiples scaled by 2^octaves, when
// the register has both results; nothing otherwise.
std::optional<std::array<std::uint8_t, 2>> scaledMultiples(std::uint8_t modulator,
                                                           std::uint8_t carrier, int octaves);

// The records that carry a sound.
int soundingRecords(const FmBank& bank, int count);

// The 8-character name of a record from a longer one: printable characters only, words
// shortened evenly (the longest first) when they do not fit, padded with blanks.
std::string recordName(std::string_view name);

// The General MIDI name of a percussion note 35-81.
const char* drumNoteName(int note);

// The report of an import: what the source's instruments carry, how each record's pitch was
// kept, one line per kind of content left out, and the programs and drum notes that play a
// sound of the other kind, and those left silent.
std::vector<std::string> importReport(const ImportedBank& imported);

}  // namespace kelvoran
