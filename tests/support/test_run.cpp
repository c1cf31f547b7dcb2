/*
 * Gives each test a directory on disk and a run whose services are rooted in it. A test either
 * sends a command line through the program's entry point or sets up the run's device and event
 * bytes directly through events(). Both act on the current run, which fresh() replaces while the
 * directory and its files stay.
 */
#include "support/test_run.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "support/file_bytes.h"

namespace kelvoran::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  const auto file = path_ / name;
  // Lets a name contain subdirectories, as in "songs/a.mid".
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

std::filesystem::path TempDir::write(const std::string& name,
                                     const std::vector<unsigned char>& bytes) const {
  return write(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDir::read(const std::string& name) const { return readFile(path_ / name); }

std::filesystem::path builtBankFile() {
  return KELVORAN_BANK_FILE;
}

void putBank(const TempDir& dir) {
  std::filesystem::copy_file(builtBankFile(), dir.path() / "INSTDATA.FMI",
                             std::filesystem::copy_options::overwrite_existing);
}

TestRun::TestRun() { fresh(); }

kelvoran::Run& TestRun::fresh() {
  // The former run is destroyed here, so references taken from it earlier no longer hold.
  run_ = std::make_unique<kelvoran::Run>(services(dir.path()));
  return *run_;
}

RunResult TestRun::runCommand(const std::string& commandLine) {
  Arguments words;
  for (std::size_t at = commandLine.find_first_not_of(' '); at != std::string::npos;
       at = commandLine.find_first_not_of(' ', at)) {
    // For "-a  b" the words end at 2 and 5: the last find gives npos, which the minimum turns into
    // the length.
    const std::size_t end = std::min(commandLine.find(' ', at), commandLine.size());
    words.push_back(commandLine.substr(at, end - at));
    at = end;
  }
  return runCommand(words);
}

RunResult TestRun::runCommand(const Arguments& arguments) {
  // A bank the test wrote itself is kept.
  if (withBank && !dir.exists("INSTDATA.FMI")) putBank(dir);
  return runProgram(*run_, arguments);
}

kelvoran::Run& TestRun::events(const std::vector<unsigned char>& bytes, OutputMode mode, int division) {
  kelvoran::Run& run = *run_;
  useOutput(run, mode);
  run.timing.division = division;
  // With the default division of 96, 120 beats a minute make 192 ticks last one second.
  run.timing.tempoBpm = 120;
  run.midi.file.open(dir.write("events.bin", bytes));
  return run;
}

std::string TestRun::screen() const { return screenText(run_->console); }

void useOutput(kelvoran::Run& run, OutputMode mode) {
  // Set first, because the selection takes no argument and goes by the run's own settings.
  run.config.outputMode = mode;
  run.selectOutputDevice();
}

}  // namespace kelvoran::test
