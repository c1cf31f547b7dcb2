// Register access of the OPL3 FM chip: one write routine per register array, reset, the
// FM-mode set-up and the key-offs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/opl_capture.h"
#include "platform/opl_port.h"

namespace kelvoran {

// The YMF262 register map as this program uses it. Array 0 holds registers 000h-0FFh, array 1
// the chip's registers 100h-1FFh at the same low numbers; channel registers of array 1 belong
// to voices 9-17. Bits not listed are not used here.
//
//      reg    bits      field
//      01     --x-----  waveform-select enable (array 0 only)
//      104    --xxxxxx  four-operator pairs: bit k joins channels k and k + 3 of array 0
//                       (bits 0-2) or of array 1 (bits 3-5, channels k - 3 and k)
//      105    -------x  NEW: OPL3 mode, second nine channels, stereo bits, all 8 waveforms
//
//   Per operator (op = operator offset, see below):
//      20+op  x-------  tremolo
//             -x------  vibrato
//             --x-----  sustaining envelope
//             ---x----  key-scale rate
//             ----xxxx  frequency multiple
//      40+op  xx------  key-scale level
//             --xxxxxx  total level (attenuation, 0 loudest, 63 quietest)
//      60+op  xxxx----  attack rate
//             ----xxxx  decay rate
//      80+op  xxxx----  sustain level
//             ----xxxx  release rate
//      E0+op  -----xxx  waveform
//
//   Per channel (w = 0-8 within its array):
//      A0+w   xxxxxxxx  frequency number, low 8 bits
//      B0+w   --x-----  key on
//             ---xxx--  block (octave)
//             ------xx  frequency number, top 2 bits
//      C0+w   xx------  outputs C and D (unused by this program, kept as the bank has them)
//             --x-----  output B (right)
//             ---x----  output A (left)
//             ----xxx-  feedback
//             -------x  connection (0 FM, 1 additive)
struct OplRegisters {
  static constexpr int array1 = 0x100;  // added to a register number of array 1
  static constexpr int registerCount = 0x100;

  static constexpr int test = 0x01;
  static constexpr int waveformSelectEnable = 0x20;  // in register 01h
  static constexpr int fourOperatorPairs = 0x04;     // 104h in array 1
  static constexpr int newMode = 0x05;               // 105h in array 1
  static constexpr int newModeOn = 0x01;

  static constexpr int characteristic(int op) { return 0x20 + op; }
  static constexpr int levels(int op) { return 0x40 + op; }
  static constexpr int attackDecay(int op) { return 0x60 + op; }
  static constexpr int sustainRelease(int op) { return 0x80 + op; }
  static constexpr int waveform(int op) { return 0xE0 + op; }

  static constexpr int frequencyLow(int w) { return 0xA0 + w; }
  static constexpr int keyOnBlock(int w) { return 0xB0 + w; }
  static constexpr int outputFeedback(int w) { return 0xC0 + w; }

  // Fields of B0h + w.
  static constexpr int keyOn = 0x20;
  static constexpr int blockBits(int block) { return (block & 7) << 2; }
  static constexpr int frequencyHighBits(int fnum) { return (fnum >> 8) & 3; }
  // Fields of C0h + w: the output bits replace bits 4-5 of the instrument's byte.
  static constexpr int outputMask = 0x30;
  static constexpr int outputBits(int outputs) { return (outputs & 3) << 4; }

  static constexpr int maxFrequencyNumber = 1023;
  static constexpr int maxBlock = 7;
  static constexpr int maxTotalLevel = 63;
};

// Operator offsets of channel w within its array: the modulator and, 3 above it, the carrier.
//
//      w          0    1    2    3    4    5    6    7    8
//      modulator  00h  01h  02h  08h  09h  0Ah  10h  11h  12h
//      carrier    03h  04h  05h  0Bh  0Ch  0Dh  13h  14h  15h
constexpr int modulatorOffset(int w) { return w % 3 + 8 * (w / 3); }
constexpr int carrierOffset(int w) { return modulatorOffset(w) + 3; }

// The chip behind its register interface, with the recording of its register stream. Only
// the low byte of a register number and of a value reach the chip. With several chips
// (--chips) the voices are numbered on: chip k holds voices 18k to 18k + 17, each chip's
// as the first chip's.
class OplChip {
 public:
  static constexpr int voiceCount = 18;  // of one chip
  static constexpr int voicesPerArray = 9;
  static constexpr int mostVoices = voiceCount * mostOplChips;

  OplChip(OplPort& port, OplCapture& capture, int chips = 1)
      : port_(port), capture_(capture), chips_(chips) {}

  int chips() const { return chips_; }
  // The voices of all the chips.
  int voices() const { return voiceCount * chips_; }

  void write0(int reg, int value);
  void write1(int reg, int value);
  // A channel register of one of the voices: array 0 for a chip's voices 0-8, array 1 for
  // 9-17, at the voice's channel w within its array (reg is already offset by w).
  void voiceWrite(int voice, int reg, int value);
  // Register 104h of the chip: which of its channel pairs play four operators.
  void writeFourOperatorPairs(int chip, int pairs);
  // Registers 00h-F5h of array 0 cleared, on every chip.
  void reset();
  // Both arrays cleared and the chip switched into OPL3 mode with waveform selection, every
  // chip in turn.
  void initFmMode();
  // One voice off: its frequency number cleared together with the key-on bit.
  void keyOff(int voice);
  // All voices off. Quirk: an end of track does this in every output mode, as the chip is
  // reset in every mode, though only the FM output makes it heard.
  void keyOffAll();
  // Whether the voice's key-on bit is set, as last written.
  bool keyedOn(int voice) const { return keyedOn_[static_cast<std::size_t>(voice)]; }
  // Whether every voice is keyed off and the chip's output has come to rest.
  bool silent() const {
    return port_.silent() && std::none_of(keyedOn_.begin(), keyedOn_.end(), [](bool on) { return on; });
  }
  // The chip's output where a software model renders it; none for a chip heard on its own.
  AudioSource* sound() { return port_.sound(); }
  // Audio frames of the chip's output have passed: recorded in the capture.
  void recordWait(std::int64_t frames) { capture_.wait(frames); }

 private:
  void write(int reg, int value);
  void chipWrite(int chip, int reg, int value);

  OplPort& port_;
  OplCapture& capture_;
  int chips_;
  std::array<bool, mostVoices> keyedOn_{};
};

// A chip's voices 0-8 are channels of array 0, voices 9-17 those of array 1.
constexpr int channelInArray(int voice) { return voice % OplChip::voicesPerArray; }
constexpr int chipOfVoice(int voice) { return voice / OplChip::voiceCount; }
constexpr bool inArray1(int voice) { return voice % OplChip::voiceCount >= OplChip::voicesPerArray; }

}  // namespace kelvoran
