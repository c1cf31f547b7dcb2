/*
 * Holds the General MIDI instrument and percussion data as constant tables and answers lookups in
 * two ways. The built-in functions read those tables directly and need no setup, while
 * programRecord and instrumentName read an Instruments object that loadInstrumentTables has to
 * fill before the built-in values appear there. FM numbers are stored bare in both places and
 * fmRecordOffset is added at lookup, so a number must not be offset when it is stored. Program
 * numbers are masked to seven bits, whereas drum notes are range-checked and have a fallback.
 */
#include "midi/instruments.h"

#include <algorithm>
#include <string_view>

namespace kelvoran {
namespace {

// The rows below are initialised by position, so the field order here has to match their columns.
// Waveform and attack are both floats, and swapping them would still compile while exchanging the
// two values in all 128 rows.
struct InstrumentRow {
  const char* name;
  // Kept without fmRecordOffset; the record functions add it when they look the row up.
  std::int16_t fmNumber;
  double decay;
  float waveform;
  float attack;
};

// The General MIDI melodic instruments by program number: the name on screen, the FM bank
// instrument, and the synthesizer's decay rate, waveform (0 sine, 1 three-level square) and
// attack rate. Decay is a double, waveform and attack are singles, as the mixer uses them.
constexpr InstrumentRow instrumentRows[128] = {
    //         name                     FM  decay   wave  attack
    /*   0 */ {"Acoustic Grand",        46, 0.01,  0.0f, 1.0f},
    /*   1 */ {"Bright Acoustic",       46, 0.01,  0.0f, 1.0f},
    /*   2 */ {"Electric Grand",        46, 0.01,  0.0f, 1.0f},
    /*   3 */ {"Honky-Tonk",            32, 0.01,  1.0f, 1.0f},
    /*   4 */ {"Electric Piano 1",      46, 0.01,  0.0f, 1.0f},
    /*   5 */ {"Electric Piano 2",      46, 0.01,  0.0f, 1.0f},
    /*   6 */ {"Harpsichord",           32, 0.01,  1.0f, 1.0f},
    /*   7 */ {"Clavinet",              19, 0.01,  0.0f, 1.0f},
    /*   8 */ {"Celesta",               15, 0.01,  0.0f, 1.0f},
    /*   9 */ {"Glockenspiel",          69, 0.1,   1.0f, 0.1f},
    /*  10 */ {"Music Box",             69, 0.1,   0.0f, 1.0f},
    /*  11 */ {"Vibraphone",            69, 0.1,   0.0f, 1.0f},
    /*  12 */ {"Marimba",               46, 0.1,   0.0f, 1.0f},
    /*  13 */ {"Xylophone",             71, 0.1,   0.0f, 1.0f},
    /*  14 */ {"Tubular Bells",         11, 0.005, 0.0f, 1.0f},
    /*  15 */ {"Dulcimer",              32, 0.005, 1.0f, 1.0f},
    /*  16 */ {"Drawbar Organ",         45, 0.0,   1.0f, 0.1f},
    /*  17 */ {"Percussive Organ",      45, 0.01,  0.0f, 1.0f},
    /*  18 */ {"Rock Organ",            45, 0.0,   0.0f, 1.0f},
    /*  19 */ {"Church Organ",          45, 0.0,   1.0f, 0.05f},
    /*  20 */ {"Reed Organ",            45, 0.0,   1.0f, 0.05f},
    /*  21 */ {"Accoridan",             1,  0.0,   1.0f, 0.1f},
    /*  22 */ {"Harmonica",             1,  0.0,   1.0f, 0.1f},
    /*  23 */ {"Tango Accordian",       1,  0.0,   1.0f, 1.0f},
    /*  24 */ {"Nylon Guitar",          29, 0.1,   0.0f, 1.0f},
    /*  25 */ {"Steel Guitar",          29, 0.08,  0.0f, 1.0f},
    /*  26 */ {"Jazz Guitar",           29, 0.08,  0.0f, 1.0f},
    /*  27 */ {"Clean Guitar",          29, 0.01,  0.0f, 1.0f},
    /*  28 */ {"Muted Guitar",          29, 0.1,   1.0f, 1.0f},
    /*  29 */ {"Overdriven Guitar",     29, 0.001, 1.0f, 1.0f},
    /*  30 */ {"Distortion Guitar",     29, 0.001, 1.0f, 1.0f},
    /*  31 */ {"Guitar Harmonics",      29, 0.01,  0.0f, 1.0f},
    /*  32 */ {"Acoustic Bass",         72, 0.005, 0.0f, 1.0f},
    /*  33 */ {"Electric Bass(finger)", 72, 0.005, 0.0f, 1.0f},
    /*  34 */ {"Electric Bass(pick)",   49, 0.01,  0.0f, 1.0f},
    /*  35 */ {"Fretless Bass",         72, 0.01,  1.0f, 1.0f},
    /*  36 */ {"Slap Bass 1",           72, 0.01,  1.0f, 1.0f},
    /*  37 */ {"Slap Bass 2",           72, 0.01,  1.0f, 1.0f},
    /*  38 */ {"Synth Bass 1",          72, 0.005, 1.0f, 1.0f},
    /*  39 */ {"Synth Bass 2",          49, 0.005, 1.0f, 1.0f},
    /*  40 */ {"Violin",                70, 0.0,   1.0f, 0.05f},
    /*  41 */ {"Viola",                 70, 0.0,   1.0f, 0.05f},
    /*  42 */ {"Cello",                 16, 0.0,   1.0f, 0.05f},
    /*  43 */ {"Contrabass",            16, 0.0,   1.0f, 0.05f},
    /*  44 */ {"Tremolo Strings",       73, 0.0,   1.0f, 0.05f},
    /*  45 */ {"Pizzicato Strings",     31, 0.1,   0.0f, 0.05f},
    /*  46 */ {"Orchestral Strings",    58, 0.0,   0.0f, 0.05f},
    /*  47 */ {"Timpani",               10, 0.1,   1.0f, 1.0f},
    /*  48 */ {"Strings 1",             58, 0.0,   1.0f, 0.1f},
    /*  49 */ {"Strings 2",             58, 0.0,   1.0f, 0.1f},
    /*  50 */ {"SynthStrings 1",        73, 0.0,   1.0f, 0.05f},
    /*  51 */ {"SynthStrings 2",        73, 0.0,   1.0f, 0.05f},
    /*  52 */ {"Choir Aahs",            52, 0.0,   1.0f, 0.05f},
    /*  53 */ {"Voice Oohs",            44, 0.0,   0.0f, 0.05f},
    /*  54 */ {"Synth Voice",           73, 0.0,   1.0f, 0.05f},
    /*  55 */ {"Orchestra Hit",         1,  0.01,  1.0f, 1.0f},
    /*  56 */ {"Trumpet",               67, 0.0,   1.0f, 1.0f},
    /*  57 */ {"Trombone",              66, 0.0,   1.0f, 1.0f},
    /*  58 */ {"Tuba",                  68, 0.0,   1.0f, 1.0f},
    /*  59 */ {"Muted Trumpet",         13, 0.0,   1.0f, 1.0f},
    /*  60 */ {"French Horn",           28, 0.0,   1.0f, 0.1f},
    /*  61 */ {"Brass Section",         13, 0.0,   1.0f, 1.0f},
    /*  62 */ {"SynthBrass 1",          13, 0.0,   1.0f, 1.0f},
    /*  63 */ {"SynthBrass 2",          13, 0.0,   1.0f, 1.0f},
    /*  64 */ {"Soprano Sax",           13, 0.0,   1.0f, 1.0f},
    /*  65 */ {"Alto Sax",              13, 0.0,   1.0f, 1.0f},
    /*  66 */ {"Tenor Sax",             13, 0.0,   1.0f, 1.0f},
    /*  67 */ {"Baritone Sax",          13, 0.0,   1.0f, 1.0f},
    /*  68 */ {"Oboe",                  44, 0.0,   0.0f, 0.1f},
    /*  69 */ {"English Horn",          26, 0.0,   0.0f, 1.0f},
    /*  70 */ {"Bassoon",               7,  0.0,   0.0f, 0.1f},
    /*  71 */ {"Clarinet",              18, 0.0,   0.0f, 1.0f},
    /*  72 */ {"Piccolo",               27, 0.0,   0.0f, 1.0f},
    /*  73 */ {"Flute",                 27, 0.0,   0.0f, 1.0f},
    /*  74 */ {"Recorder",              27, 0.0,   0.0f, 1.0f},
    /*  75 */ {"Pan Flute",             27, 0.0,   0.0f, 1.0f},
    /*  76 */ {"Blown Bottle",          27, 0.0,   0.0f, 0.1f},
    /*  77 */ {"Skakuhachi",            27, 0.0,   0.0f, 1.0f},
    /*  78 */ {"Whistle",               27, 0.0,   0.0f, 1.0f},
    /*  79 */ {"Ocarina",               27, 0.0,   0.0f, 1.0f},
    /*  80 */ {"Lead 1 (square)",       46, 0.0,   1.0f, 1.0f},
    /*  81 */ {"Lead 2 (sawtooth)",     74, 0.0,   1.0f, 1.0f},
    /*  82 */ {"Lead 3 (calliope)",     46, 0.0,   0.0f, 1.0f},
    /*  83 */ {"Lead 4 (chiff)",        46, 0.001, 0.0f, 1.0f},
    /*  84 */ {"Lead 5 (charang)",      57, 0.001, 0.0f, 1.0f},
    /*  85 */ {"Lead 6 (voice)",        46, 0.0,   0.0f, 1.0f},
    /*  86 */ {"Lead 7 (fifths)",       46, 0.0,   0.0f, 1.0f},
    /*  87 */ {"Lead 8 (bass+lead)",    46, 0.001, 0.0f, 1.0f},
    /*  88 */ {"Pad 1 (new age)",       45, 0.001, 0.0f, 1.0f},
    /*  89 */ {"Pad 2 (warm)",          52, 0.0,   0.0f, 1.0f},
    /*  90 */ {"Pad 3 (polysynth)",     52, 0.0,   0.0f, 1.0f},
    /*  91 */ {"Pad 4 (choir)",         52, 0.0,   0.0f, 1.0f},
    /*  92 */ {"Pad 5 (bowed)",         52, 0.0,   0.0f, 0.01f},
    /*  93 */ {"Pad 6 (metallic)",      46, 0.001, 0.0f, 1.0f},
    /*  94 */ {"Pad 7 (halo)",          46, 0.001, 0.0f, 0.1f},
    /*  95 */ {"Pad 8 (sweep)",         45, 0.001, 0.0f, 0.1f},
    /*  96 */ {"FX 1 (rain)",           55, 0.001, 0.0f, 0.1f},
    /*  97 */ {"FX 2 (soundtrack)",     45, 0.001, 0.0f, 1.0f},
    /*  98 */ {"FX 3 (crystal)",        45, 0.001, 0.0f, 1.0f},
    /*  99 */ {"FX 4 (atmosphere)",     45, 0.001, 0.0f, 1.0f},
    /* 100 */ {"FX 5 (brightness)",     45, 0.001, 0.0f, 1.0f},
    /* 101 */ {"FX 6 (goblins)",        45, 0.01,  0.0f, 1.0f},
    /* 102 */ {"FX 7 (echoes)",         64, 0.01,  0.0f, 1.0f},
    /* 103 */ {"FX 8 (sci-fi)",         1,  0.001, 0.0f, 1.0f},
    /* 104 */ {"Sitar",                 53, 0.1,   0.0f, 1.0f},
    /* 105 */ {"Banjo",                 5,  0.1,   0.0f, 1.0f},
    /* 106 */ {"Shamisen",              5,  0.1,   0.0f, 1.0f},
    /* 107 */ {"Koto",                  5,  0.1,   0.0f, 1.0f},
    /* 108 */ {"Kalimba",               71, 0.1,   0.0f, 1.0f},
    /* 109 */ {"Bagpipe",               4,  0.001, 0.0f, 1.0f},
    /* 110 */ {"Fiddle",                70, 0.01,  0.0f, 1.0f},
    /* 111 */ {"Shanai",                46, 0.01,  0.0f, 1.0f},
    /* 112 */ {"Tinkle Bell",           46, 0.01,  0.0f, 1.0f},
    /* 113 */ {"Agogo",                 46, 0.1,   0.0f, 1.0f},
    /* 114 */ {"Steel Drums",           64, 0.1,   0.0f, 1.0f},
    /* 115 */ {"Woodblock",             71, 0.1,   0.0f, 1.0f},
    /* 116 */ {"Taiko Drum",            71, 0.1,   0.0f, 1.0f},
    /* 117 */ {"Melodic Tom",           64, 0.1,   0.0f, 1.0f},
    /* 118 */ {"Synth Drum",            71, 0.1,   0.0f, 1.0f},
    /* 119 */ {"Reverse Cymbal",        21, 0.1,   0.0f, 0.01f},
    /* 120 */ {"Guitar Fret Noise",     71, 0.1,   0.0f, 1.0f},
    /* 121 */ {"Breath Noise",          57, 0.1,   0.0f, 1.0f},
    /* 122 */ {"Seashore",              57, 0.1,   0.0f, 1.0f},
    /* 123 */ {"Bird Tweet",            17, 0.1,   0.0f, 1.0f},
    /* 124 */ {"Telephone Ring",        17, 0.01,  0.0f, 1.0f},
    /* 125 */ {"Helicopter",            56, 0.0,   0.0f, 1.0f},
    /* 126 */ {"Applause",              56, 0.0,   0.0f, 0.1f},
    /* 127 */ {"Gunshot",               63, 0.1,   0.0f, 1.0f},
};

// FM bank instruments of the General MIDI percussion notes 35-81, in note order.
constexpr std::int16_t drumRows[47] = {
    10, 8,  33, 56, 56, 55, 10, 33, 9,  33, 10, 57, 64, 64, 57,      // 35-49
    64, 33, 57, 33, 33, 57, 33, 57, 33, 33, 64, 64, 64, 64, 64,      // 50-64
    10, 10, 33, 33, 33, 33, 33, 33, 33, 33, 64, 64, 39, 39, 65, 65, 32,  // 65-81
};

// Above this loudness base every instrument plays the square wave.
constexpr int squareLevelBase = 110;

// A program byte of a valid file is 0-127; a larger one selects the row of its low seven bits.
std::size_t programRow(int program) { return static_cast<std::size_t>(program & 127); }

}  // namespace

// The pointer is to a string literal, so it stays valid for the whole run and the caller must not
// free it. A program above 127 wraps through programRow: 130 & 127 is 2, which gives "Electric
// Grand".
const char* builtInInstrumentName(int program) { return instrumentRows[programRow(program)].name; }

// Scans the whole table on each call, so a longer name added to a row widens the result by itself.
// With the present rows the answer is 21, from "Electric Bass(finger)".
std::size_t builtInNameWidth() {
  std::size_t width = 0;
  // The size is a count of bytes, which equals the characters shown because the names are plain
  // ASCII.
  for (const InstrumentRow& row : instrumentRows) width = std::max(width, std::string_view(row.name).size());
  return width;
}

int builtInProgramRecord(int program) {
  // The mask in programRow keeps the index inside the 128 rows for whatever int is passed. Program
  // 24 reads 29 from its row and returns 29 + fmRecordOffset.
  return instrumentRows[programRow(program)].fmNumber + fmRecordOffset;
}

// Gives the bank record for a percussion note straight from the constant table, without consulting
// a loaded drumMap, so changes made to such a map do not show here.
int builtInDrumRecord(int note) {
  // This test has to come before the subtraction below, since a note outside the mapped range
  // would index outside drumRows. The fallback is returned as it stands: it is already a record,
  // and no offset is added to it.
  if (note < firstMappedDrum || note > lastMappedDrum) return fallbackDrumRecord;
  // The table begins at the first mapped note, so the note's distance from it is the index. With
  // 35 as the first, note 38 takes index 3, which holds 56, and the result is 56 + fmRecordOffset.
  return drumRows[note - firstMappedDrum] + fmRecordOffset;
}

// Copies the constant tables into the caller's object, overwriting whatever its instrument rows
// and mapped drum notes held. Calling it again with another level base is how the waveforms are
// chosen anew, but it also discards changes made to those entries in between.
void loadInstrumentTables(Instruments& tables, std::int16_t pcmLevelBase) {
  // The comparison is strict: a base of 110 keeps each row's own waveform, and 111 is the first
  // that turns them all square.
  const bool allSquare = pcmLevelBase > squareLevelBase;
  // The bound is the size of the destination, so that table must not have more rows than the 128
  // of instrumentRows, or the read from the source would run past its end.
  for (std::size_t row = 0; row < tables.gmInstruments.size(); ++row) {
    const InstrumentRow& source = instrumentRows[row];
    GmInstrument& target = tables.gmInstruments[row];
    target.name = source.name;
    target.fmNumber = source.fmNumber;
    target.decay = source.decay;
    // The one field that depends on the level base. Celesta, for example, has 0.0 in its row and
    // gets 1.0 when the base is above 110, while its name, FM number, decay and attack are the
    // same either way.
    target.waveform = allSquare ? 1.0f : source.waveform;
    target.attack = source.attack;
  }
  for (std::size_t i = 0; i < std::size(drumRows); ++i) {
    // The map is indexed by the MIDI note itself, not by the position in drumRows, hence the added
    // first note. Entries for notes outside the mapped range are left as they were. The numbers go
    // in bare, so whoever reads the map has to add fmRecordOffset to get a record.
    tables.drumMap[firstMappedDrum + i] = drumRows[i];
  }
}

// Unlike builtInProgramRecord, this follows the loaded table, so a row changed after loading is
// honoured. Straight after a load the two agree: program 40 gives 70 + fmRecordOffset from both.
int programRecord(const Instruments& tables, int program) {
  return tables.gmInstruments[programRow(program)].fmNumber + fmRecordOffset;
}

// Returns a reference into the tables rather than a copy, so it must not outlive them, and a later
// load that rewrites the row changes the text seen through it. Programs above 127 wrap as in
// programRecord, so name and record come from the same row.
const std::string& instrumentName(const Instruments& tables, int program) {
  return tables.gmInstruments[programRow(program)].name;
}

}  // namespace kelvoran
