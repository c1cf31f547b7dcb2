/*
 * Fits a source bank, which has a sound per program and per drum note, into the records of a bank,
 * where several programs and drum notes can share one record. importBank goes through the records,
 * takes for each the first of its users that the source has a sound for, and lets writeRecord
 * store registers, second voice, name and pitch. What was changed, shared or left silent is noted
 * in the ImportedBank on the way. importReport later turns those notes into lines of text and
 * looks at nothing else, so it needs a finished import.
 */
#include "bank/bank_mapping.h"

#include <algorithm>
#include <cctype>

#include "midi/instruments.h"

namespace kelvoran {
namespace {

constexpr int programCount = 128;
// Drum notes up to this one are the core of the kit; a record they share with programs
// sounds like them.
constexpr int lastCoreDrumNote = 59;
constexpr std::size_t nameLength = fmBankFile::nameSize;
// Bit 5 of the 20h registers: the envelope holds at its sustain level until key-off.
constexpr std::uint8_t sustainingBit = 0x20;

// The General MIDI percussion names of notes 35-81.
constexpr const char* drumNames[] = {
    "Acoustic Bass Drum", "Bass Drum 1",    "Side Stick",     "Acoustic Snare", "Hand Clap",
    "Electric Snare",     "Low Floor Tom",  "Closed Hi-Hat",  "High Floor Tom", "Pedal Hi-Hat",
    "Low Tom",            "Open Hi-Hat",    "Low-Mid Tom",    "Hi-Mid Tom",     "Crash Cymbal 1",
    "High Tom",           "Ride Cymbal 1",  "Chinese Cymbal", "Ride Bell",      "Tambourine",
    "Splash Cymbal",      "Cowbell",        "Crash Cymbal 2", "Vibraslap",      "Ride Cymbal 2",
    "Hi Bongo",           "Low Bongo",      "Mute Hi Conga",  "Open Hi Conga",  "Low Conga",
    "High Timbale",       "Low Timbale",    "High Agogo",     "Low Agogo",      "Cabasa",
    "Maracas",            "Short Whistle",  "Long Whistle",   "Short Guiro",    "Long Guiro",
    "Claves",             "Hi Wood Block",  "Low Wood Block", "Mute Cuica",     "Open Cuica",
    "Mute Triangle",      "Open Triangle",
};

struct Candidate {
  SoundFrom from;
  // A program number or a drum note, depending on from; the two ranges overlap, so neither field
  // means anything alone.
  int number;
};

// The instruments that may sound in a record, in the order of the rule.
std::vector<Candidate> candidates(const RecordUsers& users) {
  std::vector<Candidate> programs;
  std::vector<Candidate> drums;
  for (int p : users.programs) programs.push_back({SoundFrom::Program, p});
  for (int n : users.drumNotes) drums.push_back({SoundFrom::DrumNote, n});
  // The front note is the lowest, because recordUsers adds notes in rising order. A record shared
  // by program 3 and note 35 tries the drum first; with note 70 instead, the program goes first.
  const bool drumsFirst =
      !drums.empty() && (programs.empty() || users.drumNotes.front() <= lastCoreDrumNote);
  std::vector<Candidate>& first = drumsFirst ? drums : programs;
  std::vector<Candidate>& second = drumsFirst ? programs : drums;
  // The other kind is kept as a reserve: it is used when the source has no sound for the preferred
  // one.
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// Returns a reference into the source bank, which must outlive it. Drums are indexed by the note
// number itself.
const std::optional<SourceInstrument>& sourceOf(const SourceBank& source, Candidate c) {
  const auto index = static_cast<std::size_t>(c.number);
  return c.from == SoundFrom::Program ? source.programs[index] : source.drums[index];
}

// Only the bits the bank's fields name; a drum's held envelope made to fade.
std::array<std::uint8_t, 11> recordRegisters(const std::array<std::uint8_t, 11>& registers,
                                             bool drum, bool& held) {
  std::array<std::uint8_t, 11> r{};
  for (std::size_t k = 0; k < r.size(); ++k) r[k] = registers[k] & fmNamedBits[k];
  // Worked out before the bits are cleared below, and one sustaining operator is enough. A drum's
  // 21h becomes 01h and counts as held.
  held = drum && ((r[0] | r[1]) & sustainingBit) != 0;
  if (drum) {
    r[0] &= static_cast<std::uint8_t>(~sustainingBit);
    r[1] &= static_cast<std::uint8_t>(~sustainingBit);
  }
  return r;
}

// The multiples the 20h register's low nibble selects, in halves: 0 is one half, 11 and 13
// repeat 10 and 12, 14 repeats 15.
constexpr std::array<int, 16> multipleHalves = {1,  2,  4,  6,  8,  10, 12, 14,
                                                16, 18, 20, 20, 24, 24, 30, 30};
constexpr std::uint8_t multipleBits = 0x0F;
constexpr int semitonesPerOctave = 12;
constexpr int mostTranspose = 127;
constexpr int highestNote = 127;  // a source byte can name more than MIDI has
constexpr int mostOctaves = 4;  // more would scale 1 half past 15

// The register value for a multiple in halves, or -1 when the register has none.
int multipleCode(int halves) {
  // The first match wins, so a repeated multiple gets its lower code: 20 halves give 10, 24 give
  // 12 and 30 give 14.
  const auto* found = std::find(multipleHalves.begin(), multipleHalves.end(), halves);
  return found == multipleHalves.end() ? -1 : static_cast<int>(found - multipleHalves.begin());
}

// Moves one operator by whole octaves and keeps the upper four bits of the register. Code 4 is 8
// halves: one octave up makes 16 halves, code 8, and one down makes 4 halves, code 2. Code 9 has
// no octave above, as 36 halves are not in the table. The octaves become a shift count, so the
// caller must keep them small; pitchRecord allows at most mostOctaves either way.
std::optional<std::uint8_t> scaledMultiple(std::uint8_t reg20, int octaves) {
  int halves = multipleHalves[reg20 & multipleBits];
  if (octaves >= 0) {
    halves <<= octaves;
  } else if (halves % (1 << -octaves) == 0) {
    halves >>= -octaves;
  } else {
    return std::nullopt;
  }
  // An even division is not enough: 6 halves one octave down are 3, a multiple the register does
  // not have.
  const int code = multipleCode(halves);
  if (code < 0) return std::nullopt;
  return static_cast<std::uint8_t>((reg20 & ~multipleBits) | code);
}

// The pitch the source gives the instrument, made in the record: by its multiples where the
// offset is whole octaves that both scale by, else by its entry in the pitch table.
RecordPitch pitchRecord(FmInstrument& target, const SourceInstrument& instrument) {
  // Starts from what the source asked for, with -1 for no fixed note, so the report can show the
  // source's own offset even where the record holds a clamped one.
  RecordPitch made{PitchMeans::AsPlayed, instrument.noteOffset, instrument.fixedNote.value_or(-1),
                   instrument.written};
  if (instrument.noteOffset == 0 && !instrument.fixedNote) return made;
  // Division and remainder both round toward zero, so negative offsets work as well: -24 gives -2
  // octaves with no remainder, while -7 leaves -7 and is not whole octaves.
  const int octaves = instrument.noteOffset / semitonesPerOctave;
  const bool wholeOctaves = instrument.noteOffset % semitonesPerOctave == 0;
  auto& r = target.registers;
  auto& r2 = target.second.registers;
  auto scaled = wholeOctaves && octaves != 0 && std::abs(octaves) <= mostOctaves
                    ? scaledMultiples(r[0], r[1], octaves)
                    : std::nullopt;
  // A second voice is scaled with the first, or neither is.
  const bool second = target.second.kind != FmVoiceKind::Single;
  const auto secondScaled = scaled && second ? scaledMultiples(r2[0], r2[1], octaves) : std::nullopt;
  // If the second voice cannot be scaled, the first one's result is dropped too and the whole
  // offset goes to the pitch table; otherwise the two voices would drift apart.
  if (second && !secondScaled) scaled.reset();
  if (scaled) {
    r[0] = (*scaled)[0];
    r[1] = (*scaled)[1];
    if (secondScaled) {
      r2[0] = (*secondScaled)[0];
      r2[1] = (*secondScaled)[1];
    }
  } else {
    // Set only when the multiples were not scaled, or the offset would be applied twice.
    target.pitch.transpose = std::clamp(instrument.noteOffset, -mostTranspose, mostTranspose);
  }
  // The -1 for no fixed note passes through unchanged, while a source note of 200 becomes 127.
  target.pitch.fixedNote = std::min(made.fixedNote, highestNote);
  // A fixed note can only be kept in the pitch table, so it decides the answer even when the
  // offset was made by scaling.
  made.means =
      scaled && !instrument.fixedNote ? PitchMeans::ScaledMultiples : PitchMeans::PitchTable;
  return made;
}

// Fills one record from the chosen instrument. The registers and the second voice must be in place
// before pitchRecord runs, because it looks at the second voice's kind and rewrites the multiples
// of both voices where they stand.
void writeRecord(ImportedBank& imported, int record, Candidate c,
                 const SourceInstrument& instrument) {
  FmInstrument& target = imported.bank[static_cast<std::size_t>(record)];
  const bool drum = c.from == SoundFrom::DrumNote;
  bool held = false;
  target.registers = recordRegisters(instrument.registers, drum, held);
  if (instrument.fourOperator || instrument.secondVoice) {
    bool secondHeld = false;
    // Four operators take precedence if the source marks both. The detune may reach -128, while
    // the transposition stops at -127.
    target.second = {instrument.fourOperator ? FmVoiceKind::FourOperator : FmVoiceKind::DoubleVoice,
                     std::clamp(instrument.secondTranspose, -mostTranspose, mostTranspose),
                     std::clamp(instrument.secondDetune, -mostTranspose - 1, mostTranspose),
                     recordRegisters(instrument.secondRegisters, drum, secondHeld)};
    held = held || secondHeld;
  }
  // Adds 0 or 1, so a record whose two voices are both held counts once.
  imported.heldDrums += held;
  const std::string fallbackName = drum ? drumNoteName(c.number) : builtInInstrumentName(c.number);
  std::string name = recordName(instrument.name);
  // A source name that is blank or has no printable character gives only spaces; the General MIDI
  // drum name or the built-in program name is used instead.
  if (name.find_first_not_of(' ') == std::string::npos) name = recordName(fallbackName);
  std::copy(name.begin(), name.end(), target.name.begin());
  const auto at = static_cast<std::size_t>(record);
  imported.sounds[at] = {c.from, c.number};
  imported.pitches[at] = pitchRecord(target, instrument);
  // The highest record written, not how many there are: records 1 and 40 alone give 40.
  imported.count = std::max(imported.count, record);
  if (instrument.secondVoice) imported.secondVoiceRecords.push_back(record);
  if (instrument.fourOperator) imported.fourOperatorRecords.push_back(record);
}

void append(std::vector<int>& list, const std::vector<int>& more) {
  list.insert(list.end(), more.begin(), more.end());
}

// "0-2, 4, 5" for 0, 1, 2, 4, 5.
std::string numberRanges(const std::vector<int>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(numbers[i]);
    // A dash is used from three numbers up; a run of two is written as two numbers.
    if (j > i + 1) {
      text += "-" + std::to_string(numbers[j]);
    } else if (j == i + 1) {
      text += ", " + std::to_string(numbers[j]);
    }
    i = j + 1;
  }
  return text;
}

// "program 56 Trumpet" or "drum note 38 Acoustic Snare": whose instrument a record holds.
std::string soundText(const RecordSound& sound) {
  return sound.from == SoundFrom::DrumNote
             ? "drum note " + std::to_string(sound.number) + " " + drumNoteName(sound.number)
             : "program " + std::to_string(sound.number) + " " +
                   builtInInstrumentName(sound.number);
}

// Zero has no sign, and to_string already writes the minus.
std::string signedNumber(int n) { return (n > 0 ? "+" : "") + std::to_string(n); }

std::string pitchText(const SourcePitch& pitch) {
  // A fixed note is shown alone, without any offset.
  if (pitch.fixedNote) return "fixed note " + std::to_string(*pitch.fixedNote);
  return signedNumber(pitch.noteOffset);
}

// "record 70 (program 56 Trumpet, -12)": the record, whose sound it is, and its pitch; where
// the source writes it otherwise, also that: "(program 0 Acoustic Grand Piano, +12 for
// GENMIDI's 0)".
std::string pitchItem(const ImportedBank& imported, int record) {
  const auto at = static_cast<std::size_t>(record);
  const RecordPitch& p = imported.pitches[at];
  SourcePitch kept{p.noteOffset, {}};
  // The -1 of the record goes back to an empty value, so that the comparison with a neutral pitch
  // below works.
  if (p.fixedNote >= 0) kept.fixedNote = p.fixedNote;
  std::string detail;
  // A neutral pitch is still shown when the source wrote something else: a GENMIDI offset of -12
  // reads "0 for GENMIDI's -12".
  if (kept != SourcePitch{} || p.written) detail = ", " + pitchText(kept);
  if (p.written) detail += " for " + imported.sourceFormat + "'s " + pitchText(*p.written);
  return "record " + std::to_string(record) + " (" + soundText(imported.sounds[at]) + detail + ")";
}

// Whether the record is listed among the ways its pitch was kept: as played, only where the
// source wrote an offset that MIDI's notes cancel.
bool pitchListed(const RecordPitch& p, PitchMeans means) {
  if (p.means != means) return false;
  return means != PitchMeans::AsPlayed || (p.written && *p.written != SourcePitch{});
}

// One line per way a pitch was kept, naming every record it was kept for; first, for a source
// whose notes are not MIDI's, how its pitches were read.
void pitchLines(const ImportedBank& imported, std::vector<std::string>& lines) {
  // A pitch has a written value only where the source's own differs in its counting, so one such
  // record is enough to call for the explanation.
  const bool ownNotes = std::any_of(imported.pitches.begin(), imported.pitches.end(),
                                    [](const RecordPitch& p) { return p.written.has_value(); });
  if (ownNotes) {
    lines.push_back(imported.sourceFormat +
                    "'s notes sound an octave above MIDI's: each note offset is kept as the "
                    "offset + 12, each fixed note as the note + 12 without the offset");
  }
  const std::pair<PitchMeans, const char*> ways[] = {
      {PitchMeans::AsPlayed, "notes played as they arrive, the offset + 12 being 0"},
      {PitchMeans::ScaledMultiples,
       "note offset of whole octaves made by scaling both operators' multiples"},
      {PitchMeans::PitchTable, "note offset or fixed note kept in the pitch table"},
  };
  for (const auto& [means, what] : ways) {
    std::string items;
    int count = 0;
    // Record numbers start at 1, and count is the highest one written, so no record with a sound
    // is passed over.
    for (int record = 1; record <= imported.count; ++record) {
      if (!pitchListed(imported.pitches[static_cast<std::size_t>(record)], means)) continue;
      items += (items.empty() ? " " : ", ") + pitchItem(imported, record);
      ++count;
    }
    if (count > 0) {
      lines.push_back(std::string(what) + ": " + std::to_string(count) +
                      (count > 1 ? " records:" : " record:") + items);
    }
  }
}

// "WHAT: record 35 (program 3 Honky-tonk Piano)", when any record is listed.
void recordsLine(const ImportedBank& imported, const std::vector<int>& records, const char* what,
                 std::vector<std::string>& lines) {
  // Besides avoiding an empty line, this keeps pop_back below from removing the colon: it expects
  // the comma of a last item.
  if (records.empty()) return;
  std::string line = std::string(what) + ":";
  for (int record : records) {
    line += " record " + std::to_string(record) + " (" +
            soundText(imported.sounds[static_cast<std::size_t>(record)]) + "),";
  }
  line.pop_back();
  lines.push_back(line);
}

}  // namespace

std::array<RecordUsers, 129> recordUsers() {
  // Indexed by record number, which is why there are 129 entries for records up to 128.
  std::array<RecordUsers, 129> users;
  // Both loops run upward, so each record's lists come out sorted. The choice in candidates and
  // the ranges in usersText depend on that.
  for (int p = 0; p < programCount; ++p) {
    users[static_cast<std::size_t>(builtInProgramRecord(p))].programs.push_back(p);
  }
  for (int n = firstMappedDrum; n <= lastMappedDrum; ++n) {
    users[static_cast<std::size_t>(builtInDrumRecord(n))].drumNotes.push_back(n);
  }
  // Marks the record that serves drum notes outside the mapped range. candidates ignores the flag,
  // so it never selects a sound; it only adds to the text.
  users[fallbackDrumRecord].fallback = true;
  return users;
}

std::string usersText(const RecordUsers& users) {
  std::string text;
  if (!users.programs.empty()) {
    // Programs 0, 1 and 2 with drum note 38 read "programs 0-2; drum note 38".
    text = (users.programs.size() > 1 ? "programs " : "program ") + numberRanges(users.programs);
  }
  if (!users.drumNotes.empty() || users.fallback) {
    if (!text.empty()) text += "; ";
    text += users.drumNotes.size() > 1 ? "drum notes " : "drum note ";
    text += numberRanges(users.drumNotes);
    if (users.fallback) text += " and every drum note outside 35-81";
  }
  return text;
}

std::optional<std::array<std::uint8_t, 2>> scaledMultiples(std::uint8_t modulator,
                                                           std::uint8_t carrier, int octaves) {
  const auto m = scaledMultiple(modulator, octaves);
  const auto c = scaledMultiple(carrier, octaves);
  // Both operators move or neither does, because the ratio of their multiples shapes the timbre.
  // With codes 1 and 3 one octave down, the first could become one half but the second would need
  // one and a half, so there is no result.
  if (!m || !c) return std::nullopt;
  return std::array<std::uint8_t, 2>{*m, *c};
}

int soundingRecords(const FmBank& bank, int count) {
  // Skips record 0 and counts the records that differ from an empty one. The count given must not
  // go past the bank's last record.
  return static_cast<int>(std::count_if(bank.begin() + 1, bank.begin() + 1 + count,
                                        [](const FmInstrument& r) { return r != FmInstrument{}; }));
}

ImportedBank importBank(const SourceBank& source) {
  ImportedBank imported;
  imported.source = source.tally;
  imported.sourceFormat = source.format;
  imported.sourceInstruments = source.instrumentCount;
  const auto users = recordUsers();
  for (int record = 1; record <= fmBankFile::lastRecord; ++record) {
    const RecordUsers& u = users[static_cast<std::size_t>(record)];
    const auto all = candidates(u);
    const auto found = std::find_if(all.begin(), all.end(),
                                    [&](Candidate c) { return sourceOf(source, c).has_value(); });
    // None of the record's users has a sound in the source, so the record stays empty and all of
    // them are listed as silent.
    if (found == all.end()) {
      append(imported.silentPrograms, u.programs);
      append(imported.silentDrumNotes, u.drumNotes);
      continue;
    }
    writeRecord(imported, record, *found, *sourceOf(source, *found));
    // The users of the other kind now play this sound, even if the source had one of their own, so
    // they are noted for the report.
    if (found->from == SoundFrom::Program) {
      append(imported.drumNotesWithProgramSound, u.drumNotes);
    } else {
      append(imported.programsWithDrumSound, u.programs);
    }
  }
  // The lists were filled in record order, which need not be number order, and numberRanges needs
  // them rising.
  for (auto* list : {&imported.programsWithDrumSound, &imported.drumNotesWithProgramSound,
                     &imported.silentPrograms, &imported.silentDrumNotes}) {
    std::sort(list->begin(), list->end());
  }
  return imported;
}

std::string recordName(std::string_view name) {
  std::string printable;
  for (char c : name) {
    // Bytes above 7Eh are dropped whether char is signed or not, as negative values fail the first
    // test.
    if (c >= 0x20 && c <= 0x7E) printable += c;
  }
  const std::size_t start = printable.find_first_not_of(' ');
  printable = start == std::string::npos
                  ? ""
                  : printable.substr(start, printable.find_last_not_of(' ') - start + 1);
  // Only a longer name is squeezed. It is split into words of letters and digits, each starting
  // with a capital, and joined without gaps after trimming; a shorter name keeps its spaces and
  // punctuation.
  if (printable.size() > nameLength) {
    std::vector<std::string> words(1);
    for (char c : printable) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        words.back() += words.back().empty()
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                            : c;
      } else if (!words.back().empty()) {
        words.emplace_back();
      }
    }
    std::size_t total = 0;
    for (const auto& w : words) total += w.size();
    // Takes one letter at a time from the longest word. The search runs backwards, so among equals
    // the last word gives way: "Bass Drum 1" has 4, 4 and 1 letters, one too many, and becomes
    // "BassDru1". "Acoustic Grand Piano" goes from 8, 5, 5 to 3, 3, 2 and becomes "AcoGraPi".
    while (total > nameLength) {
      auto longest =
          std::max_element(words.rbegin(), words.rend(),
                           [](const auto& a, const auto& b) { return a.size() < b.size(); });
      longest->pop_back();
      --total;
    }
    printable.clear();
    for (const auto& w : words) printable += w;
  }
  // At most nameLength characters are left here, so this only pads. Every result has the full
  // length, which the copy in writeRecord relies on.
  printable.resize(nameLength, ' ');
  return printable;
}

