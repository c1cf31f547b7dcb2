#include "devices/fm_voices.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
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

// The note's true pitch (A = 440 Hz), moved by the semitones given, times the channel's bend.
FmPitch fmPitch(int note, const ChannelControls& controls, double semitones = 0) {
  return fmPitchOf(440.0 * std::exp2((note - 69 + semitones) / 12.0) * bendFactor(controls));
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

// A chip's four-operator pairs: pair k (0-5) joins its voices k and k + 3 (k 0-2, array 0) or
// k + 6 and k + 9 (k 3-5, array 1), bit k of register 104h.
constexpr int pairCount = 6;
constexpr int pairFirstVoice(int pair) { return pair < 3 ? pair : pair + 6; }
constexpr int pairPartnerStep = 3;
// The pair of a chip's voice, or -1 for voices 6-8 and 15-17, which have none.
constexpr int pairOfVoice(int voiceInChip) {
  const int w = voiceInChip % OplChip::voicesPerArray;
  return w >= 6 ? -1 : w % 3 + (voiceInChip >= OplChip::voicesPerArray ? 3 : 0);
}

// Which of a four-operator voice's operators are heard, by the connection bits of its two
// channels (c1 the first's, c2 the second's): 1-2-3-4 in a row; 1-2 and 3-4; 1 and 2-3-4;
// 1, 2-3 and 4. Operators 1-2 are the first voice's modulator and carrier, 3-4 the second's.
std::array<bool, 4> fourOperatorCarriers(const FmInstrument& instrument) {
  const bool c1 = (instrument.registers[10] & 1) != 0;
  const bool c2 = (instrument.second.registers[10] & 1) != 0;
  return {c1, !c1 && c2, c1 && c2, true};
}

// The levels of a four-operator voice's operators: a heard carrier slot (2, 4) from the
// velocity and the loudness, a heard modulator slot (1, 3) its own level with the loudness,
// the others as the record has them.
std::array<int, 4> fourOperatorLevels(const FmInstrument& instrument, int velocity, int steps);

// The frequency of a double voice's second voice: transposed and detuned (64ths of a
// semitone) from the first's note.
double detunedSemitones(const FmSecondVoice& second) { return second.transpose + second.detune / 64.0; }

// Where the vibrato the modulation wheel sets stands at the time: a sine of 5.5 Hz, up to half
// a semitone either way. None without the wheel.
double vibratoSemitones(const ChannelControls& controls, double seconds) {
  if (controls.modulation == 0) return 0;
  return vibratoDepthCents(controls) / 100 *
         std::sin(2 * std::numbers::pi * ChannelControls::vibratoHertz * seconds);
}

// Output A (left) for channels 0, 3, 6, ..., B (right) for 1, 4, 7, ..., both for 2, 5, 8,
// ... and for the drums; under General MIDI playback the pan chooses instead, and a channel
// too quiet for the chip's levels goes to neither output, which silences its voices whatever
// their levels.
int channelOutputs(int channel, const ChannelControls& controls) {
  if (controls.pan) return fmChannelSilent(controls) ? 0 : panOutputs(*controls.pan);
  return channel == drumChannelIndex ? 3 : channel % 3 + 1;
}

std::array<int, 4> fourOperatorLevels(const FmInstrument& instrument, int velocity, int steps) {
  const auto heard = fourOperatorCarriers(instrument);
  const auto& first = instrument.registers;
  const auto& second = instrument.second.registers;
  const int own[4] = {first[2], first[3], second[2], second[3]};
  std::array<int, 4> levels{};
  for (std::size_t op = 0; op < 4; ++op) {
    const bool carrierSlot = op % 2 == 1;
    const int heardLevel = carrierSlot ? carrierLevel(velocity) : own[op];
    levels[op] = heard[op] ? attenuatedLevel(heardLevel, steps) : own[op];
  }
  return levels;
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

// The lowest pair of free voices that can play four operators together (its first voice), on
// any chip; -1 when none.
int FmVoices::freePair() const {
  for (int chip = 0; chip < chip_.chips(); ++chip) {
    for (int pair = 0; pair < pairCount; ++pair) {
      const int first = OplChip::voiceCount * chip + pairFirstVoice(pair);
      if (voiceFree(first) && voiceFree(first + pairPartnerStep)) return first;
    }
  }
  return -1;
}

// Joins the pair whose first voice is given into one four-operator voice, or parts it again.
void FmVoices::joinPair(int voice, bool join) {
  const int chip = chipOfVoice(voice);
  const int pair = pairOfVoice(voice % OplChip::voiceCount);
  assert(pair >= 0 && "only voices 0-2 and 9-11 of a chip lead a pair");
  const int bit = pair >= 0 ? 1 << pair : 0;  // a voice without a pair joins nothing
  int& pairs = fourOperatorPairs_[static_cast<std::size_t>(chip)];
  const int wanted = join ? pairs | bit : pairs & ~bit;
  if (wanted == pairs) return;
  pairs = wanted;
  chip_.writeFourOperatorPairs(chip, pairs);
}

// A voice about to be loaded leaves what it was part of: a double voice's second lets the
// first play on alone, a first ends its second, and a joined pair is parted.
void FmVoices::detach(int voice) {
  const auto v = static_cast<std::size_t>(voice);
  const int pair = pairOfVoice(voice % OplChip::voiceCount);
  if (pair >= 0) {
    const int first = OplChip::voiceCount * chipOfVoice(voice) + pairFirstVoice(pair);
    if ((fourOperatorPairs_[static_cast<std::size_t>(chipOfVoice(voice))] & (1 << pair)) != 0) joinPair(first, false);
  }
  const int partner = partner_[v];
  if (partner < 0) return;
  const auto p = static_cast<std::size_t>(partner);
  partner_[v] = -1;
  partner_[p] = -1;
  if (!secondary_[v]) end(partner);
  secondary_[v] = false;
  secondary_[p] = false;
}

// Loads the instrument into the voice. Byte 4 of the set (the carrier's own level) is never
// written: the carrier's level comes from the velocity.
void FmVoices::program(int voice, int velocity, int channel, int record) {
  const auto v = static_cast<std::size_t>(voice);
  detach(voice);
  chip_.keyOff(voice);
  velocity_[v] = static_cast<std::int16_t>(velocity);
  voiceRecord_[v] = static_cast<std::int16_t>(record);
  held_[v] = false;
  sostenuto_[v] = false;
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(record)];
  const auto [modulatorLevel, carrierLevel] =
      voiceLevels(instrument, velocity, channels_.controls(channel));
  const std::optional<int> chip =
      chip_.chips() > 1 ? std::optional<int>(chipOfVoice(voice) + 1) : std::nullopt;
  display_.showFmVoice(channel, chip, voice % OplChip::voiceCount,
                       channel == drumChannelIndex ? recordName(instrument) : "");
  loadRegisters(voice, instrument.registers, modulatorLevel, carrierLevel);
}

// A record's second voice into the partner of the voice just loaded with its first.
void FmVoices::programSecond(int partner, int voice, int channel) {
  const auto v = static_cast<std::size_t>(voice);
  const auto p = static_cast<std::size_t>(partner);
  detach(partner);
  chip_.keyOff(partner);
  velocity_[p] = velocity_[v];
  voiceRecord_[p] = voiceRecord_[v];
  held_[p] = false;
  sostenuto_[p] = false;
  partner_[v] = static_cast<std::int16_t>(partner);
  partner_[p] = static_cast<std::int16_t>(voice);
  secondary_[p] = true;
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(voiceRecord_[v])];
  FmInstrument second = instrument;
  second.registers = instrument.second.registers;
  const auto [modulatorLevel, carrierLevel] = voiceLevels(second, velocity_[v], channels_.controls(channel));
  loadRegisters(partner, second.registers, modulatorLevel, carrierLevel);
}

