#include "pcm/pcm_voices.h"

#include <cmath>

#include "common/config.h"
#include "common/rounding.h"

namespace kelvoran {
namespace {

// Slots 1-512 can be claimed; slot 0 never is.
constexpr std::size_t firstSlot = 1;
constexpr std::size_t lastSlot = 512;

// A note-on this soft claims no voice.
constexpr int silentVelocity = 10;

// The speech channel's notes are folded into this range by steps of 13 semitones.
constexpr int speechLowNote = 60;
constexpr int speechHighNote = 74;
constexpr int speechFoldStep = 13;

// The equal-tempered pitch of note n in hertz, A4 (note 69) at 440 Hz.
double notePitch(int note) { return std::pow(2.0, (note - 9) / 12.0) * 440 / 32; }

void setSpeechPitch(PcmVoices& pcm, int note) {
  int m = note;
  while (m > speechHighNote) m -= speechFoldStep;
  while (m < speechLowNote) m += speechFoldStep;
  pcm.speechPitch = toInt16(notePitch(m), "speech pitch");
}

}  // namespace

double noteFrequency(int note) { return notePitch(note) * 2; }

void pcmNoteOn(PcmVoices& pcm, const Config& config, int channel, int note, int velocity,
               const ChannelControls& controls) {
  const double frequency = noteFrequency(note);
  pcm.lastNoteFrequency = frequency;
  if (velocity <= silentVelocity) return;

  std::size_t slot = firstSlot;
  while (slot <= lastSlot && pcm.pcmVoices[slot].frequency != 0) ++slot;
  if (slot > lastSlot) return;  // the table is full: the note is dropped

  PcmVoice& voice = pcm.pcmVoices[slot];
  voice.frequency = static_cast<float>(frequency);
  voice.channel = static_cast<std::int16_t>(channel);
  voice.note = static_cast<std::int16_t>(note);
  if (channel == config.speechChannel - 1) setSpeechPitch(pcm, note);
  voice.level = toInt16(config.pcmLevelBase + velocity / 5.0, "voice level");
  voice.fade = 1.0f;
  voice.onset = 0.0f;
  voice.gain = static_cast<float>(gmAmplitudeGain(controls));
  voice.bend = bendFactor(controls);
  voice.held = false;
}

namespace {

// The note-off of a sounding voice that has had none: held under the pedal, else freed.
void releaseVoice(PcmVoice& voice, const ChannelControls& controls) {
  if (controls.sustain && voice.channel != drumChannelIndex) {
    voice.held = true;
  } else {
    voice.frequency = 0;
  }
}

}  // namespace

// Only a sounding slot is freed: a second note-off must not "free" a free slot while a
// duplicate of the note keeps sounding in a higher one. A held slot has had its note-off.
void pcmNoteOff(PcmVoices& pcm, int channel, int note, const ChannelControls& controls) {
  for (std::size_t slot = firstSlot; slot <= lastSlot; ++slot) {
    PcmVoice& voice = pcm.pcmVoices[slot];
    if (voice.channel == channel && voice.note == note && voice.frequency != 0 && !voice.held) {
      releaseVoice(voice, controls);
      return;
    }
  }
}

namespace {

// One effect on one sounding voice of the channel.
void applyEffect(PcmVoice& voice, ControlEffect effect, const ChannelControls& controls) {
  switch (effect) {
    case ControlEffect::Loudness:
      voice.gain = static_cast<float>(gmAmplitudeGain(controls));
      break;
    case ControlEffect::BendRange:
      voice.bend = bendFactor(controls);
      break;
    case ControlEffect::PedalUp:
      if (voice.held) voice.frequency = 0;
      break;
    case ControlEffect::NotesOff:
      if (!voice.held) releaseVoice(voice, controls);
      break;
    case ControlEffect::SoundOff:
      voice.frequency = 0;
      break;
    case ControlEffect::ResetAll:  // handed over as its parts
    case ControlEffect::None:
    case ControlEffect::Pan:  // one channel: there are no sides
    case ControlEffect::PedalDown:
    case ControlEffect::SostenutoDown:  // the wave file's voices know only the sustain pedal
    case ControlEffect::SostenutoUp:
      break;
  }
}

}  // namespace

void pcmControlChange(PcmVoices& pcm, int channel, ControlEffect effect,
                      const ChannelControls& controls) {
  forEachEffect(effect, [&](ControlEffect each) {
    for (std::size_t slot = firstSlot; slot <= lastSlot; ++slot) {
      PcmVoice& voice = pcm.pcmVoices[slot];
      if (voice.channel == channel && voice.frequency != 0) applyEffect(voice, each, controls);
    }
  });
}

void pcmPitchBend(PcmVoices& pcm, int channel, const ChannelControls& controls) {
  pcmControlChange(pcm, channel, ControlEffect::BendRange, controls);
}

}  // namespace kelvoran
