#include "pcm/mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <optional>
#include <tuple>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KELVORAN_AVX2_MIX 1
#endif

#include "common/config.h"
#include "common/rounding.h"
#include "midi/channel_state.h"
#include "midi/instruments.h"
#include "pcm/pcm_voices.h"
#include "pcm/wave_files.h"
#include "timing/timing.h"
#include "speech/speech_assembly.h"

// One output sample is the sum of slots 1-32 in slot order, each term added to a single-precision
// running sum, then the speech value and the offset 128, clamped to 0-255 and rounded half to
// even. The arithmetic follows the types: envelopes, levels and the noise are singles and
// combine in single precision; the sine is a double and makes its term a double, which is
// rounded to single when it is added to the sum.
//
// For speed the samples of a delta time are made block by block, slot by slot: each slot adds
// its terms to the block's running sums in slot order, so every sum sees the same additions in
// the same order as sample-by-sample mixing would. Nothing about a slot changes during a delta
// time except its envelope and phase, so all table look-ups are made once per delta.

namespace kelvoran {
namespace {

constexpr double sampleRate = waveSampleRate;
constexpr std::size_t mixedSlots = 32;  // slots 1-32 are heard; higher ones never
// Quirk: a phase step of frequency / (rate / 3.141) per sample, pi cut short to 3.141, so
// every note sounds a little sharp, as it always has.
constexpr float phaseDivisor = static_cast<float>(waveSampleRate / 3.141);
static_assert(phaseDivisor == 7020.0571f);
constexpr int phaseLimit = 31415;  // the phase counter runs 0-31415, then starts again
constexpr float percussionDecay = 0.0055f;
constexpr float decayDivisor = 6;
constexpr float attackDivisor = 500;
constexpr float silenceLevel = 128;
constexpr std::size_t flushAbove = 1000;  // sampleBuffer bytes that trigger a write

// Samples made at a time; a block's noise draws are taken in advance.
constexpr int blockSize = 256;

// The noise generator: state = (state * 16598013 + 12820163) mod 2^24.
constexpr std::uint32_t noiseMultiplier = 16598013;
constexpr std::uint32_t noiseIncrement = 12820163;
constexpr std::uint32_t noiseMask = 0xFFFFFF;
constexpr float noiseRange = 16777216.0f;

// Four draws at a time: four lanes, each jumping four states ahead. Four steps of
// state = a * state + c make state = a^4 * state + (a^3 + a^2 + a + 1) * c, all mod 2^24 (the
// 32-bit arithmetic wraps at a multiple of 2^24, so masking at the end is enough).
constexpr std::uint32_t noiseLanes = 4;
constexpr std::uint32_t noiseJumpMultiplier =
    noiseMultiplier * noiseMultiplier * noiseMultiplier * noiseMultiplier;
constexpr std::uint32_t noiseJumpIncrement =
    (noiseMultiplier * noiseMultiplier * noiseMultiplier + noiseMultiplier * noiseMultiplier +
     noiseMultiplier + 1) * noiseIncrement;

#ifdef KELVORAN_AVX2_MIX
bool hasAvx2() { return __builtin_cpu_supports("avx2") != 0; }
#endif

// What a slot does during one delta time.
enum class SlotKind {
  Free,        // no note: not mixed at all
  Percussion,  // noise burst
  Wave,        // sine or square from its wave table
  BentWave,    // sine or square of a bent voice, whose phase moves in steps other than 1
  Mute,        // a waveform that is neither: the phase runs, nothing is heard
};

struct SlotPlan {
  PcmVoice* voice = nullptr;
  SlotKind kind = SlotKind::Free;
  const double* wave = nullptr;  // Wave: values by phase
  WaveTable* table = nullptr;
  bool square = false;
  int noiseIndex = 0;  // Percussion: its place among the sounding percussion slots
  float fullLevel = 0;  // lvl / 8
  float level = 0;      // lvl
  bool decays = false;
  float decayStep = 0;   // d / 6
  float attackStep = 0;  // attack / 500
  float gain = 1;        // volume and expression; exactly 1 without them
  double bend = 1;       // BentWave: the phase step
  float left = 1;        // a stereo render: the pan's gains of the two sides
  float right = 1;
};

// The slots heard or moving during a delta time, in slot order. A free slot is left out:
// nothing reads its envelope before the next note-on sets it afresh.
struct DeltaPlan {
  std::array<SlotPlan, mixedSlots> slots;
  std::size_t slotCount = 0;
  int percussionCount = 0;
  // Clear speech: the speech channel's voices are mixed apart, to be notched at its note.
  int melodyChannel = -1;
  double melodyHz = 0;
};

// The constant-power pan: the sides' gains cos and sin of an angle from 0 (left) to a right
// angle (right), so that the centre, 64, is 3 dB down on each side; 0 and 1 are both hard left.
std::pair<float, float> panGains(int pan) {
  constexpr int first = 1;
  constexpr int last = 127;
  const double angle = (std::max(pan, first) - first) * (std::numbers::pi / 2) / (last - first);
  return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

WaveTable& waveTableFor(Mixer& mixer, float frequency) {
  auto& entry = mixer.waveTables[std::bit_cast<std::uint32_t>(frequency)];
  if (!entry) {
    entry = std::make_unique<WaveTable>();
    entry->frequency = frequency;
  }
  return *entry;
}

void fillSinePiece(WaveTable& table, int piece) {
  if (!table.sine) table.sine = std::make_unique_for_overwrite<double[]>(WaveTable::size);
  const int end = std::min(WaveTable::size, (piece + 1) * WaveTable::pieceSize);
  const double frequency = table.frequency;
  for (int p = piece * WaveTable::pieceSize; p < end; ++p) {
    table.sine[static_cast<std::size_t>(p)] = std::sin(p * frequency / phaseDivisor);
  }
  table.sineFilled[static_cast<std::size_t>(piece)] = true;
}

void fillSquarePiece(WaveTable& table, int piece) {
  if (!table.square) table.square = std::make_unique_for_overwrite<double[]>(WaveTable::size);
  const int end = std::min(WaveTable::size, (piece + 1) * WaveTable::pieceSize);
  for (int p = piece * WaveTable::pieceSize; p < end; ++p) {
    const auto i = static_cast<std::size_t>(p);
    table.square[i] = std::floor(table.sine[i] + 0.5);
  }
  table.squareFilled[static_cast<std::size_t>(piece)] = true;
}

// Makes sure the values for phases first .. first + count - 1 are in the table.
void ensureWave(WaveTable& table, bool square, int first, int count) {
  for (int piece = first / WaveTable::pieceSize;
       piece <= (first + count - 1) / WaveTable::pieceSize; ++piece) {
    const auto i = static_cast<std::size_t>(piece);
    if (!table.sineFilled[i]) fillSinePiece(table, piece);
    if (square && !table.squareFilled[i]) fillSquarePiece(table, piece);
  }
}

SlotPlan planSlot(const Synth& synth, PcmVoice& voice) {
  const auto& rows = synth.instruments.gmInstruments;
  const auto channel = static_cast<std::size_t>(voice.channel);
  SlotPlan plan;
  plan.voice = &voice;
  plan.fullLevel = voice.level / 8.0f;
  plan.level = voice.level;
  // Quirk: the decay comes from the row of the channel's instrument, but the attack and the
  // waveform below from the row numbered like the channel itself (channel c reads program
  // c's row); that is how the renderer has always sounded.
  const float decay =
      voice.channel == drumChannelIndex
          ? percussionDecay
          : static_cast<float>(
                rows[static_cast<std::size_t>(synth.channels.fmInstrument(voice.channel))]
                    .decay);
  plan.decays = decay > 0;
  plan.decayStep = decay / decayDivisor;
  plan.attackStep = rows[channel].attack / attackDivisor;
  plan.gain = voice.gain;
  plan.bend = voice.bend;
  if (const std::optional<int> pan = synth.channels.controls(voice.channel).pan) {
    std::tie(plan.left, plan.right) = panGains(*pan);
  }
  if (voice.frequency > 0) {
    const float waveform = rows[channel].waveform;
    if (voice.channel == drumChannelIndex) {
      plan.kind = SlotKind::Percussion;
    } else if (waveform == 0 || waveform == 1) {
      plan.square = waveform == 1;
      // A voice off the whole-step phase reads no table; back at step 1 it does again once
      // its phase has returned to a whole position (at the latest when the counter jumps to 0).
      if (voice.bend != 1 || voice.phaseFraction != 0) {
        plan.kind = SlotKind::BentWave;
      } else {
        plan.kind = SlotKind::Wave;
        plan.table = &waveTableFor(synth.mixer, voice.frequency);
      }
    } else {
      plan.kind = SlotKind::Mute;
    }
  }
  return plan;
}

// The pitch in hertz a melodic voice sounds at.
double soundingHz(const PcmVoice& voice) {
  return voice.frequency * voice.bend / phaseDivisor * sampleRate / (2 * std::numbers::pi);
}

// Clear speech: the speech channel, and the note it sounds: of its sounding voices the one
// that began last (the least far into its attack).
void planMelody(const Synth& synth, DeltaPlan& plan) {
  const Config& config = synth.speechSource.config;
  if (!config.clearSpeech || config.speechChannel < 1 || config.speechChannel > 16) return;
  plan.melodyChannel = config.speechChannel - 1;
  const PcmVoice* latest = nullptr;
  for (std::size_t i = 0; i < plan.slotCount; ++i) {
    const PcmVoice& voice = *plan.slots[i].voice;
    if (voice.channel == plan.melodyChannel &&
        (latest == nullptr || voice.onset < latest->onset)) {
      latest = &voice;
    }
  }
  if (latest != nullptr) plan.melodyHz = soundingHz(*latest);
}

DeltaPlan planDelta(const Synth& synth) {
  DeltaPlan plan;
  for (std::size_t i = 0; i < mixedSlots; ++i) {
    PcmVoice& voice = synth.pcm.pcmVoices[i + 1];
    if (!(voice.frequency > 0)) continue;
    SlotPlan& slot = plan.slots[plan.slotCount++];
    slot = planSlot(synth, voice);
    if (slot.kind == SlotKind::Percussion) slot.noiseIndex = plan.percussionCount++;
  }
  planMelody(synth, plan);
  return plan;
}

#ifdef __SSE2__
// Two floats to and from the low half of a vector.
__m128 load2(const float* p) {
  return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
void store2(float* p, __m128 v) { _mm_storel_pi(reinterpret_cast<__m64*>(p), v); }
#endif

struct Envelope {
  float fade;
  float onset;
};

bool settled(const SlotPlan& plan, const Envelope& e) {
  return e.onset >= 1 && !(e.fade < plan.fullLevel && plan.decays);
}

void stepEnvelope(const SlotPlan& plan, Envelope& e) {
  if (e.fade < plan.fullLevel && plan.decays) e.fade += plan.decayStep;
  if (e.onset < 1) e.onset += plan.attackStep;
}

void runEnvelope(const SlotPlan& plan, Envelope& e, int count) {
  Envelope local = e;
  for (int s = 0; s < count && !settled(plan, local); ++s) stepEnvelope(plan, local);
  e = local;
}

// The envelope values a block's samples see: each sample uses the state before its own step.
// The state is a chain from sample to sample, so it is run through once here, and the terms
// are then added without any chain. Each stretch in which the same parts move has a loop of
// its own, so that the chain is one addition per sample and not a comparison as well.
void traceEnvelope(const SlotPlan& plan, Envelope& e, float* onsets, float* fades, int count) {
  float fade = e.fade;
  float onset = e.onset;
  const float fullLevel = plan.fullLevel;
  const float decayStep = plan.decayStep;
  const float attackStep = plan.attackStep;
  for (int i = 0; i < count;) {
    const bool fading = plan.decays && fade < fullLevel;
    const bool rising = onset < 1;
    if (fading && rising) {
      for (; i < count && fade < fullLevel && onset < 1; ++i) {
        onsets[i] = onset;
        fades[i] = fade;
        fade += decayStep;
        onset += attackStep;
      }
    } else if (fading) {
      for (; i < count && fade < fullLevel; ++i) {
        onsets[i] = onset;
        fades[i] = fade;
        fade += decayStep;
      }
    } else if (rising) {
      for (; i < count && onset < 1; ++i) {
        onsets[i] = onset;
        fades[i] = fade;
        onset += attackStep;
      }
    } else {
      for (; i < count; ++i) {
        onsets[i] = onset;
        fades[i] = fade;
      }
    }
  }
  e = {fade, onset};
}

// out[i] += wave[i] * onset[i] * (fullLevel - fade[i]) * gain, the product in double, each
// sum rounded to single. The vector form does the same operations on two samples at once. A
// gain of 1 changes no bit.
void addWaveTermsFrom(int i, float* out, const double* wave, const float* onsets,
                      const float* fades, float fullLevel, double gain, int count) {
#ifdef __SSE2__
  const __m128 full = _mm_set1_ps(fullLevel);
  const __m128d gain2 = _mm_set1_pd(gain);
  for (; i + 2 <= count; i += 2) {
    const __m128d onset = _mm_cvtps_pd(load2(onsets + i));
    const __m128d strength = _mm_cvtps_pd(_mm_sub_ps(full, load2(fades + i)));
    const __m128d term =
        _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(wave + i), onset), strength), gain2);
    store2(out + i, _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(load2(out + i)), term)));
  }
