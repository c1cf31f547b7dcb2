// Lines for standard error, said once the screen is given back: why something failed or did
// not happen.
#pragma once

#include <string>
#include <vector>

namespace kelvoran {

class Notices {
 public:
  // A notice of the program's own, marked as such.
  void say(const std::string& line) { lines_.push_back("kelvoran: " + line); }
  // A line as it is (the usage text after a notice).
  void add(const std::string& line) { lines_.push_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace kelvoran
