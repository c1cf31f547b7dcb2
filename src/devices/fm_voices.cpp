#include "devices/fm_voices.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/config.h"
#include "common/rounding.h"
#include "devices/fm_controls.h"
#include "devices/opl.h"
#include "midi/channel_state.h"
#include "midi/instruments.h"
#include "platform/opl_port.h"

namespace kelvoran {
namespace {

using R = OplRegisters;

constexpr int highestNote = 127;
// The drum map covers notes 35-81; the others play the fallback drum, sound and name alike
// (midi/instruments.h).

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

// Volume and expression in the chip's 0.75 dB steps, added to an operator's total level
// within 0-63; its key-scale bits stay.
int attenuatedLevel(int levelByte, int steps) {
  const int level = std::clamp((levelByte & R::maxTotalLevel) + steps, 0, R::maxTotalLevel);
  return (levelByte & ~R::maxTotalLevel) | level;
}

// In additive connection the modulator is heard too, so its level follows the loudness.
bool modulatorSounds(const FmInstrument& instrument) { return (instrument.registers[10] & 1) != 0; }

// Quirk: pass 2 compares the level of a channel, not anything of the voice, as it always has.
// The level of the MIDI channel numbered like the voice (channel index v - 1).
int levelOfChannelNumber(const ChannelState& channels, int v) {
  return v <= ChannelState::channelCount ? channels.level(v - 1) : 0;
}

std::string recordName(const FmInstrument& instrument) {
  return std::string(instrument.name.begin(), instrument.name.end());
}

// The carrier's total level from the velocity: 127 gives 0 (loudest), 1 gives 31.
int carrierLevel(int velocity) {
  return R::maxTotalLevel - toInt16((velocity * 0.5 + 63) / 2, "the carrier level");
}

// The levels of the operators, modulator and carrier, from the velocity and the loudness.
std::pair<int, int> voiceLevels(const FmInstrument& instrument, int velocity,
                                const ChannelControls& controls) {
  const int steps = fmAttenuationSteps(controls);
  const int modulator = instrument.registers[2];
  return {modulatorSounds(instrument) ? attenuatedLevel(modulator, steps) : modulator,
          attenuatedLevel(carrierLevel(velocity), steps)};
}

// Output A (left) for channels 0, 3, 6, ..., B (right) for 1, 4, 7, ..., both for 2, 5, 8,
// ... and for the drums; a pan (General MIDI playback) chooses instead.
int channelOutputs(int channel, const ChannelControls& controls) {
  if (controls.pan) return panOutputs(*controls.pan);
  return channel == drumChannelIndex ? 3 : channel % 3 + 1;
}

}  // namespace

// Pass 1: the lowest free voice. Pass 2, when the same note number is already sounding: the
// lowest voice 1-17 whose number, read as a one-based MIDI channel, names a channel quieter
// than this note (there is no channel 17: level 0). Pass 3: the lowest voice 1-17 started
// more softly than this note. Voice 0 is only ever taken free. -1 when none. Several chips
// are one row of voices: the first chip's, then the next one's (passes 2 and 3 reach them
// all).
int FmVoices::allocate(int note, int velocity) const {
  const int voices = chip_.voices();
  for (int v = 0; v < voices; ++v) {
    if (voiceFree(v)) return v;
  }
  if (channels_.noteSounding(note)) {
    for (int v = 1; v < voices; ++v) {
      if (levelOfChannelNumber(channels_, v) < velocity) return v;
    }
  }
  for (int v = 1; v < voices; ++v) {
    if (velocity_[static_cast<std::size_t>(v)] < velocity) return v;
  }
  return -1;
}

// The bank record a note plays: the drum map's on the drum channel, else the channel's
// program. A channel that never had a program change plays program 0, the General MIDI
// default.
int FmVoices::record(int note, int channel) const {
  if (channel == drumChannelIndex) {
    if (note < firstMappedDrum || note > lastMappedDrum) return fallbackDrumRecord;
    return instruments_.drumMap[static_cast<std::size_t>(note)] + fmRecordOffset;
  }
  const int record = channels_.fmInstrument(channel);
  if (record == 0) return instruments_.gmInstruments[0].fmNumber + fmRecordOffset;
  return record;
}

// Loads the instrument into the voice. Byte 4 of the set (the carrier's own level) is never
// written: the carrier's level comes from the velocity.
void FmVoices::program(int voice, int velocity, int channel, int record) {
  const auto v = static_cast<std::size_t>(voice);
  chip_.keyOff(voice);
  velocity_[v] = static_cast<std::int16_t>(velocity);
  voiceRecord_[v] = static_cast<std::int16_t>(record);
  held_[v] = false;
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(record)];
  const auto [modulatorLevel, carrierLevel] =
      voiceLevels(instrument, velocity, channels_.controls(channel));
  const std::optional<int> chip =
      chip_.chips() > 1 ? std::optional<int>(chipOfVoice(voice) + 1) : std::nullopt;
  display_.showFmVoice(channel, chip, voice % OplChip::voiceCount,
                       channel == drumChannelIndex ? recordName(instrument) : "");

  const auto& b = instrument.registers;  // b[0] is byte 1 of the set
  const int w = channelInArray(voice);
  const int m = modulatorOffset(w);
  const int c = carrierOffset(w);
  // The writes in the order the voice has always been loaded.
  const std::pair<int, int> writes[] = {
      {R::characteristic(m), b[0]},
      {R::levels(m), modulatorLevel},
      {R::attackDecay(m), b[4]},
      {R::sustainRelease(m), b[6]},
      {R::characteristic(c), b[1]},
      {R::levels(c), carrierLevel},
      {R::attackDecay(c), b[5]},
      {R::sustainRelease(c), b[7]},
      {R::outputFeedback(w), b[10] | R::outputMask},
      {R::waveform(m), b[8]},
      {R::waveform(c), b[9]},
  };
  for (const auto& [reg, value] : writes) chip_.voiceWrite(voice, reg, value);
}

