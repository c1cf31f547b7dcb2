#include "devices/fm_voices.h"

#include <algorithm>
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

// A frequency in the lowest block whose frequency number fits, which keeps the most
// precision; a frequency too high even for block 7 sounds octaves lower.
FmPitch fmPitchOf(double hertz) {
  for (;;) {
    for (int block = 0; block <= R::maxBlock; ++block) {
      const double fnum = roundHalfEven(hertz * std::exp2(20 - block) / chipRate);
      if (fnum <= R::maxFrequencyNumber) return {block, static_cast<int>(fnum)};
    }
    hertz /= 2;
  }
}

// The note's true pitch (A = 440 Hz), times the channel's bend.
FmPitch fmPitch(int note, const ChannelControls& controls) {
  return fmPitchOf(440.0 * std::exp2((note - 69) / 12.0) * bendFactor(controls));
}

const ChannelControls& controlsOf(const Player& player, int channel) {
  return player.midi.controls[static_cast<std::size_t>(channel & 15)];
}

// Volume and expression in the chip's 0.75 dB steps, added to an operator's total level
// within 0-63; its key-scale bits stay.
int attenuatedLevel(int levelByte, int steps) {
  const int level = std::clamp((levelByte & R::maxTotalLevel) + steps, 0, R::maxTotalLevel);
  return (levelByte & ~R::maxTotalLevel) | level;
}

int channelSteps(const Player& player, int channel) {
  return fmAttenuationSteps(controlsOf(player, channel));
}

// In additive connection the modulator is heard too, so its level follows the loudness.
bool modulatorSounds(const FmInstrument& instrument) { return (instrument.registers[10] & 1) != 0; }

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

// The levels of the operators that sound, from the velocity and the channel's loudness.
std::pair<int, int> voiceLevels(const FmInstrument& instrument, int velocity, int steps) {
  const int modulator = instrument.registers[2];
  return {modulatorSounds(instrument) ? attenuatedLevel(modulator, steps) : modulator,
          attenuatedLevel(carrierLevel(velocity), steps)};
}

// Loads the instrument into the voice. Byte 4 of the set (the carrier's own level) is never
// written: the carrier's level comes from the velocity.
void programFmVoice(Player& player, int voice, int velocity, int channel, int record) {
  fmKeyOff(player, voice);
  player.fm.fmVoiceVelocity[voice] = static_cast<std::int16_t>(velocity);
  player.fm.voiceRecord[voice] = static_cast<std::int16_t>(record);
  player.fm.voiceHeld[voice] = false;
  const FmInstrument& instrument = player.fmBank[record];
  const auto [modulatorLevel, carrierLevel] =
      voiceLevels(instrument, velocity, channelSteps(player, channel));
  player.fmVoiceDisplay.showFmVoice(channel, voice, channel == drumChannelIndex ? recordName(instrument) : "");

  const auto& b = instrument.registers;  // b[0] is byte 1 of the set
  const int w = channelInArray(voice);
  const int m = modulatorOffset(w);
  const int c = carrierOffset(w);
  // The writes in the order the voice has always been loaded.
  const std::pair<int, int> writes[] = {
      {R::characteristic(m), b[0]},  {R::levels(m), modulatorLevel},
      {R::attackDecay(m), b[4]},     {R::sustainRelease(m), b[6]},
      {R::characteristic(c), b[1]},  {R::levels(c), carrierLevel},
      {R::attackDecay(c), b[5]},     {R::sustainRelease(c), b[7]},
      {R::outputFeedback(w), b[10] | R::outputMask},
      {R::waveform(m), b[8]},        {R::waveform(c), b[9]},
  };
  for (const auto& [reg, value] : writes) voiceWrite(player, voice, reg, value);
}

// Output A (left) for channels 0, 3, 6, ..., B (right) for 1, 4, 7, ..., both for 2, 5, 8,
// ... and for the drums; a pan (General MIDI playback) chooses instead.
int channelOutputs(const Player& player, int channel) {
  if (const auto pan = controlsOf(player, channel).pan) return panOutputs(*pan);
  return channel == drumChannelIndex ? 3 : channel % 3 + 1;
}

void writeOutputs(Player& player, int voice, int channel) {
  const int feedback = player.fmBank[player.fm.voiceRecord[voice]].registers[10];
  voiceWrite(player, voice, R::outputFeedback(channelInArray(voice)),
             (feedback & ~R::outputMask) | R::outputBits(channelOutputs(player, channel)));
}

