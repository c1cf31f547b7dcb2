// The wave-file output: raw samples in TEMP.WAV while rendering, OUT.WAV at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_output.h"
#include "platform/byte_file.h"
#include "platform/folder_lock.h"
#include "platform/output_file.h"
#include "platform/riff_wave.h"

namespace kelvoran {

struct Console;
struct Services;

// The rendered sound: 22050 samples a second, 8 bits unsigned, one channel; with General MIDI
// playback 16 bits signed, two channels, so that quiet notes and pans are kept.
inline constexpr std::uint32_t waveSampleRate = 22050;
inline constexpr WaveFormat waveMonoFormat{1, waveSampleRate, 8};
inline constexpr WaveFormat waveStereoFormat{2, waveSampleRate, 16};

inline constexpr std::uint32_t frameBytes(const WaveFormat& format) {
  return format.channels * format.bitsPerSample / 8u;
}

struct WaveOutput {
  WaveFormat format = waveMonoFormat;
  // TEMP.WAV, open for appending from start-up; with -o, the output itself, its header first.
  ByteWriter rawSampleFile;
  bool direct = false;  // the samples go straight into the file named with -o
  bool headerWritten = false;
  std::string sampleBuffer;
  std::unique_ptr<OutputFile> ownOutput;  // OUT.WAV, when no file was named with -o
  FolderLock folderLock;  // of the working directory, while its scratch files are ours
};


inline constexpr const char* rawSampleFileName = "TEMP.WAV";
inline constexpr const char* waveFileName = "OUT.WAV";
inline constexpr const char* folderLockFileName = "TEMP.WAV.lock";

// The most sound OUT.WAV can hold.
SoundCapacity waveFileCapacity(const WaveFormat& format);

// Creates TEMP.WAV empty, open for appending until the end of the run. In the working
// directory, the folder's lock is taken first (waiting for it with `waitForFolder`). A render
// into a file named with -o writes its samples straight into it instead (startDirectWave).
void createRawSampleFile(WaveOutput& wave, const Services& services, bool waitForFolder);
// Makes ready the wave file the render goes to, before anything is rendered: the file named
// with -o, else OUT.WAV in the working directory.
void prepareWaveFile(WaveOutput& wave, const Services& services);
// The file the render goes to: the one named with -o, else OUT.WAV once it is prepared;
// nullptr for none yet.
OutputFile* waveOutputFile(WaveOutput& wave, const Services& services);
// Writes the header of a render straight into the file named with -o, before its first sample,
// with the lengths of `samples` (for a stream: the song's, as its walk counts them), or the
// FFFFFFFFh of unknown lengths when it is not known. Without it, the first samples come after
// a header of unknown lengths.
void startDirectWave(WaveOutput& wave, std::optional<std::uint64_t> samples);
void flushSampleBuffer(WaveOutput& wave);
// The samples rendered so far, buffered ones included.
std::uint64_t renderedSampleCount(const WaveOutput& wave);
// The wave file's name for the user: as named with -o, else OUT.WAV (OUT.partial.WAV for a
// partial render kept beside an existing one).
std::string shownWaveName(const WaveOutput& wave, const Services& services,
                          OutputFile::Completion completion);
// What finishing the wave file shows: that it is being written (shown at once, `shown` being
// the screen the view puts up), then its name once it is; an empty name leaves the screen
// cleared, for a closing line said elsewhere.
class WaveFinishScreen {
 public:
  virtual void showFinishing() = 0;
  virtual void showWaveCreated(const std::string& name) = 0;

 protected:
  ~WaveFinishScreen() = default;
};

// Writes OUT.WAV (or the file named with -o) from TEMP.WAV, saying so on the screen; the
// caller then ends the program.
void finishWaveFile(WaveOutput& wave, WaveFinishScreen& screen, const Console& shown,
                    const Services& services);
// Removes TEMP.WAV when a run ends without finishing it (a refused file, a fatal error).
void discardRawSampleFile(WaveOutput& wave);

}  // namespace kelvoran
