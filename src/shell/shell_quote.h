// Words quoted for the shell, so that a command the program suggests can be pasted whatever
// the bytes of its file names.
#pragma once

#include <string>

namespace kelvoran {

// The word as bash's `printf %q` quotes it: as it is when it needs no quoting, each special
// character behind a backslash, or $'...' when it holds control characters; '' when empty.
// Bytes from 80h up are kept as they are (a UTF-8 name stays readable).
std::string shellQuoted(const std::string& word);

}  // namespace kelvoran
