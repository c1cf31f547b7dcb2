// Runs the real kelvoran program as a user would, with no terminal on standard output.
#pragma once

#include <string>

#include "support/test_run.h"

namespace kelvoran::test {

struct Outcome {
  int status = -1;  // -1: killed (a crash, or the time limit)
  std::string out;
  std::string err;
};

// Runs `kelvoran ARGUMENTS` in the directory with the given standard input and extra
// environment assignments ("NAME=value ..."), the user's own configuration kept out, and at
// most `seconds` of time. The compiled FM bank is put into the directory when none is there.
Outcome runKelvoran(const TempDir& dir, const std::string& arguments, const std::string& input = "",
                    const std::string& environment = "", int seconds = 60);

// The same with a copy of the program in a directory of its own, where no KELVORAN.CFG or
// INSTDATA.FMI lies beside it (the build's program finds the build's).
Outcome runLoneKelvoran(const TempDir& dir, const std::string& arguments,
                        const std::string& environment = "");

// Standard error without the progress line a render writes (its last figures, or on a
// terminal "\r..." up to its line end), so that what else was said can be compared.
std::string withoutProgress(const std::string& err);

// Runs `kelvoran-bank ARGUMENTS` in the directory.
Outcome runBankTool(const TempDir& dir, const std::string& arguments);

}  // namespace kelvoran::test