void FmVoices::loadRegisters(int voice, const std::array<std::uint8_t, 11>& b, int modulatorLevel,
                             int carrierLevel) {
  // b[0] is byte 1 of the set.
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

// The register set the voice was loaded with: its record's first voice, or the second.
const std::array<std::uint8_t, 11>& FmVoices::registersOf(int voice) const {
  const auto v = static_cast<std::size_t>(voice);
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(voiceRecord_[v])];
  return secondary_[v] ? instrument.second.registers : instrument.registers;
}

// Whether the voice is the first of a joined four-operator pair.
bool FmVoices::playsFourOperators(int voice) const {
  const auto v = static_cast<std::size_t>(voice);
  return partner_[v] >= 0 && !secondary_[v] &&
         bank_[static_cast<std::size_t>(voiceRecord_[v])].second.kind == FmVoiceKind::FourOperator;
}

void FmVoices::keyOn(int voice, int note, int channel) {
  noteVoice_[static_cast<std::size_t>(note)][static_cast<std::size_t>(channel)] =
      static_cast<std::int16_t>(voice);
  const int partner = partner_[static_cast<std::size_t>(voice)];
  startGlide(voice, note, channel);
  if (partner >= 0) {
    glide_[static_cast<std::size_t>(partner)] = glide_[static_cast<std::size_t>(voice)];
    glideRate_[static_cast<std::size_t>(partner)] = glideRate_[static_cast<std::size_t>(voice)];
  }
  for (const int v : {voice, partner}) {
    if (v < 0) continue;
    voiceNote_[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(note);
    voiceChannel_[static_cast<std::size_t>(v)] = static_cast<std::int16_t>(channel);
  }
  // A four-operator pair's levels follow its operators' roles, set once both are loaded.
  if (playsFourOperators(voice)) writeLevels(voice, channel);
  writeOutputs(voice, channel);
  writePitch(voice, note, channel);
  if (partner >= 0 && !playsFourOperators(voice)) {
    writeOutputs(partner, channel);
    writePitch(partner, note, channel);
  }
}

// A four-operator pair sounds through both its channels' output bits.
void FmVoices::writeOutputs(int voice, int channel) {
  const int outputs = R::outputBits(channelOutputs(channel, channels_.controls(channel)));
  const auto write = [&](int v) {
    chip_.voiceWrite(v, R::outputFeedback(channelInArray(v)), (registersOf(v)[10] & ~R::outputMask) | outputs);
  };
  write(voice);
  if (playsFourOperators(voice)) write(partner_[static_cast<std::size_t>(voice)]);
}

// The frequency and the key-on bit together; rewriting them on a keyed voice retunes it
// without restarting its envelope. A double voice's second is transposed and detuned.
void FmVoices::writePitch(int voice, int note, int channel) {
  const auto v = static_cast<std::size_t>(voice);
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(voiceRecord_[v])];
  // An imported record may transpose its notes or play a fixed one, as its source bank does.
  const double moved = (secondary_[v] ? detunedSemitones(instrument.second) : 0) + glide_[v] +
                       vibratoSemitones(channels_.controls(channel), time_);
  const FmPitch pitch =
      fmPitch(fmSoundingNote(instrument.pitch, note), channels_.controls(channel), moved);
  const int w = channelInArray(voice);
  chip_.voiceWrite(voice, R::frequencyLow(w), pitch.frequencyNumber & 0xFF);
  chip_.voiceWrite(
      voice, R::keyOnBlock(w),
      R::frequencyHighBits(pitch.frequencyNumber) | R::blockBits(pitch.block) | R::keyOn);
}

