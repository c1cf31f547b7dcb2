// The GENMIDI bank that Debian's freedoom package ships, imported as a user would: each record
// holds the instrument the tables' rule picks (read here with a reader of the test's own), show
// lists it, export compiles back to it, and a song played through it in FM mode sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <sstream>
#include <tuple>

#include "bank/pitch_render.h"
#include "support/peers.h"
#include "support/midi_builder.h"
#include "support/run_program.h"
#include "support/test_run.h"
#include "support/wave_reader.h"

namespace kelvoran {
namespace {

constexpr const char* freedoomWad = "/usr/share/games/doom/freedoom2.wad";

using Voice = std::array<std::uint8_t, 11>;

std::uint32_t le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(
      static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
      static_cast<unsigned char>(b[at + 2]) << 16 | static_cast<unsigned char>(b[at + 3]) << 24);
}

// The 175 GENMIDI instruments: the first voice as a bank record orders it (20h, 20h, 40h, 40h,
// 60h, 60h, 80h, 80h, E0h, E0h, modulator before carrier each time, and C0h), and what decides
// its pitch: the fixed note (flag 01h) and the first voice's signed note offset.
struct GenmidiInstrument {
  Voice voice;
  Voice second;  // the second voice, in the same order
  bool fixed = false;
  bool secondVoice = false;
  int fixedNote = 0;
  int noteOffset = 0;
  std::string name;
};

std::vector<GenmidiInstrument> genmidiInstruments(const std::string& wad) {
  const std::uint32_t lumps = le32(wad, 4), directory = le32(wad, 8);
  std::string lump;
  for (std::uint32_t i = 0; i < lumps; ++i) {
    const std::size_t entry = directory + 16 * i;
    if (wad.compare(entry + 8, 8, std::string("GENMIDI\0", 8)) == 0) {
      lump = wad.substr(le32(wad, entry), le32(wad, entry + 4));
    }
  }
  EXPECT_EQ(lump.substr(0, 8), "#OPL_II#");
  std::vector<GenmidiInstrument> instruments;
  for (std::size_t i = 0; i < 175 && lump.size() >= 8 + (36 + 32) * 175; ++i) {
    const std::size_t at = 8 + 36 * i;
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(lump[at + k]); };
    const auto voiceAt = [&](std::size_t from) {
      const auto v = [&](std::size_t k) { return b(from + k); };
      return Voice{v(0),
                   v(7),
                   static_cast<std::uint8_t>(v(4) | v(5)),
                   static_cast<std::uint8_t>(v(11) | v(12)),
                   v(1),
                   v(8),
                   v(2),
                   v(9),
                   v(3),
                   v(10),
                   v(6)};
    };
    GenmidiInstrument in;
    in.voice = voiceAt(4);
    in.second = voiceAt(20);
    const auto v = [&](std::size_t k) { return b(4 + k); };
    in.fixed = (b(0) & 0x01) != 0;
    in.secondVoice = (b(0) & 0x04) != 0;
    in.fixedNote = b(3);
    in.noteOffset = static_cast<std::int16_t>(v(14) | v(15) << 8);
    const std::string name = lump.substr(8 + 36 * 175 + 32 * i, 32);
    in.name = name.substr(0, name.find('\0'));
    instruments.push_back(in);
  }
  return instruments;
}

std::string genmidiWad() {
  std::ifstream in(freedoomWad, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool silent(const Voice& v) {
  return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0; });
}

// The GENMIDI instrument a record sounds with (0-127 programs, 128-174 drum notes 35-81), and
// its bytes as the record holds them.
struct RecordSound {
  std::size_t index;
  Voice registers;
  Voice second;  // a double voice's second, all zero for none
};

