// The 18 two-operator FM voices: allocation, programming, key-on and key-off.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "devices/fm_bank_layout.h"
#include "midi/channel_controls.h"

namespace kelvoran {

class ChannelState;
class OplChip;
struct Instruments;

// Where the FM voices show which voice a note took (and on the drum channel, which drum): the
// live display.
class FmVoiceDisplay {
 public:
  FmVoiceDisplay() = default;
  virtual ~FmVoiceDisplay() = default;
  FmVoiceDisplay(const FmVoiceDisplay&) = delete;
  FmVoiceDisplay& operator=(const FmVoiceDisplay&) = delete;
  // `chip`: with several chips, which one holds the voice (1 for the first); none with one.
  virtual void showFmVoice(int channel, std::optional<int> chip, int voice,
                           const std::string& drumName) = 0;
};

// The chip's voices as the FM output uses them: which note each plays, loaded from the bank
// record of its channel's program (or of its drum), keyed through the chip. The allocation
// reads the channels' levels and sounding notes.
class FmVoices {
 public:
  FmVoices(OplChip& chip, const FmBank& bank, const Instruments& instruments,
           const ChannelState& channels, FmVoiceDisplay& display)
      : chip_(chip), bank_(bank), instruments_(instruments), channels_(channels),
        display_(display) {}

  // Takes a voice for the note, loads it with the channel's instrument and keys it on. False
  // when the note is dropped: no voice could take it, or a note number above 127.
  bool noteOn(int note, int velocity, int channel);
  // Under the sustain pedal (General MIDI playback) a melodic note-off leaves the voice keyed
  // on until the pedal comes up.
  void noteOff(int note, int channel);
  // General MIDI playback: a controller or the bend of the channel has changed, and its keyed
  // voices follow at once (loudness, side, pitch), or end (pedal up, all notes off).
  void controlChange(int channel, ControlEffect effect);
  void pitchBend(int channel);
  // Every voice ends and is free, keyed or not (the notes an end of track keyed off too).
  void endAll();
  // General MIDI playback: whether a keyed voice's pitch moves as time passes (a vibrato, a
  // glide), and time passing, which retunes such voices to where they stand.
  bool pitchMoving() const;
  void advance(double seconds);

  // Whether the voice is free: no note was started on it, or its note-off came.
  bool voiceFree(int voice) const { return velocityOf(voice) == 0; }
  // The velocity of the note last started on the voice (0: free).
  int velocityOf(int voice) const { return velocity_[static_cast<std::size_t>(voice)]; }
  // The voice last given to the note on the channel (0 before any).
  int voiceOf(int note, int channel) const {
    return noteVoice_[static_cast<std::size_t>(note)][static_cast<std::size_t>(channel)];
  }

 private:
  static constexpr int voiceTotal = 18 * 8;  // the most: eight chips

  int allocate(int note, int velocity) const;
  int freePair() const;
  int record(int note, int channel) const;
  void program(int voice, int velocity, int channel, int record);
  void programSecond(int partner, int voice, int channel);
  void loadRegisters(int voice, const std::array<std::uint8_t, 11>& registers, int modulatorLevel,
                     int carrierLevel);
  void joinPair(int voice, bool join);
  void detach(int voice);
  const std::array<std::uint8_t, 11>& registersOf(int voice) const;
  bool playsFourOperators(int voice) const;
  bool heldByPedals(int voice, int channel) const;
  void releaseHeld(int channel);
  void startGlide(int voice, int note, int channel);
  void keyOn(int voice, int note, int channel);
  void writeOutputs(int voice, int channel);
  void writePitch(int voice, int note, int channel);
  void writeLevels(int voice, int channel);
  void end(int voice);
  template <class Action>
  void forKeyedVoices(int channel, Action action);

  OplChip& chip_;
  const FmBank& bank_;
  const Instruments& instruments_;
  const ChannelState& channels_;
  FmVoiceDisplay& display_;

  std::array<std::int16_t, voiceTotal> velocity_{};                // 0: voice free
  std::array<std::array<std::int16_t, 16>, 128> noteVoice_{};      // [note][channel]
  // The note and channel each voice was last keyed on for, so that a note-off silences only
  // its own note.
  std::array<std::int16_t, voiceTotal> voiceNote_{};
  std::array<std::int16_t, voiceTotal> voiceChannel_{};
  // The bank record each voice was loaded from, and whether the pedal holds it.
  std::array<std::int16_t, voiceTotal> voiceRecord_{};
  std::array<bool, voiceTotal> held_{};
  // A note of a record with a second voice holds two voices: the first is the note's, its
  // partner the second voice (a double voice's, keyed with it) or the pair's second channel
  // (four operators, keyed by the first). -1: none.
  std::array<std::int16_t, voiceTotal> partner_ = [] {
    std::array<std::int16_t, voiceTotal> none{};
    none.fill(-1);
    return none;
  }();
  std::array<bool, voiceTotal> secondary_{};  // the partner of another voice
  // General MIDI playback: the voices sounding when the sostenuto pedal went down; each
  // voice's glide (semitones still to go, and semitones a second); each channel's last note
  // (-1 none); and the playback time the vibrato follows.
  std::array<bool, voiceTotal> sostenuto_{};
  std::array<double, voiceTotal> glide_{};
  std::array<double, voiceTotal> glideRate_{};
  std::array<std::int16_t, 16> lastNote_ = [] {
    std::array<std::int16_t, 16> none{};
    none.fill(-1);
    return none;
  }();
  double time_ = 0;
  std::array<int, 8> fourOperatorPairs_{};    // register 104h of each chip
};

}  // namespace kelvoran