void FmVoices::writeLevels(int voice, int channel) {
  const auto v = static_cast<std::size_t>(voice);
  const FmInstrument& instrument = bank_[static_cast<std::size_t>(voiceRecord_[v])];
  if (playsFourOperators(voice)) {
    const int partner = partner_[v];
    const auto levels = fourOperatorLevels(instrument, velocity_[v], fmAttenuationSteps(channels_.controls(channel)));
    const int w = channelInArray(voice);
    const int w2 = channelInArray(partner);
    chip_.voiceWrite(voice, R::levels(modulatorOffset(w)), levels[0]);
    chip_.voiceWrite(voice, R::levels(carrierOffset(w)), levels[1]);
    chip_.voiceWrite(partner, R::levels(modulatorOffset(w2)), levels[2]);
    chip_.voiceWrite(partner, R::levels(carrierOffset(w2)), levels[3]);
    return;
  }
  FmInstrument own = instrument;
  own.registers = registersOf(voice);
  const auto [modulatorLevel, carrierLevel] = voiceLevels(own, velocity_[v], channels_.controls(channel));
  const int w = channelInArray(voice);
  if (modulatorSounds(own)) {
    chip_.voiceWrite(voice, R::levels(modulatorOffset(w)), modulatorLevel);
  }
  chip_.voiceWrite(voice, R::levels(carrierOffset(w)), carrierLevel);
}