// What each record 1-128 should hold by the rule: the lowest program of the record, or its
// lowest drum note where a drum note 35-59 selects it (or no program does), passing over
// instruments that are all zero. A record keeps the bits its fields name; a drum's held
// envelope becomes a fading one, as drum voices are never keyed off. Empty: not written.
std::map<int, RecordSound> expectedRecords(const std::vector<GenmidiInstrument>& genmidi) {
  test::TestRun t;
  loadInstrumentTables(t.run().instruments, t.run().config.pcmLevelBase);
  const Instruments& tables = t.run().instruments;
  std::map<int, RecordSound> records;
  for (int r = 1; r <= 128; ++r) {
    std::vector<int> programs, drums;
    for (int p = 0; p < 128; ++p) {
      if (tables.gmInstruments[static_cast<std::size_t>(p)].fmNumber + 3 == r) {
        programs.push_back(p);
      }
    }
    for (int n = 35; n <= 81; ++n) {
      if (tables.drumMap[static_cast<std::size_t>(n)] + 3 == r) drums.push_back(n);
    }
    const bool drumsFirst = !drums.empty() && (programs.empty() || drums.front() <= 59);
    std::vector<std::pair<int, bool>> programOrder, drumOrder;  // GENMIDI index, whether a drum
    for (int p : programs) programOrder.emplace_back(p, false);
    for (int n : drums) drumOrder.emplace_back(128 + n - 35, true);
    auto order = drumsFirst ? drumOrder : programOrder;
    const auto& rest = drumsFirst ? programOrder : drumOrder;
    order.insert(order.end(), rest.begin(), rest.end());
    const auto kept = [](Voice v, bool drum) {
      v[8] &= 0x07;
      v[9] &= 0x07;
      v[10] &= 0x0F;
      if (drum) {
        v[0] &= 0xDF;
        v[1] &= 0xDF;
      }
      return v;
    };
    for (const auto& [index, drum] : order) {
      const GenmidiInstrument& in = genmidi[static_cast<std::size_t>(index)];
      if (silent(in.voice)) continue;
      records[r] = {static_cast<std::size_t>(index), kept(in.voice, drum),
                    in.secondVoice ? kept(in.second, drum) : Voice{}};
      break;
    }
  }
  return records;
}

std::string hexBytes(const Voice& v) {
  std::string text;
  for (std::uint8_t b : v) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", b);
    text += hex;
  }
  return text;
}

// GENMIDI's notes sound an octave above MIDI's, so against MIDI's an offset is 12 higher and
// a fixed note too, which then takes no offset.
int midiOffset(const GenmidiInstrument& in) { return in.fixed ? 0 : in.noteOffset + 12; }
int midiFixedNote(const GenmidiInstrument& in) { return std::min(in.fixedNote + 12, 127); }

struct FreedoomBank : ::testing::Test {
  test::TempDir dir;
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(freedoomWad))
        << freedoomWad << " is missing: install Debian's freedoom package (./setup.sh does)";
    const test::Outcome o =
        test::runBankTool(dir, std::string("import ") + freedoomWad + " -o FD.FMI");
    ASSERT_EQ(o.status, 0) << o.err;
    report = o.out;
  }
  std::string report;
};

// The record's 20h bytes with both multiples scaled by the octaves of the note offset, when
// the register has both results (its multiples in halves: 1, 2-20 even, 24, 30).
std::optional<std::pair<std::uint8_t, std::uint8_t>> octaveScaled(const Voice& v, int offset) {
  if (offset == 0 || offset % 12 != 0) return std::nullopt;
  const auto scale = [&](std::uint8_t reg) -> std::optional<std::uint8_t> {
    const double halves = test::multipleHalves(reg) * std::exp2(offset / 12);
    for (int code = 0; code < 16; ++code) {
      if (test::multipleHalves(code) == halves)
        return static_cast<std::uint8_t>((reg & 0xF0) | code);
    }
    return std::nullopt;
  };
  const auto m = scale(v[0]), c = scale(v[1]);
  if (!m || !c) return std::nullopt;
  return std::pair{*m, *c};
}

