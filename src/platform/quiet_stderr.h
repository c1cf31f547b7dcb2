// Standard error sent to /dev/null for as long as the object lives: sound and sequencer
// libraries print their own complaints there while they look for a device, and the user
// needs one clear line of ours instead of a screenful of theirs.
#pragma once

namespace kelvoran {

class QuietStandardError {
 public:
  QuietStandardError();
  ~QuietStandardError();
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace kelvoran
