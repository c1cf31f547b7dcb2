// The 18 two-operator FM voices: allocation, programming, key-on and key-off.
#pragma once

#include <array>
#include <cstdint>

#include "midi/channel_controls.h"
#include <string>

namespace kelvoran {

struct Player;

// Where the FM voices show which voice a note took (and on the drum channel, which drum): the
// live display.
class FmVoiceDisplay {
 public:
  virtual ~FmVoiceDisplay() = default;
  virtual void showFmVoice(int channel, int voice, const std::string& drumName) = 0;
};

struct FmVoices {
  std::array<std::int16_t, 18> fmVoiceVelocity{};                // 0: voice free
  std::array<std::array<std::int16_t, 16>, 128> fmNoteVoice{};   // [note][channel]
  std::array<std::int16_t, 128> noteSounding{};
  std::array<std::int16_t, 17> chLevel{};                        // by one-based channel 1-16
  // The note and channel each voice was last keyed on for, so that a note-off silences only
  // its own note.
  std::array<std::int16_t, 18> voiceNote{};
  std::array<std::int16_t, 18> voiceChannel{};
  // The bank record each voice was loaded from; whether it is keyed on; whether its note-off
  // came under the sustain pedal (General MIDI playback), so that it stays keyed on until
  // the pedal comes up.
  std::array<std::int16_t, 18> voiceRecord{};
  std::array<bool, 18> voiceKeyed{};
  std::array<bool, 18> voiceHeld{};
};

// Every note-on above velocity 0, in every mode: the FM voice or the speaker tone, the level.
// Takes a voice for the note, loads it with the channel's instrument and keys it on; the
// channel's level is set on the way. A note no voice can take is dropped.
void fmNoteOn(Player& player, int note, int velocity, int channel);
// The channel level the display and the voice allocation read, set in every mode.
void setChannelLevel(FmVoices& fm, int channel, int velocity);
void clearChannelLevel(FmVoices& fm, int channel);
// A melodic note has started, whichever output plays it.
void markNoteSounding(FmVoices& fm, int channel, int note);
void fmNoteOff(Player& player, int note, int channel);
// General MIDI playback: a controller or the bend of the channel has changed, and its sounding
// voices follow at once (loudness, side, pitch), or end (pedal up, all notes off).
void fmControlChange(Player& player, int channel, ControlEffect effect);
void fmPitchBend(Player& player, int channel);
// One voice 0-17 off, or all of them for -1.
void fmKeyOff(Player& player, int voice);

// A note's pitch for the speaker tone, in hertz: notes from 84 up are folded down by octaves
// into 72-83 (so no tone is above about 988 Hz).
double foldedNoteFrequency(int note);

}  // namespace kelvoran