TEST_F(FreedoomBank, EveryRecordHoldsTheInstrumentTheRulePicksAndShowListsIt) {
  const auto genmidi = genmidiInstruments(genmidiWad());
  const auto expected = expectedRecords(genmidi);
  ASSERT_GT(expected.size(), 40u);
  const int count = expected.rbegin()->first;

  // The records, then the table: its signature and, as the lump has double voices, sixteen
  // bytes a record (the pitch, then the second voice).
  const std::string bank = dir.read("FD.FMI");
  const std::size_t tableAt = 37 + 19 * static_cast<std::size_t>(count);
  const auto doubled = std::count_if(expected.begin(), expected.end(),
                                     [&](const auto& e) { return genmidi[e.second.index].secondVoice; });
  ASSERT_GT(doubled, 0);
  constexpr std::size_t entrySize = 16;
  ASSERT_EQ(bank.size(), tableAt + 8 + entrySize * static_cast<std::size_t>(count));
  EXPECT_EQ(bank.substr(tableAt, 8), "FMTVoice");
  EXPECT_EQ(bank.substr(0, 16), std::string("FMTInstruments\x01\x00", 16));
  EXPECT_EQ(static_cast<unsigned char>(bank[36]), count - 1);
  const test::Outcome shown = test::runBankTool(dir, "show FD.FMI");
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out.substr(0, shown.out.find('\n')),
            "FD.FMI: " + std::to_string(count) + " records by the count field, " +
                std::to_string(expected.size()) + " with a sound, " + std::to_string(doubled) +
                " of them with a second voice, and a pitch table");
  EXPECT_EQ(report.substr(0, report.find('\n')), "FD.FMI: " + std::to_string(count) + " records, " +
                                                     std::to_string(expected.size()) +
                                                     " with a sound, from 175 GENMIDI instruments");
  for (int r = 1; r <= count; ++r) {
    const std::string written = bank.substr(
        37 + 8 * static_cast<std::size_t>(count) + 11 * static_cast<std::size_t>(r - 1), 11);
    const std::string name = bank.substr(37 + 8 * static_cast<std::size_t>(r - 1), 8);
    const std::string entry = bank.substr(tableAt + 8 + entrySize * static_cast<std::size_t>(r - 1), entrySize);
    const std::string pitch = entry.substr(0, 2);
    const std::string heading = "\nrecord " + std::to_string(r) + " ";
    const std::size_t at = shown.out.find(heading);
    ASSERT_NE(at, std::string::npos) << r;
    const std::string block = shown.out.substr(at, shown.out.find("\n\n", at + 1) - at) + "\n";
    if (!expected.count(r)) {
      EXPECT_EQ(written, std::string(11, '\0')) << r;
      EXPECT_EQ(name, std::string(8, '\0')) << r;
      EXPECT_EQ(entry, std::string(entrySize, '\0')) << r;
      EXPECT_EQ(block.rfind(heading + "empty", 0), 0u) << block;
      continue;
    }
    // A whole-octave offset is made by the multiples where both scale; the rest of the pitch
    // GENMIDI gives is in the table: the offset as a transposition, the fixed note. Both are
    // 12 higher against MIDI's notes, and a fixed note takes no offset.
    // A double voice's second is scaled with the first, or neither is.
    Voice v = expected.at(r).registers;
    Voice second = expected.at(r).second;
    const GenmidiInstrument& in = genmidi[expected.at(r).index];
    const int offset = midiOffset(in);
    auto scaled = octaveScaled(v, offset);
    const auto secondScaled = octaveScaled(second, offset);
    if (in.secondVoice && !secondScaled) scaled.reset();
    if (scaled) std::tie(v[0], v[1]) = *scaled;
    if (scaled && in.secondVoice) std::tie(second[0], second[1]) = *secondScaled;
    EXPECT_EQ(entry[2], in.secondVoice ? 2 : 0) << "record " << r;
    EXPECT_EQ(entry.substr(5), std::string(second.begin(), second.end())) << "record " << r;
    const int transpose = scaled ? 0 : offset;
    const int fixed = in.fixed ? 0x80 | midiFixedNote(in) : 0;
    EXPECT_EQ(written, std::string(v.begin(), v.end())) << "record " << r;
    EXPECT_EQ(pitch, std::string({static_cast<char>(transpose), static_cast<char>(fixed)}))
        << "record " << r;
    EXPECT_NE(name.find_first_not_of(' '), std::string::npos) << r;
    EXPECT_EQ(block.rfind(heading + "\"" + name + "\"", 0), 0u) << block;
    EXPECT_NE(block.find("\n  bytes    " + hexBytes(v) + "\n"), std::string::npos) << block;
    const std::string pitchLine =
        "\n  pitch     transpose=" + std::to_string(transpose) +
        " fixed=" + (in.fixed ? std::to_string(midiFixedNote(in)) : "none") + "\n";
    EXPECT_EQ(block.find(pitchLine) != std::string::npos, transpose != 0 || in.fixed) << block;
  }
  // The report: what the lump's instruments carry, counted over all 175, each record whose
  // pitch was made right, and the programs that play a drum.
  int offsets = 0, fixedNotes = 0, secondVoices = 0;
  for (const GenmidiInstrument& in : genmidi) {
    if (silent(in.voice)) continue;
    offsets += in.noteOffset != 0;
    fixedNotes += in.fixed;
    secondVoices += in.secondVoice;
  }
  EXPECT_NE(
      report.find("\nof the 175 GENMIDI instruments: " + std::to_string(offsets) +
                  " with a note offset, " + std::to_string(fixedNotes) + " with a fixed note, " +
                  std::to_string(secondVoices) + " with a second voice\n"),
      std::string::npos)
      << report;
  EXPECT_NE(report.find("\nGENMIDI's notes sound an octave above MIDI's: each note offset is "
                        "kept as the offset + 12, each fixed note as the note + 12 without the "
                        "offset\n"),
            std::string::npos)
      << report;
  for (const auto& [r, sound] : expected) {
    const GenmidiInstrument& in = genmidi[sound.index];
    if (in.noteOffset == 0 && !in.fixed && midiOffset(in) == 0) continue;
    const bool scaled = octaveScaled(sound.registers, midiOffset(in)).has_value() &&
                        (!in.secondVoice || octaveScaled(sound.second, midiOffset(in)));
    const std::string way =
        in.fixed || (midiOffset(in) != 0 && !scaled)
            ? "note offset or fixed note kept in the pitch table"
            : (scaled ? "note offset of whole octaves made by scaling both operators' multiples"
                      : "notes played as they arrive, the offset + 12 being 0");
    const std::size_t line = report.find("\n" + way + ": ");
    ASSERT_NE(line, std::string::npos) << report;
    const std::string item = "record " + std::to_string(r) + " (";
    EXPECT_NE(report.substr(line, report.find('\n', line + 1) - line).find(item), std::string::npos)
        << item << " in " << way;
  }
  EXPECT_NE(
      report.find(
          "\nprograms that play a drum sound (their record is a drum's): 47 Timpani, 84 Lead 5 "
          "(charang), 96 FX 1 (rain), 102 FX 7 (echoes), 114 Steel Drums, 117 Melodic Tom, "
          "121 Breath Noise, 122 Seashore, 125 Helicopter, 126 Applause\n"),
      std::string::npos)
      << report;
}

