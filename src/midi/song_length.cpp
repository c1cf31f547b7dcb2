#include "midi/song_length.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include <variant>

#include "common/config.h"
#include "common/program_end.h"
#include "midi/event_reader.h"
#include "midi/message_kinds.h"
#include "midi/midi_header.h"
#include "midi/speaker_time.h"
#include "platform/tone_generator.h"
#include "timing/timing.h"

namespace kelvoran {
namespace {

constexpr int TextEvent = 0x01;
constexpr int LyricEvent = 0x05;
constexpr int VolumeController = 7;

// The frames of an audio render as playback makes them: each wait on the audio clock, and with
// the speaker's tones, each tone's request first playing the tone before it to its end.
struct AudioFrames {
  bool counting = false;  // asked for, and the song's header was read
  bool tones = false;
  Timing timing;
  AudioClock clock;
  std::int64_t toneLeft = 0;  // frames of the tone sounding
  std::optional<std::uint64_t> frames = 0;

  void delta(float tempoBpm, float deltaTicks) {
    if (!counting || !frames) return;
    timing.tempoBpm = tempoBpm;
    const std::optional<double> seconds = takeWait(timing, timing.division, deltaTicks);
    if (!seconds) return;
    try {
      const std::int64_t passed = advanceAudioClock(clock, *seconds);
      *frames += static_cast<std::uint64_t>(passed);
      toneLeft = std::max<std::int64_t>(toneLeft - passed, 0);
    } catch (const FatalError&) {
      frames.reset();
    }
  }
  // A tone's request (after the cut of the tone sounding, if any).
  void tone(float ticks, bool melodic) {
    if (!counting || !tones || !frames) return;
    *frames += static_cast<std::uint64_t>(toneLeft);
    toneLeft = toneFrames(ticks);
    if (melodic) setWaitCompensation(timing, SpeakerRequest::compensationSeconds);
  }
  void cutTone() { toneLeft = 0; }
};

// The speaker's time and the notes sounding that it depends on.
struct Speaker {
  static constexpr int lowestNote = 26;  // the first above 36 Hz

  SpeakerTime time;
  int voiceCount = 0;

  void noteOn(int channel, int note, AudioFrames& audio) {
    if (note >= lowestNote) {
      const bool drum = channel == drumChannelIndex;
      if (!drum && cutsToneInProgress(voiceCount)) audio.cutTone();
      time.tone(drum, voiceCount);
      audio.tone(drum ? SpeakerRequest::drumTicks : SpeakerRequest::melodyTicks, !drum);
    }
    if (voiceCount < INT16_MAX) ++voiceCount;
  }
  void noteOff() {
    if (voiceCount > 0) --voiceCount;
  }
};

struct Walk {
  double seconds = 0;
  bool lyrics = false;
  bool texts = false;
  int loudestVolume = 0;
  // The samples a render at `sampleRate` makes (none while 0): from the first sounding
  // note-on on, as the synthesizer renders; unknown once a count does not fit.
  double sampleRate = 0;
  bool begun = false;
  std::optional<std::uint64_t> samples = 0;
  Speaker speaker;
  AudioFrames audio;