#endif
  for (; i < count; ++i) out[i] += wave[i] * onsets[i] * (fullLevel - fades[i]) * gain;
}

// The same with an envelope that no longer moves.
void addSteadyWaveTermsFrom(int i, float* out, const double* wave, double onset,
                            double strength, int count) {
#ifdef __SSE2__
  const __m128d onset2 = _mm_set1_pd(onset);
  const __m128d strength2 = _mm_set1_pd(strength);
  for (; i + 2 <= count; i += 2) {
    const __m128d term = _mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(wave + i), onset2), strength2);
    store2(out + i, _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(load2(out + i)), term)));
  }
#endif
  for (; i < count; ++i) out[i] += wave[i] * onset * strength;
}

// out[i] += (r[i] * 2 - 1) * level / (fade[i] * 6) * gain, all in single precision.
void addNoiseTermsFrom(int i, float* out, const float* noise, const float* fades, float level,
                       float gain, int count) {
#ifdef __SSE2__
  const __m128 two = _mm_set1_ps(2);
  const __m128 one = _mm_set1_ps(1);
  const __m128 level4 = _mm_set1_ps(level);
  const __m128 divisor = _mm_set1_ps(decayDivisor);
  const __m128 gain4 = _mm_set1_ps(gain);
  for (; i + 4 <= count; i += 4) {
    const __m128 r = _mm_loadu_ps(noise + i);
    const __m128 term = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(r, two), one), level4),
                                   _mm_mul_ps(_mm_loadu_ps(fades + i), divisor));
    _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_mul_ps(term, gain4)));
  }
