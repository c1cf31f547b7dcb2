#include "devices/wave_file_device.h"

#include "common/config.h"
#include "common/notices.h"
#include "midi/channel_state.h"
#include "midi/song_length.h"

namespace kelvoran {

WaveFileDevice::WaveFileDevice(Pacing pacing, const Config& config,
                               WaveFinishScreen& finishScreen, PhonemeScreen& phonemeScreen,
                               const Instruments& instruments, const ChannelState& channels,
                               Notices& notices)
    : OutputDevice(std::move(pacing)), config_(config), finishScreen_(finishScreen),
      instruments_(instruments), channels_(channels), notices_(notices),
      speechSource_{config, pacing_.services, phonemeScreen} {}

void WaveFileDevice::prepareFiles() {
  if (config_.generalMidi) wave_.format = waveStereoFormat;
  // The folder's lock first: OUT.WAV is what another render there may be making.
  createRawSampleFile(wave_, pacing_.services, config_.waitForFolder);
  prepareWaveFile(wave_, pacing_.services);
}

void WaveFileDevice::prepareRender(const RenderPlan& plan) {
  if (!wave_.direct) return;
  // A file is given its lengths at the end; a stream keeps what it starts with. The speed keys
  // change nothing here: a sample count follows the song's own time.
  const bool stream = wave_.rawSampleFile.path().empty();
  const std::optional<std::uint64_t> frames =
      plan.loops ? std::nullopt : renderedSampleCount(plan.song, waveSampleRate);
  const auto bytes =
      frames ? std::optional<std::uint64_t>(*frames * frameBytes(wave_.format)) : std::nullopt;
  startDirectWave(wave_, stream ? bytes : std::optional<std::uint64_t>(0));
}

bool WaveFileDevice::noteOn(int channel, int note, int velocity) {
  pcmNoteOn(pcm_, config_, channel, note, velocity, channels_.controls(channel));
  return true;
}

void WaveFileDevice::noteOff(int channel, int note, int /*velocity*/, bool /*asNoteOn*/) {
  pcmNoteOff(pcm_, channel, note, channels_.controls(channel));
}

void WaveFileDevice::controlChange(int channel, int /*controller*/, int /*value*/,
                                   ControlEffect effect) {
  pcmControlChange(pcm_, channel, effect, channels_.controls(channel));
}

void WaveFileDevice::pitchBend(int channel, int /*low*/, int /*high*/) {
  pcmPitchBend(pcm_, channel, channels_.controls(channel));
}

bool WaveFileDevice::finishRender(bool playedToEnd) {
  // Only a song played to its end shows that the speech channel never sounded, and only one
  // with lyrics had anything to speak.
  if (playedToEnd && lyricsSeen_) reportSilentSpeechChannel(config_, pcm_.speechPitch, notices_);
  speech_.speechFile.close();
  finishWaveFile(wave_, finishScreen_, pacing_.console, pacing_.services);
  return true;
}

std::optional<double> WaveFileDevice::renderedSeconds() const {
  return static_cast<double>(renderedSampleCount(wave_)) /
         (waveSampleRate * frameBytes(wave_.format));
}

void WaveFileDevice::returnToLoopStart() {
  if (!loopStart_) return;
  pcm_ = loopStart_->pcm;
  mixer_.noiseState = loopStart_->noiseState;
}

}  // namespace kelvoran
