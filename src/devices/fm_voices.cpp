#include "devices/fm_voices.h"

#include <cmath>
#include <string>
#include <utility>

#include "devices/opl.h"
#include "platform/opl_port.h"
#include "shell/player.h"
#include "common/rounding.h"

namespace kelvoran {
namespace {

using R = OplRegisters;

constexpr int fmVoiceTotal = 18;
constexpr int voicesPerArray = 9;
constexpr int highestNote = 127;
// The drum map covers notes 35-81; the others play the fallback drum, sound and name alike
// (pcm/instruments.h).

constexpr double chipRate = oplChipRate;

struct FmPitch {
  int block;
  int frequencyNumber;
};

// The note's true pitch (A = 440 Hz) in the lowest block whose frequency number fits, which
// keeps the most precision; a note too high even for block 7 sounds octaves lower.
FmPitch fmPitch(int note) {
  double hertz = 440.0 * std::exp2((note - 69) / 12.0);
  for (;;) {
    for (int block = 0; block <= R::maxBlock; ++block) {
      const double fnum = roundHalfEven(hertz * std::exp2(20 - block) / chipRate);
      if (fnum <= R::maxFrequencyNumber) return {block, static_cast<int>(fnum)};
    }
    hertz /= 2;
  }
}

// Voices 0-8 are channels of array 0, voices 9-17 those of array 1.
int channelInArray(int voice) { return voice % voicesPerArray; }

void voiceWrite(Player& player, int voice, int reg, int value) {
  if (voice < voicesPerArray) {
    oplWrite0(player, reg, value);
  } else {
    oplWrite1(player, reg, value);
  }
}

// Pass 1: the lowest free voice. Pass 2, when the same note number is already sounding: the
// lowest voice 1-17 whose number, read as a one-based MIDI channel, names a channel quieter
// than this note (there is no channel 17: level 0). Pass 3: the lowest voice 1-17 started
// more softly than this note. Voice 0 is only ever taken free. -1 when none.
int allocateFmVoice(const FmVoices& fm, int note, int velocity) {
  for (int v = 0; v < fmVoiceTotal; ++v) {
    if (fm.fmVoiceVelocity[v] == 0) return v;
  }
  if (fm.noteSounding[note] > 0) {
    for (int v = 1; v < fmVoiceTotal; ++v) {
      const int level = v < static_cast<int>(fm.chLevel.size()) ? fm.chLevel[v] : 0;
      if (level < velocity) return v;
    }
  }
  for (int v = 1; v < fmVoiceTotal; ++v) {
    if (fm.fmVoiceVelocity[v] < velocity) return v;
  }
  return -1;
}

// The bank record a note plays: the drum map's on the drum channel, else the channel's
// program. A channel that never had a program change plays program 0, the General MIDI
// default.
int fmRecord(const Player& player, int note, int channel) {
  const Instruments& tables = player.instruments;
  if (channel == drumChannelIndex) {
    if (note < firstMappedDrum || note > lastMappedDrum) return fallbackDrumRecord;
    return tables.drumMap[note] + fmRecordOffset;
  }
  const int record = tables.channelFmInstrument[channel];
  if (record == 0) return tables.gmInstruments[0].fmNumber + fmRecordOffset;
  return record;
}

std::string recordName(const FmInstrument& instrument) {
  return std::string(instrument.name.begin(), instrument.name.end());
}

// The carrier's total level from the velocity: 127 gives 0 (loudest), 1 gives 31.
int carrierLevel(int velocity) {
  return R::maxTotalLevel - toInt16((velocity * 0.5 + 63) / 2, "the carrier level");
}

// Loads the instrument into the voice. Byte 4 of the set (the carrier's own level) is never
// written: the carrier's level comes from the velocity.
void programFmVoice(Player& player, int voice, int velocity, int channel, int record) {
  fmKeyOff(player, voice);
  player.fm.fmVoiceVelocity[voice] = static_cast<std::int16_t>(velocity);
  const FmInstrument& instrument = player.fmBank[record];
  player.fmVoiceDisplay.showFmVoice(channel, voice, channel == drumChannelIndex ? recordName(instrument) : "");

  const auto& b = instrument.registers;  // b[0] is byte 1 of the set
  const int w = channelInArray(voice);
  const int m = modulatorOffset(w);
  const int c = carrierOffset(w);
  // The writes in the order the voice has always been loaded.
  const std::pair<int, int> writes[] = {
      {R::characteristic(m), b[0]},  {R::levels(m), b[2]},
      {R::attackDecay(m), b[4]},     {R::sustainRelease(m), b[6]},
      {R::characteristic(c), b[1]},  {R::levels(c), carrierLevel(velocity)},
      {R::attackDecay(c), b[5]},     {R::sustainRelease(c), b[7]},
      {R::outputFeedback(w), b[10] | R::outputMask},
      {R::waveform(m), b[8]},        {R::waveform(c), b[9]},
  };
  for (const auto& [reg, value] : writes) voiceWrite(player, voice, reg, value);
}

// Output A (left) for channels 0, 3, 6, ..., B (right) for 1, 4, 7, ..., both for 2, 5, 8,
// ... and for the drums.
int channelOutputs(int channel) { return channel == drumChannelIndex ? 3 : channel % 3 + 1; }

void keyOnFmVoice(Player& player, int voice, int note, int channel, int record) {
  FmVoices& fm = player.fm;
  fm.fmNoteVoice[note][channel] = static_cast<std::int16_t>(voice);
  fm.voiceNote[voice] = static_cast<std::int16_t>(note);
  fm.voiceChannel[voice] = static_cast<std::int16_t>(channel);

  const FmInstrument& instrument = player.fmBank[record];
  const int feedback = instrument.registers[10];
  // An imported record may transpose its notes or play a fixed one, as its source bank does.
  const FmPitch pitch = fmPitch(fmSoundingNote(instrument.pitch, note));
  const int w = channelInArray(voice);
  voiceWrite(player, voice, R::outputFeedback(w),
             (feedback & ~R::outputMask) | R::outputBits(channelOutputs(channel)));
  voiceWrite(player, voice, R::frequencyLow(w), pitch.frequencyNumber & 0xFF);
  voiceWrite(player, voice, R::keyOnBlock(w),
             R::frequencyHighBits(pitch.frequencyNumber) | R::blockBits(pitch.block) | R::keyOn);
}

}  // namespace

void fmNoteOn(Player& player, int note, int velocity, int channel) {
  // The FM tables have rows for notes 0-127 only.
  if (note < 0 || note > highestNote) return;
  const int voice = allocateFmVoice(player.fm, note, velocity);
  if (voice < 0) return;  // dropped: not even the level changes
  const int record = fmRecord(player, note, channel);
  programFmVoice(player, voice, velocity, channel, record);
  setChannelLevel(player.fm, channel, velocity);
  keyOnFmVoice(player, voice, note, channel, record);
}

void setChannelLevel(FmVoices& fm, int channel, int velocity) {
  fm.chLevel[static_cast<std::size_t>(channel + 1)] = toInt16(velocity / 10.0, "the channel level");
}

void clearChannelLevel(FmVoices& fm, int channel) { fm.chLevel[static_cast<std::size_t>(channel + 1)] = 0; }

void markNoteSounding(FmVoices& fm, int channel, int note) {
  if (channel != drumChannelIndex && note >= 0 && note <= highestNote) {
    fm.noteSounding[static_cast<std::size_t>(note)] = 1;
  }
}

void fmNoteOff(Player& player, int note, int channel) {
  if (note < 0 || note > highestNote) return;
  FmVoices& fm = player.fm;
  if (channel != drumChannelIndex) fm.noteSounding[note] = 0;
  const int voice = fm.fmNoteVoice[note][channel];
  // A voice another note has taken over meanwhile is left alone.
  const bool own = fm.fmVoiceVelocity[voice] != 0 && fm.voiceNote[voice] == note &&
                   fm.voiceChannel[voice] == channel;
  if (!own) return;
  // A drum voice is freed without a key-off and rings out by its own envelope.
  if (channel != drumChannelIndex) fmKeyOff(player, voice);
  fm.fmVoiceVelocity[voice] = 0;
}

// The frequency number is cleared together with the key-on bit.
void fmKeyOff(Player& player, int voice) {
  if (voice == -1) {
    for (int v = 0; v < fmVoiceTotal; ++v) fmKeyOff(player, v);
    return;
  }
  if (voice < 0 || voice >= fmVoiceTotal) return;
  const int w = channelInArray(voice);
  voiceWrite(player, voice, R::frequencyLow(w), 0);
  voiceWrite(player, voice, R::keyOnBlock(w), 0);
}

double foldedNoteFrequency(int note) {
  double x = note;
  while (x >= 84) x -= 12;
  return 440.0 / 32 * std::exp2((x - 9) / 12);
}

}  // namespace kelvoran