#endif
  for (; i < count; ++i) out[i] += (noise[i] * 2 - 1) * level / (fades[i] * decayDivisor) * gain;
}

#ifdef KELVORAN_AVX2_MIX
// The same terms four samples at a time where the processor has AVX2: the same operations in
// the same order on each sample, so the same bits (no fused multiply-add: none is asked for).
// The rest of a run is left to the two-at-a-time form.
__attribute__((target("avx2"))) int addWaveTermsAvx2(float* out, const double* wave,
                                                     const float* onsets, const float* fades,
                                                     float fullLevel, double gain, int count) {
  const __m128 full = _mm_set1_ps(fullLevel);
  const __m256d gain4 = _mm256_set1_pd(gain);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d onset = _mm256_cvtps_pd(_mm_loadu_ps(onsets + i));
    const __m256d strength = _mm256_cvtps_pd(_mm_sub_ps(full, _mm_loadu_ps(fades + i)));
    const __m256d term = _mm256_mul_pd(
        _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(wave + i), onset), strength), gain4);
    const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + i)), term);
    _mm_storeu_ps(out + i, _mm256_cvtpd_ps(sum));
  }
  return i;
}

__attribute__((target("avx2"))) int addSteadyWaveTermsAvx2(float* out, const double* wave,
                                                           double onset, double strength,
                                                           int count) {
  const __m256d onset4 = _mm256_set1_pd(onset);
  const __m256d strength4 = _mm256_set1_pd(strength);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d term =
        _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(wave + i), onset4), strength4);
    const __m256d sum = _mm256_add_pd(_mm256_cvtps_pd(_mm_loadu_ps(out + i)), term);
    _mm_storeu_ps(out + i, _mm256_cvtpd_ps(sum));
  }
  return i;
}

