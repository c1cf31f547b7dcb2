// Lines for standard error, said once the screen is given back: why something failed or did
// not happen.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvoran {

class Notices {
 public:
  // A notice of the program's own, marked as such.
  void say(const std::string& line) { lines_.push_back("kelvoran: " + line); }
  // A notice that holds alike for every song of a list (the same settings): a list says it
  // once.
  void sayOnce(const std::string& line) { once_.push_back("kelvoran: " + line); }
  const std::vector<std::string>& onceLines() const { return once_; }
  // A line as it is (the usage text after a notice).
  void add(const std::string& line) { lines_.push_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }
  // Why the run failed, in a few words, for the summary of a list of songs; the first reason
  // given is the one that counts.
  void fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }
  const std::string& failure() const { return failure_; }
  // A song of format 1 or 2 refused as it is (without merging), with its track count: the
  // program's shell says how to play it, alone or for the whole list at once.
  struct FormatRefusal {
    int format = 0;
    int tracks = 0;
  };
  void refuseFormat(FormatRefusal refusal) { refusal_ = refusal; }
  const std::optional<FormatRefusal>& formatRefusal() const { return refusal_; }

 private:
  std::optional<FormatRefusal> refusal_;
  std::vector<std::string> lines_;
  std::vector<std::string> once_;
  std::string failure_;
};

}  // namespace kelvoran
