// Source banks for the bank tests, built byte by byte in the layouts the readers know. Their
// instruments are recognisable: `voiceFor(k)` gives the register bytes k, k + 1, ... so that
// each byte shows where it came from.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kelvoran::test {

using Registers = std::array<std::uint8_t, 11>;

// 11 distinct register bytes in the bank record's order; the masks a record applies (the
// waveforms' and the voice byte's unused bits) leave them alone.
inline Registers voiceFor(int k) {
  Registers r{};
  for (std::size_t i = 0; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>((k + static_cast<int>(i)) & 0x7F);
  }
  r[8] &= 0x07;
  r[9] &= 0x07;
  r[10] &= 0x0F;
  if (r[0] == 0) r[0] = 1;  // never all zero: that is an unused slot
  return r;
}

inline void putLe(std::string& out, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
  }
}

inline void putBe16(std::string& out, std::size_t at, int value) {
  out[at] = static_cast<char>(value >> 8 & 0xFF);
  out[at + 1] = static_cast<char>(value & 0xFF);
}

inline void putText(std::string& out, std::size_t at, const std::string& text) {
  out.replace(at, text.size(), text);
}

// One GENMIDI instrument.
struct Op2Instrument {
  Registers registers{};
  int flags = 0;  // 01h fixed note, 04h double voice
  int fixedNote = 0;
  int noteOffset = 0;
  std::string name;
  Registers second{};   // the second voice
  int secondOffset = 0;  // its note offset
  int fineTuning = 0x80;
};

// One GENMIDI voice at `at`: mod 20h 60h 80h E0h, key-scale, level, feedback, then the
// carrier's, an unused byte and the note offset.
inline void putOp2Voice(std::string& out, std::size_t at, const Registers& r, int noteOffset) {
  const std::uint8_t voice[13] = {r[0],
                                  r[4],
                                  r[6],
                                  r[8],
                                  static_cast<std::uint8_t>(r[2] & 0xC0),
                                  static_cast<std::uint8_t>(r[2] & 0x3F),
                                  r[10],
                                  r[1],
                                  r[5],
                                  r[7],
                                  r[9],
                                  static_cast<std::uint8_t>(r[3] & 0xC0),
                                  static_cast<std::uint8_t>(r[3] & 0x3F)};
  for (std::size_t k = 0; k < 13; ++k) out[at + k] = static_cast<char>(voice[k]);
  putLe(out, at + 14, static_cast<std::uint32_t>(noteOffset & 0xFFFF), 2);
}

// A GENMIDI lump: 175 instruments (0-127 programs, 128-174 drum notes 35-81), the rest zero.
inline std::string op2Bank(const std::map<int, Op2Instrument>& instruments) {
  std::string out(8 + 175 * 36 + 175 * 32, '\0');
  putText(out, 0, "#OPL_II#");
  for (const auto& [index, in] : instruments) {
    const std::size_t at = 8 + 36 * static_cast<std::size_t>(index);
    putLe(out, at, static_cast<std::uint32_t>(in.flags), 2);
    out[at + 2] = static_cast<char>(in.fineTuning);
    out[at + 3] = static_cast<char>(in.fixedNote);
    putOp2Voice(out, at + 4, in.registers, in.noteOffset);
    putOp2Voice(out, at + 20, in.second, in.secondOffset);
    putText(out, 8 + 175 * 36 + 32 * static_cast<std::size_t>(index), in.name);
  }
  return out;
}

// A WAD of the given lumps, the directory at the end.
inline std::string wadFile(const std::vector<std::pair<std::string, std::string>>& lumps) {
  std::string out(12, '\0');
  putText(out, 0, "PWAD");
  std::string directory;
  for (const auto& [name, bytes] : lumps) {
    std::string entry(16, '\0');
    putLe(entry, 0, static_cast<std::uint32_t>(out.size()), 4);
    putLe(entry, 4, static_cast<std::uint32_t>(bytes.size()), 4);
    putText(entry, 8, name);
    directory += entry;
    out += bytes;
  }
  putLe(out, 4, static_cast<std::uint32_t>(lumps.size()), 4);
  putLe(out, 8, static_cast<std::uint32_t>(out.size()), 4);
  return out + directory;
}

