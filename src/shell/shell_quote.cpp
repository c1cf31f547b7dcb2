/*
 * Turns a file name into one shell word by one of two routes. A word with a control character goes
 * whole into $'...'; any other gets a backslash before each character the shell would treat
 * specially.
 */
#include "shell/shell_quote.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace kelvoran {
namespace {

// Takes an unsigned char because bytes from 80h up can be negative as plain char and would then
// pass as below 20h.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The characters the shell would take for something other than themselves.
bool needsBackslash(std::string_view word, std::size_t at) {
  static constexpr std::string_view special = " \t\n'\"\\|&;()<>!{}*[?]^$`,";
  const char c = word[at];
  if (special.find(c) != std::string_view::npos) return true;
  // A tilde expands only at the start of a word or after = or :, so ~a and x=~a need the backslash
  // and a~b does not.
  if (c == '~') return at == 0 || word[at - 1] == '=' || word[at - 1] == ':';
  return c == '#' && at == 0;
}

// $'...': control characters by their C escapes or in octal.
std::string ansiQuoted(std::string_view word) {
  std::string out = "$'";
  for (const char c : word) {
    switch (c) {
      case '\x1b': out += "\\E"; break;
      case '\a': out += "\\a"; break;
      case '\v': out += "\\v"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      default:
        if (isControl(static_cast<unsigned char>(c))) {
          char octal[8];
          // Three digits, so that a digit following in the name is not read into the escape: byte
          // 01h before 7 gives \0017.
          std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
          out += octal;
        } else {
          out += c;
        }
    }
  }
  return out + "'";
}

}  // namespace

std::string shellQuoted(const std::string& word) {
  if (word.empty()) return "''";
  if (std::any_of(word.begin(), word.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); })) {
    return ansiQuoted(word);
  }
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (needsBackslash(word, i)) out += '\\';
    out += word[i];
  }
  return out;
}

}  // namespace kelvoran