__attribute__((target("avx2"))) int addNoiseTermsAvx2(float* out, const float* noise,
                                                      const float* fades, float level,
                                                      float gain, int count) {
  const __m256 two = _mm256_set1_ps(2);
  const __m256 one = _mm256_set1_ps(1);
  const __m256 level8 = _mm256_set1_ps(level);
  const __m256 divisor = _mm256_set1_ps(decayDivisor);
  const __m256 gain8 = _mm256_set1_ps(gain);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 r = _mm256_loadu_ps(noise + i);
    const __m256 term =
        _mm256_div_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(r, two), one), level8),
                      _mm256_mul_ps(_mm256_loadu_ps(fades + i), divisor));
    _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), _mm256_mul_ps(term, gain8)));
  }
  return i;
}

#endif

void addWaveTerms(float* out, const double* wave, const float* onsets, const float* fades,
                  float fullLevel, double gain, int count) {
  int i = 0;
#ifdef KELVORAN_AVX2_MIX
  if (hasAvx2()) i = addWaveTermsAvx2(out, wave, onsets, fades, fullLevel, gain, count);
#endif
  addWaveTermsFrom(i, out, wave, onsets, fades, fullLevel, gain, count);
}

void addSteadyWaveTerms(float* out, const double* wave, double onset, double strength,
                        int count) {
  int i = 0;
#ifdef KELVORAN_AVX2_MIX
  if (hasAvx2()) i = addSteadyWaveTermsAvx2(out, wave, onset, strength, count);
#endif
  addSteadyWaveTermsFrom(i, out, wave, onset, strength, count);
}