// The 16-byte instrument block of .sbi and .ibk files.
inline std::string sbiBlock(const Registers& r, int transpose = 0, int percussionPitch = 0) {
  std::string block(16, '\0');
  for (std::size_t k = 0; k < r.size(); ++k) block[k] = static_cast<char>(r[k]);
  block[12] = static_cast<char>(transpose);
  block[13] = static_cast<char>(percussionPitch);
  return block;
}

inline std::string sbiFile(const std::string& name, const std::string& block) {
  std::string out = std::string("SBI\x1A", 4) + std::string(32, '\0') + block;
  putText(out, 4, name);
  return out;
}

inline std::string ibkBank(const std::map<int, std::pair<std::string, std::string>>& instruments) {
  std::string out = std::string("IBK\x1A", 4) + std::string(128 * 16 + 128 * 9, '\0');
  for (const auto& [program, named] : instruments) {
    putText(out, 4 + 16 * static_cast<std::size_t>(program), named.second);
    putText(out, 4 + 128 * 16 + 9 * static_cast<std::size_t>(program), named.first);
  }
  return out;
}

struct WoplInstrument {
  Registers registers{};
  int flags = 0;  // 01h four operators, 02h two voices, 04h blank
  int noteOffset = 0;
  int percussionNote = 0;
  std::string name;
  Registers second{};    // the second voice or pair
  int secondOffset = 0;  // its note offset
  int detune = 0;        // the second voice's
};

// A WOPL bank of the version with M melodic and P percussion banks; the instruments are keyed
// by (bank, slot), banks counted melodic first.
inline std::string woplBank(int version, int melodic, int percussion,
                            const std::map<std::pair<int, int>, WoplInstrument>& instruments) {
  const std::size_t size = version >= 3 ? 66 : 62;
  const std::size_t banks = static_cast<std::size_t>(melodic + percussion);
  const std::size_t first = 19 + (version >= 2 ? 34 * banks : 0);
  std::string out(first + size * 128 * banks, '\0');
  putText(out, 0, std::string("WOPL3-BANK\0", 11));
  putLe(out, 11, static_cast<std::uint32_t>(version), 2);
  putBe16(out, 13, melodic);
  putBe16(out, 15, percussion);
  if (version >= 2) putText(out, 19, "meta data of bank 0");
  for (const auto& [key, in] : instruments) {
    const std::size_t at = first + size * (128 * static_cast<std::size_t>(key.first) +
                                           static_cast<std::size_t>(key.second));
    putText(out, at, in.name);
    putBe16(out, at + 32, in.noteOffset & 0xFFFF);
    putBe16(out, at + 34, in.secondOffset & 0xFFFF);
    out[at + 37] = static_cast<char>(in.detune);
    out[at + 38] = static_cast<char>(in.percussionNote);
    out[at + 39] = static_cast<char>(in.flags);
    out[at + 40] = static_cast<char>(in.registers[10]);
    out[at + 41] = static_cast<char>(in.second[10]);
    // Operators: carrier 1, modulator 1, each 20h 40h 60h 80h E0h; then the second pair's.
    for (const auto& [r, from] : {std::pair{&in.registers, 42}, std::pair{&in.second, 52}}) {
      const Registers& v = *r;
      const std::uint8_t ops[10] = {v[1], v[3], v[5], v[7], v[9], v[0], v[2], v[4], v[6], v[8]};
      for (std::size_t k = 0; k < 10; ++k) out[at + static_cast<std::size_t>(from) + k] = static_cast<char>(ops[k]);
    }
  }
  return out;
}

}  // namespace kelvoran::test