TEST_F(FreedoomBank, ExportCompilesBackToTheSameBytes) {
  const test::Outcome o = test::runBankTool(dir, "export FD.FMI -o fd.txt");
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const test::Outcome compiled = test::runBankTool(dir, "compile fd.txt -o AGAIN.FMI");
  ASSERT_EQ(compiled.status, 0) << compiled.err;
  EXPECT_EQ(compiled.err, "");
  EXPECT_EQ(dir.read("AGAIN.FMI"), dir.read("FD.FMI"));
}

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// A song that plays each sound of the bank once, one note at a time: every record a program
// selects (through its lowest program) on the melodic channels in turn, then every drum note
// 35-81 and one outside the map, each given time to ring out; then all channels at once.
struct Slot {
  int channel;
  int note;
  std::uint32_t start;   // in ticks, 96 a beat at 120 beats a minute
  std::uint32_t length;  // until the next note
};
constexpr std::uint32_t noteTicks = 48;  // 0.25 s
constexpr std::uint32_t melodicSlot = 72;
constexpr std::uint32_t drumSlot = 144;
constexpr double secondsPerTick = 0.5 / 96;

struct Song {
  test::Bytes file;
  std::vector<Slot> slots;
  std::uint32_t chordStart = 0;
};

Song soundOfEveryRecord() {
  test::TestRun t;
  loadInstrumentTables(t.run().instruments, t.run().config.pcmLevelBase);
  const Instruments& tables = t.run().instruments;
  Song song;
  test::MidiBuilder midi;
  midi.tempo(0, 500000);
  std::vector<bool> seen(129);
  std::uint32_t now = 0, last = 0;
  int turn = 0;
  const auto play = [&](int channel, int note, std::uint32_t length) {
    midi.noteOn(now - last, channel, note, 110).noteOff(noteTicks, channel, note);
    last = now + noteTicks;
    song.slots.push_back({channel, note, now, length});
    now += length;
  };
  for (int p = 0; p < 128; ++p) {
    const int record = tables.gmInstruments[static_cast<std::size_t>(p)].fmNumber + 3;
    if (seen[static_cast<std::size_t>(record)]) continue;
    seen[static_cast<std::size_t>(record)] = true;
    const int channel = std::array{0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15}[turn++ % 15];
    midi.program(now - last, channel, p);
    last = now;
    play(channel, 60, melodicSlot);
  }
  for (int note = 35; note <= 81; ++note) play(9, note, drumSlot);
  play(9, 30, drumSlot);
  song.chordStart = now;
  for (int c = 0; c < 16; ++c) {
    midi.noteOn(c == 0 ? now - last : 0, c, c == 9 ? 38 : 48 + 3 * c, 127);
  }
  for (int c = 0; c < 16; ++c) midi.noteOff(c == 0 ? 96 : 0, c, c == 9 ? 38 : 48 + 3 * c);
  midi.endOfTrack(96);
  song.file = midi.file();
  return song;
}

