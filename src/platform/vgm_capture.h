// The register capture as a VGM file for a YMF262: the community format that OPL players
// read. Register writes become commands 5Eh (array 0) and 5Fh (array 1), waits become sample
// waits at 44100 Hz; the file is written when the capture is closed, if anything was recorded.
// A second chip (--chips 2) writes with AEh and AFh, and the header's clock says two chips.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/opl_capture.h"

namespace kelvoran {

class VgmCapture : public OplCapture {
 public:
  // `shownName`: the file as the user knows it, for messages; by default the path.
  explicit VgmCapture(std::filesystem::path path, std::string shownName = {});
  void write(int reg, int value) override;
  void wait(std::int64_t samples) override;
  std::string close() override;

  // The whole file as it stands: header, commands so far, end marker.
  std::string fileBytes() const;

 private:
  void flushWait();
  std::filesystem::path path_;
  std::string shownName_;
  std::string commands_;
  std::int64_t pendingWait_ = 0;
  std::int64_t totalSamples_ = 0;
  bool closed_ = false;
  bool dualChip_ = false;  // a second chip was written: the header says two
};

}  // namespace kelvoran
