// A device as the file it renders into: the wave file always; the FM chip, the PC speaker and
// the MPU-401 when captured to one. What the ends of a run and the progress line ask.
#pragma once

#include <optional>
#include <string>

#include "platform/audio_output.h"

namespace kelvoran {

class OutputFile;

// A render about to play: the song's bytes, as played, and what makes its length other than
// those bytes say.
struct RenderPlan {
  const std::string& song;
  bool loops = false;        // --loops: its loop plays again
  bool generalMidi = false;  // -g: bends and glides move the pitch while time passes
};

class RenderTarget {
 public:
  RenderTarget() = default;
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Ends a render: true when this device rendered the song into a file, now finished.
  // `playedToEnd`: the song was read to its end (not stopped).
  virtual bool finishRender(bool /*playedToEnd*/) { return false; }
  // The song is open and about to be played.
  virtual void prepareRender(const RenderPlan& /*plan*/) {}
  // A run that ends without finishing its render leaves no scratch file behind.
  virtual void discardFiles() {}
  // The seconds of sound rendered into a file so far; none for a live device.
  virtual std::optional<double> renderedSeconds() const { return std::nullopt; }
  // The most seconds of sound the file rendered into can hold; none for a live device or a
  // file without a limit.
  virtual std::optional<SoundCapacity> renderCapacity() const { return std::nullopt; }
  // Whether the device can render the song into a named file (-o).
  virtual bool canRenderToFile() const { return false; }
  // The file this run renders into, for the user; empty for none.
  virtual std::string renderedFileName() const = 0;
  // The file the device renders into when none was named with -o (the wave file's OUT.WAV).
  virtual const OutputFile* ownOutput() const { return nullptr; }

 protected:
  ~RenderTarget() = default;
};

}  // namespace kelvoran