void addNoiseTerms(float* out, const float* noise, const float* fades, float level, float gain,
                   int count) {
  int i = 0;
#ifdef KELVORAN_AVX2_MIX
  if (hasAvx2()) i = addNoiseTermsAvx2(out, noise, fades, level, gain, count);
#endif
  addNoiseTermsFrom(i, out, noise, fades, level, gain, count);
}

// A sine or square voice: term = wave(p) * onset * (lvl / 8 - fade). For the square the
// stated order is wave * (lvl / 8 - fade) * onset; with wave -1, 0 or 1 both orders give the
// same double.
void mixWave(const SlotPlan& plan, Envelope& e, int& phase, float* sums, int count) {
  for (int s = 0; s < count;) {
    const int run = std::min(count - s, phaseLimit + 1 - phase);
    ensureWave(*plan.table, plan.square, phase, run);
    const double* wave = (plan.square ? plan.table->square.get() : plan.table->sine.get()) + phase;
    if (settled(plan, e)) {
      addSteadyWaveTerms(sums + s, wave, e.onset,
                         static_cast<double>(plan.fullLevel - e.fade) * plan.gain, run);
    } else {
      std::array<float, blockSize> onsets;
      std::array<float, blockSize> fades;
      traceEnvelope(plan, e, onsets.data(), fades.data(), run);
      addWaveTerms(sums + s, wave, onsets.data(), fades.data(), plan.fullLevel, plan.gain, run);
    }
    // The next block's values of this voice are fetched while the other voices are mixed.
    const int fetchEnd = std::min(run + blockSize, WaveTable::size - phase);
    for (int i = run; i < fetchEnd; i += 8) __builtin_prefetch(wave + i);
    s += run;
    phase += run;
    if (phase > phaseLimit) phase = 0;
  }
}