void FmVoices::keyOn(int voice, int note, int channel) {
  const auto v = static_cast<std::size_t>(voice);
  noteVoice_[static_cast<std::size_t>(note)][static_cast<std::size_t>(channel)] =
      static_cast<std::int16_t>(voice);
  voiceNote_[v] = static_cast<std::int16_t>(note);
  voiceChannel_[v] = static_cast<std::int16_t>(channel);
  writeOutputs(voice, channel);
  writePitch(voice, note, channel);
}

void FmVoices::writeOutputs(int voice, int channel) {
  const int record = voiceRecord_[static_cast<std::size_t>(voice)];
  const int feedback = bank_[static_cast<std::size_t>(record)].registers[10];
  chip_.voiceWrite(voice, R::outputFeedback(channelInArray(voice)),
                   (feedback & ~R::outputMask) |
                       R::outputBits(channelOutputs(channel, channels_.controls(channel))));
}

// The frequency and the key-on bit together; rewriting them on a keyed voice retunes it
// without restarting its envelope.
void FmVoices::writePitch(int voice, int note, int channel) {
  const int record = voiceRecord_[static_cast<std::size_t>(voice)];
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(record)];
  // An imported record may transpose its notes or play a fixed one, as its source bank does.
  const FmPitch pitch =
      fmPitch(fmSoundingNote(instrument.pitch, note), channels_.controls(channel));
  const int w = channelInArray(voice);
  chip_.voiceWrite(voice, R::frequencyLow(w), pitch.frequencyNumber & 0xFF);
  chip_.voiceWrite(
      voice, R::keyOnBlock(w),
      R::frequencyHighBits(pitch.frequencyNumber) | R::blockBits(pitch.block) | R::keyOn);
}

void FmVoices::writeLevels(int voice, int channel) {
  const auto v = static_cast<std::size_t>(voice);
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(voiceRecord_[v])];
  const auto [modulatorLevel, carrierLevel] =
      voiceLevels(instrument, velocity_[v], channels_.controls(channel));
  const int w = channelInArray(voice);
  if (modulatorSounds(instrument)) {
    chip_.voiceWrite(voice, R::levels(modulatorOffset(w)), modulatorLevel);
  }
  chip_.voiceWrite(voice, R::levels(carrierOffset(w)), carrierLevel);
}

// Keys the voice off and frees it.
void FmVoices::end(int voice) {
  chip_.keyOff(voice);
  velocity_[static_cast<std::size_t>(voice)] = 0;
  held_[static_cast<std::size_t>(voice)] = false;
}

// The channel's voices that are keyed on: playing, held by the pedal, or a drum ringing out.
// A voice everything keyed off (an end of track, a pause) is left off.
template <class Action>
void FmVoices::forKeyedVoices(int channel, Action action) {
  for (int v = 0; v < chip_.voices(); ++v) {
    if (chip_.keyedOn(v) && voiceChannel_[static_cast<std::size_t>(v)] == channel) action(v);
  }
}

bool FmVoices::noteOn(int note, int velocity, int channel) {
  // The FM tables have rows for notes 0-127 only.
  if (note < 0 || note > highestNote) return false;
  const int voice = allocate(note, velocity);
  if (voice < 0) return false;  // dropped: not even the level changes
  program(voice, velocity, channel, record(note, channel));
  keyOn(voice, note, channel);
  return true;
}

void FmVoices::noteOff(int note, int channel) {
  if (note < 0 || note > highestNote) return;
  const int voice = noteVoice_[static_cast<std::size_t>(note)][static_cast<std::size_t>(channel)];
  const auto v = static_cast<std::size_t>(voice);
  // A voice another note has taken over meanwhile is left alone.
  const bool own = !voiceFree(voice) && voiceNote_[v] == note && voiceChannel_[v] == channel;
  if (!own || held_[v]) return;
  // A drum voice is freed without a key-off and rings out by its own envelope.
  if (channel == drumChannelIndex) {
    velocity_[v] = 0;
  } else if (channels_.controls(channel).sustain) {
    held_[v] = true;
  } else {
    end(voice);
  }
}

void FmVoices::controlChange(int channel, ControlEffect effect) {
  forEachEffect(effect, [&](ControlEffect each) {
    switch (each) {
      case ControlEffect::Loudness:
        forKeyedVoices(channel, [&](int v) { writeLevels(v, channel); });
        break;
      case ControlEffect::Pan:
        forKeyedVoices(channel, [&](int v) { writeOutputs(v, channel); });
        break;
      case ControlEffect::BendRange:
        pitchBend(channel);
        break;
      case ControlEffect::PedalUp:
        forKeyedVoices(channel, [&](int v) {
          if (held_[static_cast<std::size_t>(v)]) end(v);
        });
        break;
      case ControlEffect::NotesOff:
        forKeyedVoices(channel, [&](int v) { end(v); });
        break;
      case ControlEffect::ResetAll:  // handed over as its parts
      case ControlEffect::None:
      case ControlEffect::PedalDown:
        break;
    }
  });
}

void FmVoices::pitchBend(int channel) {
  forKeyedVoices(channel,
                 [&](int v) { writePitch(v, voiceNote_[static_cast<std::size_t>(v)], channel); });
}

}  // namespace kelvoran