  void addSamples(float tempoBpm, std::int32_t division, float deltaTicks) {
    if (!begun || !samples || sampleRate == 0) return;
    try {
      *samples += static_cast<std::uint64_t>(deltaSampleCount(tempoBpm, division, deltaTicks, sampleRate));
    } catch (const FatalError&) {
      samples.reset();
    }
  }
};

// What one event tells the walk; the tempo that holds after it.
float takeEvent(const MidiEvent& event, float tempoBpm, Walk& walk) {
  return std::visit(
      Overloaded{
          [&](const MetaEvent& meta) {
            if (meta.type == LyricEvent) walk.lyrics = true;
            if (meta.type == TextEvent) walk.texts = true;
            return tempoBpm;
          },
          [&](const TempoEvent& tempo) {
            if (tempo.microseconds == 0) return tempoBpm;
            Timing timing;
            tempoFromEvent(timing, tempo.microseconds);
            return timing.tempoBpm;
          },
          [&](const ChannelMessage& m) {
            if (m.kind == messageKind::NoteOn && m.data2 > 0) {
              walk.begun = true;
              walk.speaker.noteOn(m.channel, m.data1, walk.audio);
            } else if (m.kind == messageKind::NoteOn || m.kind == messageKind::NoteOff) {
              walk.speaker.noteOff();
            }
            if (m.kind == messageKind::ControlChange && m.data1 == VolumeController) {
              walk.loudestVolume = std::max(walk.loudestVolume, m.data2 & 0x7F);
            }
            return tempoBpm;
          },
          [&](const auto&) { return tempoBpm; },
      },
      event);
}

// The events from the file's position (on a delta time), up to the first delta time at or
// after `stopAt`, read as playback reads them; a text too long to play is read past.
Walk walkEvents(ByteReader& file, std::int32_t division, std::uint64_t stopAt, double sampleRate,
                std::optional<AudioPacing> audio) {
  Walk walk;
  walk.sampleRate = sampleRate;
  walk.audio.counting = audio.has_value();
  walk.audio.tones = audio == AudioPacing::WaitsAndTones;
  walk.audio.timing.division = division;
  EventReader events(file, EventReader::Payloads::Skip);
  float tempoBpm = startingTempoBpm;
  while (!events.atEnd() && file.position() < stopAt) {
    const float deltaTicks = events.readDelta();
    const double seconds = deltaSeconds(tempoBpm, division, deltaTicks);
    walk.seconds += seconds;
    walk.speaker.time.delta(seconds, deltaTicks);
    walk.addSamples(tempoBpm, division, deltaTicks);
    walk.audio.delta(tempoBpm, deltaTicks);
    tempoBpm = takeEvent(events.readEvent(), tempoBpm, walk);
  }
  return walk;
}

// The whole song from its header; a file playback will find broken is timed up to where it
// breaks (playback says why).
Walk walkBytes(const std::string& fileBytes, std::uint64_t stopAt, double sampleRate = 0,
               std::optional<AudioPacing> audio = std::nullopt) {
  ByteReader file;
  file.openView("song", fileBytes);  // the song may be a gigabyte: read where it is
  const MidiHeader header = readMidiHeader(file);
  if (header.check != MidiHeader::Check::Valid) return {};
  try {
    return walkEvents(file, header.division, stopAt, sampleRate, audio);
  } catch (const FatalError&) {
    return {};
  }
}

}  // namespace

double songSecondsBefore(const std::string& fileBytes, std::uint64_t offset) {
  return walkBytes(fileBytes, offset).seconds;
}

SongSummary songSummary(const std::string& fileBytes) {
  const Walk walk = walkBytes(fileBytes, std::numeric_limits<std::uint64_t>::max());
  return {walk.seconds, walk.lyrics, walk.loudestVolume, walk.texts, walk.speaker.time.seconds()};
}

std::optional<std::uint64_t> renderedSampleCount(const std::string& fileBytes, double sampleRate) {
  Walk walk = walkBytes(fileBytes, std::numeric_limits<std::uint64_t>::max(), sampleRate);
  if (walk.sampleRate == 0) return std::nullopt;  // no song to walk
  return walk.samples;
}

std::optional<std::uint64_t> renderedAudioFrames(const std::string& fileBytes, AudioPacing pacing) {
  const Walk walk = walkBytes(fileBytes, std::numeric_limits<std::uint64_t>::max(), 0, pacing);
  if (!walk.audio.counting) return std::nullopt;  // no song to walk
  return walk.audio.frames;
}

std::string minutesAndSeconds(double seconds) {
  // A delta time of thousands of years (or past a float's range) has no clock reading.
  if (!(seconds < 1e12)) return "-:--";
  const auto whole = static_cast<std::int64_t>(std::floor(std::max(seconds, 0.0)));
  const std::int64_t s = whole % 60;
  return std::to_string(whole / 60) + (s < 10 ? ":0" : ":") + std::to_string(s);
}

}  // namespace kelvoran
