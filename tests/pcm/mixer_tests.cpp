/*
 * Checks the PCM mixer's samples, envelopes, noise and buffering. Renderer sets up a run in which
 * a requested number of ticks is the same number of samples, then reads the output back from
 * TEMP.WAV and the unwritten buffer. Most tests play notes and look at the bytes or at the voice
 * in a slot. The strictest one sends the same events to two Renderers, one advanced by the real
 * mixer and one by ReferenceMixer, and asks for identical bytes and voice state.
 */
#include "pcm/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "midi/instruments.h"
#include "pcm/pcm_voices.h"
#include "pcm/wave_files.h"
#include "common/program_end.h"
#include "support/synth_parts.h"
#include "support/test_run.h"

namespace kelvoran {
namespace {

// A player ready to render, with division and tempo chosen so that one tick is one sample.
struct Renderer {
  test::TestRun t;
  kelvoran::Run& p;
  // Members are initialised in the order they are declared: p refers into t, and s is built on p,
  // so this order must stay.
  test::SynthParts s{p};

  explicit Renderer(int levelBase = 100) : p(t.run()) {
    p.config.pcmLevelBase = static_cast<std::int16_t>(levelBase);
    loadInstrumentTables(p.instruments, p.config.pcmLevelBase);
    // A delta lasts ticks / division * 60 / tempo seconds at 22050 samples a second. With these
    // two values the factors cancel and n ticks give n samples.
    p.timing.division = 22050;
    p.timing.tempoBpm = 60;
    createRawSampleFile(s.wave, p.services, false);
  }
  void programChange(int channel, int program) {
    // The channel stores the FM record, which is the table's FM number plus 3, and not the program
    // number.
    p.channels.setFmInstrument(channel, programRecord(p.instruments, program));
  }
  // Renders `samples` samples and returns them.
  std::string render(int samples) {
    // The output only grows, so the new samples are whatever lies past the old length.
    const std::size_t before = rendered().size();
    s.render(static_cast<float>(samples));
    return rendered().substr(before);
  }
  // Everything rendered so far: TEMP.WAV (closed and reopened to see it all) and the buffer.
  std::string rendered() {
    // Closing brings pending file data to disk before the read. Reopening in append mode keeps
    // what is there, so later rendering continues behind it.
    s.wave.rawSampleFile.close();
    s.wave.rawSampleFile.open(t.dir.path() / "TEMP.WAV", ByteWriter::Mode::Append);
    return t.dir.read("TEMP.WAV") + s.wave.sampleBuffer;
  }
  // Samples rendered one at a time until the predicate holds; -1 when it never does.
  template <typename Done>
  int samplesUntil(Done done, int limit) {
    for (int n = 1; n <= limit; ++n) {
      // One sample is rendered before the first test, so the smallest answer is 1, and the samples
      // used for counting are gone for later calls.
      s.render(1);
      if (done()) return n;
    }
    return -1;
  }
};

// char may be signed, so byte 0x80 could arrive as -128; the cast makes it 128 and its deviation
// 0.
int deviation(char byte) { return std::abs(static_cast<unsigned char>(byte) - 128); }

int largestDeviation(const std::string& samples) {
  int largest = 0;
  for (const char b : samples) largest = std::max(largest, deviation(b));
  return largest;
}

TEST(DeltaSamples, FromTicksDivisionAndTempo) {
  struct Case {
    int division;
    float tempo, ticks;
    int samples;
  };
  // The count is 22050 * 60 * ticks / (division * tempo). For 480, 100 and 1000 this is 1323000000
  // / 48000 = 27562.5, which rounds to the even 27562.
  const Case cases[] = {
      {96, 120, 96, 11025}, {96, 120, 1, 115},  // 114.84375
      {96, 120, 0, 0},      {96, 60, 48, 11025},  {480, 100, 1000, 27562},
      {196, 60, 1, 112},    {196, 60, 3, 338},  // 27562.5, 112.5, 337.5: halves to even
  };
  for (const auto& c : cases) {
    test::TestRun t;
    t.run().timing.division = c.division;
    t.run().timing.tempoBpm = c.tempo;
    EXPECT_EQ(deltaSamples(t.run().timing, c.ticks), c.samples) << c.division << " " << c.ticks;
  }
}

TEST(DeltaSamples, ACountThatDoesNotFitIsFatal) {
  test::TestRun t;
  t.run().timing.division = 0;
  t.run().timing.tempoBpm = 120;
  EXPECT_THROW(deltaSamples(t.run().timing, 1), FatalError);
}

TEST(RenderDelta, NothingBeforeTheFirstNoteOnThenSilenceAt128) {
  Renderer r;
  EXPECT_EQ(r.render(5000), "");
  r.s.noteOn(0, 60, 0);  // starts the music without claiming a voice
  EXPECT_EQ(r.render(3000), std::string(3000, '\x80'));
  EXPECT_EQ(r.render(0), "");
}

TEST(RenderDelta, TheBufferIsWrittenOutEvery1001Bytes) {
  Renderer r;
  r.s.noteOn(0, 60, 0);
  // The buffer is emptied on reaching 1001 bytes: 1000 stay, one more empties it, 1500 leave 499,
  // and 499 + 503 = 1002 leave 1. That makes 3003 bytes in the file and 3004 in all.
  const std::pair<int, std::size_t> steps[] = {{1000, 1000}, {1, 0}, {1500, 499}, {503, 1}};
  for (const auto& [samples, buffered] : steps) {
    r.render(samples);
    EXPECT_EQ(r.s.wave.sampleBuffer.size(), buffered);
  }
  EXPECT_EQ(r.rendered().size(), 3004u);
  EXPECT_EQ(r.t.dir.read("TEMP.WAV").size(), 3003u);
}

TEST(RenderDelta, AttackRisesOverAbout500SamplesThenHolds) {
  Renderer r;
  r.programChange(0, 0);  // FM instrument 49: its row has decay 0
  r.s.noteOn(0, 57, 100);
  // The first note-on of a run claims slot 1.
  const PcmVoice& v = r.s.pcm.pcmVoices[1];
  const int attack = r.samplesUntil([&] { return v.onset >= 1; }, 1000);
  EXPECT_GE(attack, 495);
  EXPECT_LE(attack, 505);
  EXPECT_EQ(v.fade, 1.0f);  // no decay
  // The level is 100 + 100 / 5 = 120, and a fade of 1 is taken from 120 / 8 = 15. The sine
  // therefore peaks at 14.
  EXPECT_EQ(largestDeviation(r.render(100000)), 14);  // 120 / 8 - 1, until the note-off
  r.s.noteOff(0, 57);
  EXPECT_EQ(r.render(100), std::string(100, '\x80'));  // no release
}

TEST(RenderDelta, EnvelopeFigures) {
  struct Case {
    const char* what;
    int channel;
    bool attack;              // count until onset reaches 1, else until fade reaches lvl / 8
    int low, high;
  };
  // Onset grows by attack / 500 a sample, so 1 takes about 500 samples and 0.1 about 5000. Fade
  // climbs from 1 to 15 by decay / 6 a sample: 14 * 6 / 0.01 = 8400, and with the percussion decay
  // of 0.0055 about 15273. The ranges leave room for float rounding.
  const Case cases[] = {
      {"attack 1", 0, true, 495, 505},
      {"attack 0.1 (row 9)", 9, true, 4990, 5010},
      {"decay 0.01 at level 120 (row 0)", 0, false, 8390, 8410},
      {"percussion decay at level 120", 9, false, 15260, 15280},
  };
  for (const auto& c : cases) {
    Renderer r;
    r.s.noteOn(c.channel, 60, 100);
    const PcmVoice& v = r.s.pcm.pcmVoices[1];
    const int n = c.attack ? r.samplesUntil([&] { return v.onset >= 1; }, 20000)
                           : r.samplesUntil([&] { return v.fade >= 15; }, 20000);
    EXPECT_GE(n, c.low) << c.what;
    EXPECT_LE(n, c.high) << c.what;
  }
}

TEST(RenderDelta, AMelodicNoteFadesOutWithTheDecayOfItsChannelsFmInstrument) {
  Renderer r;
  r.s.noteOn(0, 57, 100);  // no program change: row 0's decay 0.01
  EXPECT_GE(largestDeviation(r.render(600)), 13);
  // Fade reaches 15 after about 8400 samples and cancels the strength of 120 / 8. The slice starts
  // at sample 10600, well past that.
  EXPECT_EQ(largestDeviation(r.render(20000).substr(10000)), 0);
}

TEST(RenderDelta, PercussionIsNoiseThatFallsToStrength8Over6) {
  Renderer r;
  r.s.noteOn(9, 38, 100);  // level 120: starts at 120 / 6
  const std::string start = r.render(20);
  EXPECT_LE(largestDeviation(start), 20);
  EXPECT_GE(largestDeviation(start), 10);
  EXPECT_GT(std::set<char>(start.begin(), start.end()).size(), 10u);
  // By sample 20020 the fade has stopped near 15, so the noise is scaled by 120 / (15 * 6), about
  // 1.33.
  const std::string late = r.render(40000).substr(20000);
  EXPECT_EQ(largestDeviation(late), 1);  // 8 / 6 of noise: 127, 128 or 129
  EXPECT_EQ(r.s.pcm.pcmVoices[1].phase, 0);  // percussion leaves the phase alone
}

TEST(RenderDelta, TheWaveformIsThatOfTheChannelsRowNotOfItsProgram) {
  struct Case {
    int channel, program;
    bool square;
  };
  const Case cases[] = {
      {3, 0, true},    // row 3 is square; program 0 is a sine instrument
      {3, 40, true},   //
      {0, 3, false},   // row 0 is a sine; program 3 is a square instrument
      {0, 80, false},  //
  };
  for (const auto& c : cases) {
    Renderer r;
    r.programChange(c.channel, c.program);
    r.s.noteOn(c.channel, 57, 100);
    // The first 600 samples are dropped because a rising onset would add in-between values.
    const std::string held = r.render(1000).substr(600);
    // The square wave is floor(sin + 0.5), which is -1, 0 or 1, so a held note has exactly three
    // byte values. A sine passes through many more.
    const std::size_t values = std::set<char>(held.begin(), held.end()).size();
    EXPECT_EQ(values == 3, c.square) << c.channel << " " << c.program << ": " << values;
    EXPECT_TRUE(c.square || values > 10) << c.channel << " " << c.program;
  }
}

TEST(RenderDelta, ALevelBelow8SoundsInvertedAndNeverDecays) {
  struct Case {
    int levelBase, velocity;  // level = base + velocity / 5
    int deviation;
  };
  const Case cases[] = {
      {-16, 40, 2},  // level -8: strength -8 / 8 - 1 = -2
      {-3, 15, 1},   // level 0: strength -1
      {0, 40, 0},    // level 8: strength 0
  };
  for (const auto& c : cases) {
    Renderer r(c.levelBase);
    r.s.noteOn(3, 57, c.velocity);
    // Fade starts at 1 and grows only while it is below level / 8. At level 8 or less that never
    // holds, so the sound is unchanged after 40000 samples.
    EXPECT_EQ(largestDeviation(r.render(50000).substr(40000)), c.deviation) << c.levelBase;
    EXPECT_EQ(r.s.pcm.pcmVoices[1].fade, 1.0f);
  }
}

TEST(RenderDelta, OnlySlots1To32AreHeard) {
  const auto render = [](bool slot33) {
    Renderer r;
    // The 32 notes lie on channels 0 to 8, so none of them is percussion. Noise in the output
    // could come from the extra note alone.
    for (int i = 0; i < 32; ++i) r.s.noteOn(i % 9, 40 + i, 30);
    if (slot33) r.s.noteOn(9, 40, 127);  // would draw noise if it were summed
    std::string out = r.render(3000);
    r.s.noteOff(0, 40);  // a freed low slot does not bring slot 33 in
    out += r.render(3000);
    return out;
  };
  EXPECT_EQ(render(true), render(false));
}

TEST(RenderDelta, LoudVoicesClipAt0And255) {
  Renderer r(2000);  // every row square, strength about 250 per voice
  r.s.noteOn(0, 57, 100);
  r.s.noteOn(1, 57, 100);
  // The level is 2000 + 100 / 5 = 2020, a strength of 251.5. Both voices play the same note in
  // step, so their sum lies far outside the byte range or is exactly 0. The first 1000 samples
  // cover the attack, where smaller values still occur.
  const std::string samples = r.render(3000).substr(1000);
  const std::set<char> values(samples.begin(), samples.end());
  EXPECT_EQ(values, (std::set<char>{'\x00', '\x80', '\xFF'}));
}

TEST(RenderDelta, SpeechValueStartsAt0InEveryDelta) {
  for (const int enabled : {0, 1}) {
    Renderer r;
    r.p.config.speechEnabled = static_cast<std::int16_t>(enabled);
    r.s.speech.speechReady = 1;
    // A left-over speech value of 50 would show as bytes other than 128 if it were carried into
    // the delta.
    r.s.speech.speechSample = 50;
    r.s.noteOn(0, 60, 0);
    EXPECT_EQ(r.render(100), std::string(100, '\x80')) << enabled;
  }
}

// Sample-by-sample mixing written as plainly as possible, to hold the block mixer to.
struct ReferenceMixer {
  // This has to equal the starting noise state of a new Mixer, or the two byte streams part at the
  // first drum.
  std::uint32_t noise = 327680;

