// The three standard descriptors of a process started with one of them closed.
#pragma once

namespace kelvoran {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so that no file the
// program opens later takes its number and receives what is meant for standard output or
// standard error. The first thing every program does; false when /dev/null cannot be opened
// either, and the program must end at once.
bool openClosedStandardStreams();

}  // namespace kelvoran