// Keys the voice off and frees it, with its second voice or pair.
void FmVoices::end(int voice) {
  const auto v = static_cast<std::size_t>(voice);
  chip_.keyOff(voice);
  velocity_[v] = 0;
  held_[v] = false;
  const int partner = partner_[v];
  if (partner < 0 || secondary_[v]) return;
  const auto p = static_cast<std::size_t>(partner);
  chip_.keyOff(partner);
  velocity_[p] = 0;
  held_[p] = false;
}

// The channel's voices that are keyed on: playing, held by the pedal, or a drum ringing out.
// A voice everything keyed off (an end of track, a pause) is left off.
template <class Action>
void FmVoices::forKeyedVoices(int channel, Action action) {
  for (int v = 0; v < chip_.voices(); ++v) {
    if (chip_.keyedOn(v) && voiceChannel_[static_cast<std::size_t>(v)] == channel) action(v);
  }
}

// A record with four operators takes a free pair, or plays its first two alone where none is
// free; a double voice's second takes a free voice, or is left out where none is.
bool FmVoices::noteOn(int note, int velocity, int channel) {
  // The FM tables have rows for notes 0-127 only.
  if (note < 0 || note > highestNote) return false;
  const int rec = record(note, channel);
  const FmVoiceKind kind = bank_[static_cast<std::size_t>(rec)].second.kind;
  const int pair = kind == FmVoiceKind::FourOperator ? freePair() : -1;
  const int voice = pair >= 0 ? pair : allocate(note, velocity);
  if (voice < 0) return false;  // dropped: not even the level changes
  program(voice, velocity, channel, rec);
  int partner = -1;
  if (pair >= 0) {
    partner = voice + pairPartnerStep;
  } else if (kind == FmVoiceKind::DoubleVoice) {
    for (int v = 0; v < chip_.voices() && partner < 0; ++v) {
      if (voiceFree(v)) partner = v;
    }
  }
  if (partner >= 0) programSecond(partner, voice, channel);
  if (pair >= 0) joinPair(voice, true);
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
  const int partner = partner_[v];
  // A drum voice is freed without a key-off and rings out by its own envelope.
  if (channel == drumChannelIndex) {
    velocity_[v] = 0;
    if (partner >= 0) velocity_[static_cast<std::size_t>(partner)] = 0;
  } else if (heldByPedals(voice, channel)) {
    held_[v] = true;
    if (partner >= 0) held_[static_cast<std::size_t>(partner)] = true;
  } else {
    end(voice);
  }
}

// The sustain pedal holds every note-off; the sostenuto pedal those of the notes that were
// sounding when it went down.
bool FmVoices::heldByPedals(int voice, int channel) const {
  const ChannelControls& controls = channels_.controls(channel);
  return controls.sustain || (controls.sostenuto && sostenuto_[static_cast<std::size_t>(voice)]);
}