TEST_F(FreedoomBank, ASongInFmModeSoundsEveryNoteWithoutClippingAndItsDrumsDecay) {
  const Song song = soundOfEveryRecord();
  ASSERT_EQ(std::count_if(song.slots.begin(), song.slots.end(),
                          [](const Slot& s) { return s.channel != 9; }),
            40);
  dir.write("KELVORAN.CFG", "1,0,100\nspeech\n");
  dir.write("SONG.MID", song.file);
  const test::Outcome o =
      runKelvoran(dir, "SONG.MID", "", "KELVORAN_AUDIO_FILE=out.wav KELVORAN_BANK=FD.FMI", 180);
  ASSERT_EQ(o.status, 0) << o.err;
  const test::StereoWave w = test::readStereoWave(dir.read("out.wav"));
  ASSERT_TRUE(w.valid) << w.problem;
  const auto frame = [&](std::uint32_t ticks, double seconds) {
    return static_cast<std::size_t>((ticks * secondsPerTick + seconds) * w.rate);
  };
  const auto level = [&](std::size_t from, std::size_t to) {
    return std::max(test::rms(w.left, from, to), test::rms(w.right, from, to));
  };
  const std::size_t block = static_cast<std::size_t>(w.rate) / 100;  // 10 ms
  for (const Slot& s : song.slots) {
    // Audible: its loudest 10 ms while the key is down are above -46 dB.
    double peak = 0;
    for (std::size_t at = frame(s.start, 0.005);
         at + block <= frame(s.start, noteTicks * secondsPerTick); at += block) {
      peak = std::max(peak, level(at, at + block));
    }
    const std::string what =
        "channel " + std::to_string(s.channel + 1) + " note " + std::to_string(s.note);
    EXPECT_GT(peak, 0.005) << what;
    // A drum fades by itself, its voice never keyed off: by the end of its slot it is half
    // its peak at most (the slowest is note 81, whose record is program 3's piano) and either
    // gone or still falling, not held at a sustain level.
    if (s.channel == 9) {
      const std::size_t end = frame(s.start + s.length, -0.005);
      const double tail = level(end - 9 * block / 2, end);
      const double before = level(end - 25 * block, end - 20 * block);
      EXPECT_LT(tail, peak / 2) << what;
      EXPECT_TRUE(tail < peak / 100 || tail < 0.9 * before)
          << what << ": " << before << " then " << tail;
    }
  }
  double most = 0;
  for (const auto* side : {&w.left, &w.right}) {
    for (double x : *side) most = std::max(most, std::abs(x));
  }
  EXPECT_LT(most, 0.99);  // the sixteen channels at once included
  EXPECT_GT(level(frame(song.chordStart, 0.01), frame(song.chordStart, 0.4)), 0.05);
}

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// Each sound of the bank played once, A4 for a program, its own note for a drum: it must sound
// at the pitch GENMIDI gives it, the note plus the note offset + 12 (or the fixed note + 12),
// whose fundamental is that frequency times the common divisor of the two operators'
// multiples.
TEST_F(FreedoomBank, EveryInstrumentSoundsAtThePitchItsBankGivesIt) {
  const auto genmidi = genmidiInstruments(genmidiWad());
  const auto records = expectedRecords(genmidi);
  std::vector<test::PitchProbe> probes;
  for (const auto& [record, sound] : records) {
    const GenmidiInstrument& in = genmidi[sound.index];
    const bool drum = sound.index >= 128;
    const int note = drum ? static_cast<int>(sound.index) - 128 + 35 : 69;
    const int sounding = in.fixed ? midiFixedNote(in) : note + midiOffset(in);
    const int halves = std::gcd(test::soundingHalves(in.voice[0], in.voice[8]),
                                test::soundingHalves(in.voice[1], in.voice[9]));
    const std::string what =
        "record " + std::to_string(record) + " (" +
        (drum ? "drum note " + std::to_string(note) : "program " + std::to_string(sound.index)) +
        " " + in.name + ")";
    probes.push_back({drum ? 9 : 2, drum ? -1 : static_cast<int>(sound.index), note,
                      test::noteHertz(sounding) * halves / 2, what});
  }
  const auto heard = test::playProbes(dir, "FD.FMI", probes);
  ASSERT_EQ(heard.size(), probes.size());
  int measured = 0;
  for (std::size_t k = 0; k < probes.size(); ++k) {
    const test::PitchProbe& p = probes[k];
    const test::PitchHeard& h = heard[k];
    std::string why;
    if (p.expectedHz < 40) {
      why = "its pitch is below what the note's time can measure";
    } else if (h.level < 0.002) {
      why = "it is silent";
    } else if (h.hertz == 0) {
      why = "noise-like: its " + std::to_string(h.partials) + " partials share no fundamental";
    } else if (h.partials < 2) {
      why = "it has one partial, which any of its whole fractions explains";
    } else if (h.lowestPartial > 8 * h.hertz) {
      // Partials from the 13th on fit neighbouring fundamentals within their tolerance.
      why = "its partials lie too far above its pitch to fix it";
    }
    if (!why.empty()) {
      std::printf("cannot measure %s: %s\n", p.what.c_str(), why.c_str());
      continue;
    }
    ++measured;
    const double cents = test::centsFrom(h.hertz, p.expectedHz);
    std::printf("%-48s expected %8.2f Hz, heard %8.2f Hz (%+.0f cents)\n", p.what.c_str(),
                p.expectedHz, h.hertz, cents);
    EXPECT_LT(std::abs(cents), 20.0)
        << p.what << ": expected " << p.expectedHz << " Hz, heard " << h.hertz << " Hz";
  }
  std::printf("measured %d of %zu sounds\n", measured, probes.size());
}

}  // namespace
}  // namespace kelvoran

