// A fresh run in its own temporary working directory, with fake services.
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/run.h"
#include "shell/program.h"
#include "support/fakes.h"

namespace kelvoran::test {

// A directory that is removed again with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
  std::filesystem::path write(const std::string& name, const std::vector<unsigned char>& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

// The FM bank the build compiled from data/, next to the program.
std::filesystem::path builtBankFile();
// Copies that bank into a directory: every run past the loader needs an INSTDATA.FMI.
void putBank(const TempDir& dir);

// A run of the program in a working directory of its own, on the fake platform (keyboard,
// clock, view, environment are its members): run() is the program's state, runCommand() runs
// a command line through the program's own entry point.
struct TestRun : FakePlatform {
  TempDir dir;

  // runCommand() puts the compiled FM bank into the working directory when none is there, as
  // the loader needs one; a test of a run without a bank turns this off.
  bool withBank = true;

  TestRun();
  // The run's state, as the last fresh() made it.
  kelvoran::Run& run() { return *run_; }
  const kelvoran::Run& run() const { return *run_; }
  // A new run in place of the last (each run needs its own: a run leaves its state behind).
  // It has no device until its mode is chosen: by runCommand(), events() or useOutput().
  kelvoran::Run& fresh();
  // Writes KELVORAN.CFG with the given content.
  void config(const std::string& text) { dir.write("KELVORAN.CFG", text); }
  // Chooses the run's device for the given mode (once: a run that has one takes fresh() first)
  // and opens the given bytes as its MIDI file, positioned on their first byte, as if the
  // header had been read; the division is set for the events that follow.
  kelvoran::Run& events(const std::vector<unsigned char>& bytes, OutputMode mode = OutputMode::NoneUnpaced, int division = 96);
  // The words of the command line, split at blanks for brevity; a word with a blank in it
  // takes the other form.
  RunResult runCommand(const std::string& commandLine);
  RunResult runCommand(const Arguments& arguments);
  std::string screen() const;

 private:
  std::unique_ptr<kelvoran::Run> run_;
};

// Sets the output mode and chooses its device, as start-up does after the configuration.
void useOutput(Run& run, OutputMode mode);

}  // namespace kelvoran::test

namespace kelvoran {
// So that a failed check shows the mode.
inline std::ostream& operator<<(std::ostream& os, OutputMode mode) {
  return os << "mode " << static_cast<int>(mode);
}
}  // namespace kelvoran