// The held voices of the channel that neither pedal holds any more end.
void FmVoices::releaseHeld(int channel) {
  forKeyedVoices(channel, [&](int v) {
    if (held_[static_cast<std::size_t>(v)] && !heldByPedals(v, channel)) end(v);
  });
}

bool FmVoices::pitchMoving() const {
  for (int v = 0; v < chip_.voices(); ++v) {
    const auto i = static_cast<std::size_t>(v);
    if (!chip_.keyedOn(v)) continue;
    if (glide_[i] != 0 || channels_.controls(voiceChannel_[i]).modulation > 0) return true;
  }
  return false;
}

// Time has passed: the glides come nearer their notes, and the keyed voices of a channel
// with vibrato or a glide are retuned to where they stand now.
void FmVoices::advance(double seconds) {
  time_ += seconds;
  for (int v = 0; v < chip_.voices(); ++v) {
    const auto i = static_cast<std::size_t>(v);
    if (!chip_.keyedOn(v)) continue;
    const int channel = voiceChannel_[i];
    const bool vibrato = channels_.controls(channel).modulation > 0;
    if (glide_[i] == 0 && !vibrato) continue;
    const double step = glideRate_[i] * seconds;
    glide_[i] = std::abs(glide_[i]) <= step ? 0 : glide_[i] - std::copysign(step, glide_[i]);
    writePitch(v, voiceNote_[i], channel);
  }
}

// A note under the portamento switch starts at the channel's last note and glides to its own
// at the rate the portamento time sets; every note is the next one's last note.
void FmVoices::startGlide(int voice, int note, int channel) {
  const auto v = static_cast<std::size_t>(voice);
  const auto c = static_cast<std::size_t>(channel);
  const ChannelControls& controls = channels_.controls(channel);
  const int last = lastNote_[c];
  lastNote_[c] = static_cast<std::int16_t>(note);
  glide_[v] = 0;
  const double perOctave = glideSecondsPerOctave(controls);
  if (!controls.portamento || last < 0 || perOctave <= 0 || last == note) return;
  glide_[v] = last - note;
  glideRate_[v] = 12 / perOctave;
}

void FmVoices::controlChange(int channel, ControlEffect effect) {
  forEachEffect(effect, [&](ControlEffect each) {
    switch (each) {
      case ControlEffect::Loudness:
        forKeyedVoices(channel, [&](int v) {
          writeLevels(v, channel);
          writeOutputs(v, channel);
        });
        break;
      case ControlEffect::Pan:
        forKeyedVoices(channel, [&](int v) { writeOutputs(v, channel); });
        break;
      case ControlEffect::BendRange:
        pitchBend(channel);
        break;
      case ControlEffect::PedalUp:
        releaseHeld(channel);
        break;
      case ControlEffect::SostenutoDown:
        forKeyedVoices(channel, [&](int v) { sostenuto_[static_cast<std::size_t>(v)] = true; });
        break;
      case ControlEffect::SostenutoUp:
        releaseHeld(channel);
        forKeyedVoices(channel, [&](int v) { sostenuto_[static_cast<std::size_t>(v)] = false; });
        break;
      case ControlEffect::NotesOff:
        // As the note-off of each note the channel's voices play.
        forKeyedVoices(channel, [&](int v) {
          if (!voiceFree(v)) noteOff(voiceNote_[static_cast<std::size_t>(v)], channel);
        });
        break;
      case ControlEffect::SoundOff:
        forKeyedVoices(channel, [&](int v) { end(v); });
        break;
      case ControlEffect::ResetAll:  // handed over as its parts
      case ControlEffect::None:
      case ControlEffect::PedalDown:
        break;
    }
  });
}

void FmVoices::endAll() {
  for (int v = 0; v < chip_.voices(); ++v) {
    if (!voiceFree(v) || chip_.keyedOn(v)) end(v);
  }
}

void FmVoices::pitchBend(int channel) {
  forKeyedVoices(channel,
                 [&](int v) { writePitch(v, voiceNote_[static_cast<std::size_t>(v)], channel); });
}

}  // namespace kelvoran