  float draw() {
    // Unsigned overflow wraps modulo 2^32 and leaves the low 24 bits right, and those are all that
    // is kept. Dividing by 2^24 then gives a value from 0 to just below 1.
    noise = (noise * 16598013u + 12820163u) & 0xFFFFFFu;
    return static_cast<float>(noise) / 16777216.0f;
  }

  // Advances the voices of the given Renderer in place, so the next call goes on from there, but
  // returns the bytes without writing them to its buffer or file.
  std::string render(Renderer& into, float ticks) {
    std::string out;
    const std::int32_t samples = deltaSamples(into.p.timing, ticks);
    if (!(into.s.pcm.lastNoteFrequency > 0)) return out;
    const auto& rows = into.p.instruments.gmInstruments;
    for (std::int32_t n = 0; n < samples; ++n) {
      float sum = 0;
      // Slot order matters twice: each sounding drum takes the next noise value, and float sums
      // depend on the order of the additions.
      for (std::size_t slot = 1; slot <= 32; ++slot) {
        PcmVoice& v = into.s.pcm.pcmVoices[slot];
        const auto ch = static_cast<std::size_t>(v.channel);
        if (v.frequency > 0) {
          if (ch == 9) {
            const float r = draw();
            sum += (r * 2 - 1) * v.level / (v.fade * 6);
          } else {
            const float w = rows[ch].waveform;
            const double x = v.phase * static_cast<double>(v.frequency) / 7020.0571f;
            // The factors are multiplied in a different order for the two waveforms. Rounding
            // depends on that order, so regrouping them could change a byte.
            if (w == 0) sum += std::sin(x) * v.onset * (v.level / 8.0f - v.fade);
            if (w == 1) sum += std::floor(std::sin(x) + 0.5) * (v.level / 8.0f - v.fade) * v.onset;
            // The phase runs from 0 to 31415 and then starts again, which also keeps it within 16
            // bits.
            v.phase = static_cast<std::int16_t>(v.phase + 1 > 31415 ? 0 : v.phase + 1);
          }
        }
        // The envelope steps stand outside the frequency test, so silent slots advance too. Decay
        // comes from the row of the channel's FM instrument, whereas waveform and attack come from
        // the row numbered like the channel.
        const float d =
            ch == 9 ? 0.0055f
                    : static_cast<float>(
                          rows[static_cast<std::size_t>(into.p.channels.fmInstrument(v.channel))].decay);
        // The last step may carry fade slightly past level / 8; after that it stays put.
        if (v.fade < v.level / 8.0f && d > 0) v.fade = v.fade + d / 6;
        if (v.onset < 1) v.onset = v.onset + rows[ch].attack / 500;
      }
      sum += 128;
      sum = std::clamp(sum, 0.0f, 255.0f);
      // nearbyint rounds halves to even under the default rounding mode. The clamp comes first so
      // that the value fits a byte.
      out.push_back(static_cast<char>(std::nearbyint(sum)));
    }
    return out;
  }
};

// A busy passage: chords on several channels and drums, more than 32 notes at once, program
// changes while notes sound, note-offs, deltas from 1 sample to longer than a phase cycle.
TEST(RenderDelta, GivesTheBytesOfSampleBySampleMixing) {
  struct Event {
    int samples;  // rendered before the event
    int kind;     // 0 note-on, 1 note-off, 2 program change
    int channel, data, velocity;
  };
  std::vector<Event> events = {{0, 0, 9, 36, 100}, {0, 0, 9, 42, 60}, {100, 0, 9, 38, 127}};
  // Channels cycle through 0 to 15, so some of these notes are percussion. The note-offs use the
  // channel and note formulas with i - 2 and so release a note that was started two rounds
  // earlier.
  for (int i = 0; i < 48; ++i) {
    events.push_back({i % 5 == 0 ? 0 : 37 * (i % 7), 0, i % 16, 30 + (i * 7) % 60,
                      11 + (i * 13) % 117});
    if (i % 6 == 5) events.push_back({1, 2, i % 16, (i * 11) % 128, 0});
    if (i % 4 == 3) events.push_back({300, 1, (i - 2) % 16, 30 + ((i - 2) * 7) % 60, 0});
  }
  // 40000 samples exceed the phase cycle of 31416, so phases that restart are covered as well.
  events.push_back({40000, 1, 0, 30, 0});
  events.push_back({2500, 0, 9, 38, 127});
  events.push_back({1, 0, 0, 0, 0});

  // 100 is an ordinary base, 0 gives levels from 2 to 25 and so includes some below 8, and 115
  // turns the rows square.
  for (const int levelBase : {100, 0, 115}) {
    Renderer fast(levelBase);
    Renderer plain(levelBase);
    ReferenceMixer reference;
    std::string fastBytes;
    std::string plainBytes;
    for (const Event& e : events) {
      // Both sides render before the event is applied to either, so that they meet it in the same
      // state. The plain Renderer never runs the real mixer; its voices are moved by the reference
      // alone.
      fastBytes += fast.render(e.samples);
      plainBytes += reference.render(plain, static_cast<float>(e.samples));
      for (Renderer* q : {&fast, &plain}) {
        if (e.kind == 0) q->s.noteOn(e.channel, e.data, e.velocity);
        if (e.kind == 1) q->s.noteOff(e.channel, e.data);
        if (e.kind == 2) q->programChange(e.channel, e.data);
      }
    }
    ASSERT_EQ(fastBytes.size(), plainBytes.size());
    EXPECT_GT(fastBytes.size(), 50000u);
    // Compared as a plain condition, so that a failure reports one offset and does not print two
    // long byte strings.
    EXPECT_TRUE(fastBytes == plainBytes) << "level base " << levelBase << ", first difference at "
                                         << std::mismatch(fastBytes.begin(), fastBytes.end(),
                                                          plainBytes.begin())
                                                    .first -
                                                fastBytes.begin();
    // Equal bytes could hide a surplus draw near the end; the noise state would show it.
    EXPECT_EQ(fast.s.mixer.noiseState, reference.noise);
    for (std::size_t slot = 1; slot <= 32; ++slot) {
      const PcmVoice& a = fast.s.pcm.pcmVoices[slot];
      const PcmVoice& b = plain.s.pcm.pcmVoices[slot];
      EXPECT_EQ((std::tuple{a.fade, a.onset, a.phase}), (std::tuple{b.fade, b.onset, b.phase}))
          << slot;
    }
  }
}

TEST(DrawNoise, SequenceFromTheFixedSeed) {
  Mixer mixer;
  const std::uint32_t first = (327680u * 16598013u + 12820163u) & 0xFFFFFFu;
  EXPECT_EQ(drawNoise(mixer), static_cast<float>(first) / 16777216.0f);
  float low = 1;
  float high = 0;
  for (int i = 0; i < 100000; ++i) {
    const float r = drawNoise(mixer);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  EXPECT_GE(low, 0.0f);
  // The largest state, 2^24 - 1, still fits a float exactly, so the quotient cannot round up to 1.
  EXPECT_LT(high, 1.0f);
  EXPECT_LT(low, 0.001f);
  EXPECT_GT(high, 0.999f);
}

}  // namespace
}  // namespace kelvoran
