// The wave-file output: raw samples in TEMP.WAV while rendering, OUT.WAV at the end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_file.h"

namespace kelvoran {

struct Console;
struct Services;

struct WaveOutput {
  ByteWriter rawSampleFile;  // TEMP.WAV, open for appending from start-up
  std::string sampleBuffer;
};

// The rendered sound: 22050 samples a second, 8 bits unsigned, one channel.
inline constexpr std::uint32_t waveSampleRate = 22050;

inline constexpr const char* rawSampleFileName = "TEMP.WAV";
inline constexpr const char* waveFileName = "OUT.WAV";

// Creates TEMP.WAV empty, open for appending until the end of the run.
void createRawSampleFile(WaveOutput& wave, const Services& services);
void flushSampleBuffer(WaveOutput& wave);
// Writes OUT.WAV (or the file named with -o, `named`) from TEMP.WAV, saying so on the
// screen; the caller then ends the program.
void finishWaveFile(WaveOutput& wave, Console& console, const Services& services,
                    const std::optional<std::string>& named);
// Removes TEMP.WAV when a run ends without finishing it (a refused file, a fatal error).
void discardRawSampleFile(WaveOutput& wave);

}  // namespace kelvoran