namespace kelvoran {
namespace {

// A4 of a program from each family, played through the imported bank, sounds at the pitch
// FluidSynth gives the same program and note with Debian's General MIDI sound font.
TEST_F(FreedoomBank, ProgramsOfEveryFamilySoundA4WhereFluidSynthDoes) {
  if (const std::string missing = test::fluidSynthMissing(); !missing.empty()) {
    GTEST_SKIP() << missing;
  }
  // The drawbar organs are left out: their registrations differ (FluidSynth's sounds a
  // sub-octave two below the note), so they share no one pitch; the accordion stands for the
  // organ family.
  const std::pair<int, const char*> programs[] = {
      {0, "piano"},  {21, "organ"}, {24, "guitar"}, {32, "bass"}, {40, "strings"}, {56, "brass"},
      {60, "brass"}, {70, "reed"},  {71, "reed"},   {73, "pipe"}, {109, "pipe"},   {81, "synth"},
  };
  std::vector<test::PitchProbe> probes;
  for (const auto& [program, family] : programs) {
    probes.push_back({2, program, 69, 440.0,
                      "program " + std::to_string(program) + " (" + family + ")"});
  }
  const auto heard = test::playProbes(dir, "FD.FMI", probes);
  ASSERT_TRUE(test::renderWithFluidSynth(dir, "PROBES.MID", "fluid.wav"));
  const test::StereoWave fluidWave = test::readStereoWave(dir.read("fluid.wav"));
  ASSERT_TRUE(fluidWave.valid) << fluidWave.problem;
  const auto peer = test::measureProbes(fluidWave, probes, 4.5);
  ASSERT_EQ(heard.size(), probes.size());
  ASSERT_EQ(peer.size(), probes.size());
  for (std::size_t k = 0; k < probes.size(); ++k) {
    const double cents = test::centsFrom(heard[k].hertz, peer[k].hertz);
    std::printf("%-26s FluidSynth %8.2f Hz, FM %8.2f Hz (%+.0f cents)\n", probes[k].what.c_str(),
                peer[k].hertz, heard[k].hertz, cents);
    EXPECT_GT(peer[k].hertz, 0) << probes[k].what << ": FluidSynth's pitch was not found";
    EXPECT_GT(heard[k].level, 0.002) << probes[k].what;
    EXPECT_LT(std::abs(cents), 20.0) << probes[k].what << ": FluidSynth " << peer[k].hertz
                                     << " Hz, FM " << heard[k].hertz << " Hz";
  }
}

}  // namespace
}  // namespace kelvoran
