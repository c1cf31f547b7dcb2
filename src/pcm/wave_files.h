// The wave-file output: raw samples in TEMP.WAV while rendering, OUT.WAV at the end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_file.h"
#include "platform/output_file.h"

namespace kelvoran {

struct Player;

struct WaveOutput {
  ByteWriter rawSampleFile;  // TEMP.WAV, open for appending from start-up
  std::string sampleBuffer;
  std::unique_ptr<OutputFile> ownOutput;  // OUT.WAV, when no file was named with -o
};

// The rendered sound: 22050 samples a second, 8 bits unsigned, one channel.
inline constexpr std::uint32_t waveSampleRate = 22050;

inline constexpr const char* rawSampleFileName = "TEMP.WAV";
inline constexpr const char* waveFileName = "OUT.WAV";

// Creates TEMP.WAV empty, open for appending until the end of the run.
void createRawSampleFile(Player& player);
// Makes ready the wave file the render goes to, before anything is rendered: the file named
// with -o, else OUT.WAV in the working directory.
void prepareWaveFile(Player& player);
void flushSampleBuffer(Player& player);
// The wave file's name for the user: as named with -o, else OUT.WAV (OUT.partial.WAV for a
// partial render kept beside an existing one).
std::string shownWaveName(const Player& player, OutputFile::Completion completion);
// Writes OUT.WAV from TEMP.WAV; the caller then ends the program.
void finishWaveFile(Player& player);
// Removes TEMP.WAV when a run ends without finishing it (a refused file, a fatal error).
void discardRawSampleFile(Player& player);

}  // namespace kelvoran
