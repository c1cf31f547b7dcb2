// One render at a time in a folder: the runs that write their scratch files (TEMP.WAV, Text.TMP,
// tts.wav) into the working directory hold an exclusive lock (flock) on a lock file beside them
// while they do. A scratch file that no lock holds is stale and may be replaced.
#pragma once

#include <filesystem>
#include <functional>

namespace kelvoran {

class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();  // removes the lock file and lets the lock go

  // Takes the lock of `lockFile`. When another process holds it, that is a run-time failure
  // ("another kelvoran (pid N) is rendering in this folder"), unless `wait`: then it waits for
  // it, until `stopped` says to give up (a run-time failure too).
  void take(const std::filesystem::path& lockFile, bool wait, const std::function<bool()>& stopped);
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

}  // namespace kelvoran