void mixPercussion(const SlotPlan& plan, Envelope& e, const float* noise, float* sums,
                   int count) {
  std::array<float, blockSize> onsets;
  std::array<float, blockSize> fades;
  traceEnvelope(plan, e, onsets.data(), fades.data(), count);
  addNoiseTerms(sums, noise, fades.data(), plan.level, plan.gain, count);
}

// A bent voice: the waveform at a phase that moves by the bend per sample, computed as the
// table would hold it at a whole phase. The counter still jumps to 0 once it passes 31415.
void mixBentWave(const SlotPlan& plan, Envelope& e, double& phase, float* sums, int count) {
  std::array<float, blockSize> onsets;
  std::array<float, blockSize> fades;
  traceEnvelope(plan, e, onsets.data(), fades.data(), count);
  const double frequency = plan.voice->frequency;
  for (int i = 0; i < count; ++i) {
    double wave = std::sin(phase * frequency / phaseDivisor);
    if (plan.square) wave = std::floor(wave + 0.5);
    sums[i] += wave * onsets[i] * (plan.fullLevel - fades[i]) * plan.gain;
    phase += plan.bend;
    if (phase > phaseLimit) phase = 0;
  }
}

void mixSlot(const SlotPlan& plan, const float* noise, float* sums, int count) {
  PcmVoice& voice = *plan.voice;
  Envelope e{voice.fade, voice.onset};
  int phase = voice.phase;
  switch (plan.kind) {
    case SlotKind::Free:  // never planned
      break;
    case SlotKind::Percussion:
      mixPercussion(plan, e, noise + plan.noiseIndex * count, sums, count);
      break;
    case SlotKind::Wave:
      mixWave(plan, e, phase, sums, count);
      break;
    case SlotKind::BentWave: {
      double position = phase + voice.phaseFraction;
      mixBentWave(plan, e, position, sums, count);
      phase = static_cast<int>(std::floor(position));
      voice.phaseFraction = position - phase;
      break;
    }
    case SlotKind::Mute:
      runEnvelope(plan, e, count);
      phase = static_cast<int>((phase + static_cast<long>(count)) % (phaseLimit + 1));
      break;
  }
  voice.fade = e.fade;
  voice.onset = e.onset;
  voice.phase = static_cast<std::int16_t>(phase);
}

// Round half to even for 0 <= x <= 255: adding 2^23 leaves no fraction bits, so the addition
// itself rounds (the default rounding mode, which nothing changes).
std::uint8_t sampleByte(float sum) {
  constexpr float noFraction = 8388608.0f;
  const float rounded = (sum + noFraction) - noFraction;
  return static_cast<std::uint8_t>(rounded);
}

// The speech value of the next sample: the speech steps run once per sample, in sample order.
void stepSpeech(const Synth& synth) {
  Speech& speech = synth.speech;
  assembleSpeech(speech, synth.speechSource);
  if (speech.speechReady != 1) return;
  if (synth.speechSource.config.clearSpeech) {
    speech.speechSample = nextClearSpeechValue(speech.clear, synth.pcm.speechPitch);
    return;
  }
  const int byte = nextSpeechByte(speech, synth.pcm.speechPitch);
  if (byte >= 0) speech.speechSample = static_cast<float>((byte - 128) * 2);
}

struct StereoSums {
  std::array<float, blockSize> left, right, melodyLeft, melodyRight;
};