// The frequency and the key-on bit together; rewriting them on a keyed voice retunes it
// without restarting its envelope.
void writePitch(Player& player, int voice, int note, int channel) {
  const FmPitch pitch = fmPitch(note, controlsOf(player, channel));
  const int w = channelInArray(voice);
  voiceWrite(player, voice, R::frequencyLow(w), pitch.frequencyNumber & 0xFF);
  voiceWrite(player, voice, R::keyOnBlock(w),
             R::frequencyHighBits(pitch.frequencyNumber) | R::blockBits(pitch.block) | R::keyOn);
  player.fm.voiceKeyed[voice] = true;
}

void keyOnFmVoice(Player& player, int voice, int note, int channel) {
  FmVoices& fm = player.fm;
  fm.fmNoteVoice[note][channel] = static_cast<std::int16_t>(voice);
  fm.voiceNote[voice] = static_cast<std::int16_t>(note);
  fm.voiceChannel[voice] = static_cast<std::int16_t>(channel);
  writeOutputs(player, voice, channel);
  writePitch(player, voice, note, channel);
}

void writeLevels(Player& player, int voice, int channel) {
  const FmVoices& fm = player.fm;
  const FmInstrument& instrument = player.fmBank[fm.voiceRecord[voice]];
  const auto [modulatorLevel, carrierLevel] =
      voiceLevels(instrument, fm.fmVoiceVelocity[voice], channelSteps(player, channel));
  const int w = channelInArray(voice);
  if (modulatorSounds(instrument)) {
    voiceWrite(player, voice, R::levels(modulatorOffset(w)), modulatorLevel);
  }
  voiceWrite(player, voice, R::levels(carrierOffset(w)), carrierLevel);
}

// Keys a voice off and frees it.
void endFmVoice(Player& player, int voice) {
  fmKeyOff(player, voice);
  player.fm.fmVoiceVelocity[voice] = 0;
  player.fm.voiceHeld[voice] = false;
}

// The voices of the channel that are keyed on: playing, held by the pedal, or a drum that
// rings out.
template <class Action>
void forChannelVoices(Player& player, int channel, Action action) {
  for (int v = 0; v < fmVoiceTotal; ++v) {
    if (player.fm.voiceKeyed[v] && player.fm.voiceChannel[v] == channel) action(v);
  }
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
  keyOnFmVoice(player, voice, note, channel);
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
  if (!own || fm.voiceHeld[voice]) return;
  // A drum voice is freed without a key-off and rings out by its own envelope.
  if (channel == drumChannelIndex) {
    fm.fmVoiceVelocity[voice] = 0;
  } else if (controlsOf(player, channel).sustain) {
    fm.voiceHeld[voice] = true;  // keyed on until the pedal comes up
  } else {
    endFmVoice(player, voice);
  }
}

void fmControlChange(Player& player, int channel, ControlEffect effect) {
  switch (effect) {
    case ControlEffect::Loudness:
      forChannelVoices(player, channel, [&](int v) { writeLevels(player, v, channel); });
      break;
    case ControlEffect::Pan:
      forChannelVoices(player, channel, [&](int v) { writeOutputs(player, v, channel); });
      break;
    case ControlEffect::BendRange:
      fmPitchBend(player, channel);
      break;
    case ControlEffect::PedalUp:
      forChannelVoices(player, channel, [&](int v) {
        if (player.fm.voiceHeld[v]) endFmVoice(player, v);
      });
      break;
    case ControlEffect::ResetAll:
      fmControlChange(player, channel, ControlEffect::PedalUp);
      fmControlChange(player, channel, ControlEffect::Loudness);
      fmPitchBend(player, channel);
      break;
    case ControlEffect::NotesOff:
      forChannelVoices(player, channel, [&](int v) { endFmVoice(player, v); });
      break;
    case ControlEffect::None:
    case ControlEffect::PedalDown:
      break;
  }
}

void fmPitchBend(Player& player, int channel) {
  forChannelVoices(player, channel,
                   [&](int v) { writePitch(player, v, player.fm.voiceNote[v], channel); });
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
  player.fm.voiceKeyed[voice] = false;
}

double foldedNoteFrequency(int note) {
  double x = note;
  while (x >= 84) x -= 12;
  return 440.0 / 32 * std::exp2((x - 9) / 12);
}

}  // namespace kelvoran