const char* drumNoteName(int note) {
  // Keeps the index below inside the table for notes that have no name of their own.
  if (note < firstMappedDrum || note > lastMappedDrum) return "Drum";
  return drumNames[note - firstMappedDrum];
}

// Builds the report from the import's notes alone. A subject with nothing to tell adds no line, so
// an import without changes or gaps can give an empty list.
std::vector<std::string> importReport(const ImportedBank& imported) {
  std::vector<std::string> lines;
  const SourceTally& t = imported.source;
  std::string carried;
  const auto carries = [&](int count, const char* what) {
    // The first item starts with a space because the text is put straight after a colon; counts of
    // zero are left out.
    if (count > 0) carried += (carried.empty() ? " " : ", ") + std::to_string(count) + " " + what;
  };
  carries(t.noteOffsets, "with a note offset");
  carries(t.fixedNotes, "with a fixed note");
  carries(t.secondVoices, "with a second voice");
  carries(t.fourOperators, "with four operators");
  if (!carried.empty()) {
    lines.push_back("of the " + std::to_string(imported.sourceInstruments) + " " +
                    imported.sourceFormat + " instruments:" + carried);
  }
  pitchLines(imported, lines);
  recordsLine(imported, imported.secondVoiceRecords,
              "second voice kept, keyed with the first and detuned (double voice)", lines);
  recordsLine(imported, imported.fourOperatorRecords,
              "four-operator voice kept, played on a four-operator channel pair", lines);
  if (imported.heldDrums > 0) {
    lines.push_back("held envelope of a drum made to fade (drum voices are never keyed off): " +
                    std::to_string(imported.heldDrums) +
                    (imported.heldDrums > 1 ? " records" : " record"));
  }
  if (!imported.programsWithDrumSound.empty()) {
    std::string line = "programs that play a drum sound (their record is a drum's):";
    for (int p : imported.programsWithDrumSound) {
      // The name is the built-in one for the program number, not the name of the drum sound now in
      // its record.
      line += " " + std::to_string(p) + " " + builtInInstrumentName(p) + ",";
    }
    line.pop_back();
    lines.push_back(line);
  }
  if (!imported.drumNotesWithProgramSound.empty()) {
    std::string line = "drum notes that play a program's sound (their record is a program's):";
    for (int n : imported.drumNotesWithProgramSound) {
      line += " " + std::to_string(n) + " " + drumNoteName(n) + ",";
    }
    line.pop_back();
    lines.push_back(line);
  }
  if (!imported.silentPrograms.empty()) {
    lines.push_back("programs without a sound (the source has none for their record): " +
                    numberRanges(imported.silentPrograms));
  }
  if (!imported.silentDrumNotes.empty()) {
    lines.push_back("drum notes without a sound (the source has none for their record): " +
                    numberRanges(imported.silentDrumNotes));
  }
  return lines;
}

}  // namespace kelvoran