// The block's bytes go into the buffer a piece at a time, each piece up to the next write, so
// the buffer is written whenever it passes 1000 bytes, as one byte at a time would.
void appendSamples(WaveOutput& wave, const char* bytes, std::size_t count) {
  std::string& buffer = wave.sampleBuffer;
  while (count > 0) {
    const std::size_t piece = std::min(count, flushAbove + 1 - buffer.size());
    buffer.append(bytes, piece);
    bytes += piece;
    count -= piece;
    if (buffer.size() > flushAbove) flushSampleBuffer(wave);
  }
}

// The block's samples: the voices' sums and the speech. With clear speech the speech channel's
// voices come apart (`melody`), and the music makes room for the speech.
void emitSamples(const Synth& synth, const float* sums, const float* melody, int count) {
  const bool speech = synth.speechSource.config.speechEnabled == 1;
  std::array<char, blockSize> bytes;
  for (int s = 0; s < count; ++s) {
    if (speech) stepSpeech(synth);
    float sum = sums[s];
    if (melody == nullptr) {
      sum += synth.speech.speechSample;
    } else {
      sum = makeRoomForSpeech(synth.mixer.speechRoom, sum, melody[s], synth.speech.speechSample,
                              speech && synth.speech.clear.sounding);
    }
    sum += silenceLevel;
    sum = std::clamp(sum, 0.0f, 255.0f);
    bytes[static_cast<std::size_t>(s)] = static_cast<char>(sampleByte(sum));
  }
  appendSamples(synth.wave, bytes.data(), static_cast<std::size_t>(count));
}

// A stereo sample in 16 bits, signed little-endian: the mono scale's full range (128 around
// the silence) is the 16 bits' full range, rounded to the nearest, half to even, once.
void putSample16(char* out, float value) {
  constexpr float scale = 256;
  const auto sample = static_cast<std::int16_t>(
      std::lrint(std::clamp(value * scale, -32768.0f, 32767.0f)));
  const auto bits = static_cast<std::uint16_t>(sample);
  out[0] = static_cast<char>(bits & 0xFF);
  out[1] = static_cast<char>(bits >> 8);
}

// The stereo block's samples: each side's voices and the speech on both sides, at full scale
// as in the mono file. With clear speech each side makes room for it as the mono mix does.
void emitStereoSamples(const Synth& synth, const StereoSums& sums, bool apart, int count) {
  const bool speech = synth.speechSource.config.speechEnabled == 1;
  std::array<char, blockSize * 4> bytes;
  for (int s = 0; s < count; ++s) {
    if (speech) stepSpeech(synth);
    const auto i = static_cast<std::size_t>(s);
    const float voice = synth.speech.speechSample;
    float left = sums.left[i] + voice;
    float right = sums.right[i] + voice;
    if (apart) {
      const bool speaking = speech && synth.speech.clear.sounding;
      left = makeRoomForSpeech(synth.mixer.speechRoom, sums.left[i], sums.melodyLeft[i], voice,
                               speaking);
      right = makeRoomForSpeech(synth.mixer.speechRoomRight, sums.right[i], sums.melodyRight[i],
                                voice, speaking);
    }
    putSample16(&bytes[4 * i], left);
    putSample16(&bytes[4 * i + 2], right);
  }
  appendSamples(synth.wave, bytes.data(), static_cast<std::size_t>(count) * 4);
}

// A stereo block: each voice is mixed alone, then placed on the two sides by its pan.
void mixStereoBlock(const Synth& synth, const DeltaPlan& plan, const float* noise, int count) {
  StereoSums sums{};
  const bool apart = plan.melodyChannel >= 0;
  for (std::size_t i = 0; i < plan.slotCount; ++i) {
    const SlotPlan& slot = plan.slots[i];
    std::array<float, blockSize> terms{};
    mixSlot(slot, noise, terms.data(), count);
    const bool sung = apart && slot.voice->channel == plan.melodyChannel;
    float* left = sung ? sums.melodyLeft.data() : sums.left.data();
    float* right = sung ? sums.melodyRight.data() : sums.right.data();
    for (int s = 0; s < count; ++s) {
      left[s] += terms[static_cast<std::size_t>(s)] * slot.left;
      right[s] += terms[static_cast<std::size_t>(s)] * slot.right;
    }
  }
  emitStereoSamples(synth, sums, apart, count);
}

