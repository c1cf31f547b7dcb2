/*
 * Runs the built programs through the shell inside a test's directory and gathers exit status and
 * both output streams. Input and output pass through files in that directory, so a call blocks
 * until the command ends and then reads them back. The player's two entry points share one helper
 * and differ in the binary they hand it; the bank tool builds its own command.
 */
#include "support/run_program.h"

#include <sys/wait.h>

#include <cstdlib>

namespace kelvoran::test {

namespace {

Outcome runProgramAt(const std::string& program, const TempDir& dir, const std::string& arguments,
                     const std::string& input, const std::string& environment, int seconds) {
  dir.write("stdin.txt", input);
  if (!dir.exists("INSTDATA.FMI")) putBank(dir);  // the loader needs a bank
  // Opens a single quote that each use closes after its file name, so blanks in the path survive
  // the shell.
  const std::string d = "'" + dir.path().string() + "/";
  // The caller's assignments follow the defaults, so they can override HOME or XDG_CONFIG_HOME.
  const std::string command = "cd '" + dir.path().string() + "' && HOME=. XDG_CONFIG_HOME=./.config " +
                              environment + " timeout -s KILL " + std::to_string(seconds) +
                              " '" + program + "' " + arguments + " <" + d + "stdin.txt' >" + d +
                              "stdout.txt' 2>" + d + "stderr.txt'";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  // The shell reports a process ended by SIGKILL as 128 + 9 = 137, so a run that hits its time
  // limit gives -1 here.
  outcome.status = WIFEXITED(raw) && WEXITSTATUS(raw) != 137 ? WEXITSTATUS(raw) : -1;
  outcome.out = dir.read("stdout.txt");
  outcome.err = dir.read("stderr.txt");
  return outcome;
}

}  // namespace

Outcome runKelvoran(const TempDir& dir, const std::string& arguments, const std::string& input,
                    const std::string& environment, int seconds) {
  return runProgramAt(KELVORAN_BINARY, dir, arguments, input, environment, seconds);
}

Outcome runLoneKelvoran(const TempDir& dir, const std::string& arguments,
                        const std::string& environment) {
  // Declared before the copy's path, and static like it: one copy serves all calls in the process,
  // and the directory is removed at exit.
  static const TempDir alone;
  static const std::filesystem::path program = [] {
    const auto copy = alone.path() / "kelvoran";
    std::filesystem::copy_file(KELVORAN_BINARY, copy);
    return copy;
  }();
  return runProgramAt(program.string(), dir, arguments, "", environment, 60);
}

std::string withoutProgress(const std::string& err) {
  std::string rest;
  std::size_t at = 0;
  while (at < err.size()) {
    if (err[at] != '\r') {
      // Without a final line end, find gives npos and the minimum picks the last character, so the
      // tail still counts as a line.
      const std::size_t end = std::min(err.find('\n', at), err.size() - 1);
      const std::string line = err.substr(at, end + 1 - at);
      // Both phrases must occur for a line to be dropped; one alone keeps it.
      if (line.find(" % read, ") == std::string::npos || line.find(" x real time") == std::string::npos) {
        rest += line;
      }
      at = end + 1;
      continue;
    }
    const std::size_t end = err.find('\n', at);
    at = end == std::string::npos ? err.size() : end + 1;
  }
  return rest;
}

Outcome runBankTool(const TempDir& dir, const std::string& arguments) {
  const std::string d = "'" + dir.path().string() + "/";
  const std::string command = "cd '" + dir.path().string() +
                              "' && timeout -s KILL 60 '" KELVORAN_BANK_TOOL "' " + arguments +
                              " </dev/null >" + d + "bank-out.txt' 2>" + d + "bank-err.txt'";
  const int raw = std::system(command.c_str());
  Outcome outcome;
  outcome.status = WIFEXITED(raw) && WEXITSTATUS(raw) != 137 ? WEXITSTATUS(raw) : -1;
  outcome.out = dir.read("bank-out.txt");
  outcome.err = dir.read("bank-err.txt");
  // Removed once read, so that a test listing the directory finds what the tool itself left.
  std::filesystem::remove(dir.path() / "bank-out.txt");
  std::filesystem::remove(dir.path() / "bank-err.txt");
  return outcome;
}

}  // namespace kelvoran::test