std::uint32_t nextNoiseState(std::uint32_t state) {
  return (state * noiseMultiplier + noiseIncrement) & noiseMask;
}

// The next `count` values of the noise source, in order.
void drawNoiseRun(Mixer& mixer, float* out, int count) {
  int i = 0;
  std::uint32_t state = mixer.noiseState;
  if (count >= static_cast<int>(noiseLanes)) {
    std::uint32_t lanes[noiseLanes];
    for (std::uint32_t& lane : lanes) lane = state = nextNoiseState(state);
    for (; i + static_cast<int>(noiseLanes) <= count; i += noiseLanes) {
      for (std::uint32_t k = 0; k < noiseLanes; ++k) {
        out[i + static_cast<int>(k)] = static_cast<float>(lanes[k]) / noiseRange;
        state = lanes[k];
        lanes[k] = (lanes[k] * noiseJumpMultiplier + noiseJumpIncrement) & noiseMask;
      }
    }
  }
  for (; i < count; ++i) {
    state = nextNoiseState(state);
    out[i] = static_cast<float>(state) / noiseRange;
  }
  mixer.noiseState = state;
}

void renderBlock(const Synth& synth, const DeltaPlan& plan, int count) {
  std::array<float, blockSize> sums{};
  // The draws are taken sample by sample, percussion slot by slot, as they are used; each
  // slot's draws are then stored together.
  std::array<float, blockSize * mixedSlots> draws;
  std::array<float, blockSize * mixedSlots> noise;
  const int percussion = plan.percussionCount;
  drawNoiseRun(synth.mixer, draws.data(), count * percussion);
  for (int s = 0; s < count; ++s) {
    for (int slot = 0; slot < percussion; ++slot) {
      noise[static_cast<std::size_t>(slot * count + s)] =
          draws[static_cast<std::size_t>(s * percussion + slot)];
    }
  }
  if (synth.wave.format.channels == 2) {
    mixStereoBlock(synth, plan, noise.data(), count);
    return;
  }
  std::array<float, blockSize> melody{};
  const bool apart = plan.melodyChannel >= 0;
  for (std::size_t i = 0; i < plan.slotCount; ++i) {
    const SlotPlan& slot = plan.slots[i];
    const bool sung = apart && slot.voice->channel == plan.melodyChannel;
    mixSlot(slot, noise.data(), sung ? melody.data() : sums.data(), count);
  }
  emitSamples(synth, sums.data(), apart ? melody.data() : nullptr, count);
}

}  // namespace

float drawNoise(Mixer& mixer) {
  mixer.noiseState = nextNoiseState(mixer.noiseState);
  return static_cast<float>(mixer.noiseState) / noiseRange;
}

std::int32_t deltaSamples(const Timing& timing, float deltaTicks) {
  return deltaSampleCount(timing.tempoBpm, timing.division, deltaTicks, sampleRate);
}

void renderDelta(const Synth& synth, float deltaTicks) {
  synth.speech.speechSample = 0;
  std::int32_t remaining = deltaSamples(synth.timing, deltaTicks);
  if (!(synth.pcm.lastNoteFrequency > 0)) return;  // the music has not begun
  const DeltaPlan plan = planDelta(synth);
  tuneMelodyNotch(synth.mixer.speechRoom, plan.melodyHz);
  tuneMelodyNotch(synth.mixer.speechRoomRight, plan.melodyHz);
  while (remaining > 0) {
    const int count = std::min(remaining, blockSize);
    renderBlock(synth, plan, count);
    remaining -= count;
  }
}

}  // namespace kelvoran
