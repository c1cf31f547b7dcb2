// Code page 437: the character set of the text screen. Program texts are byte strings in this
// code page; the terminal shows each byte as its Unicode equivalent.
#pragma once

#include <string>
#include <string_view>

namespace kelvoran {

// The Unicode code point a code page 437 byte is shown as (code 0 is shown as a space).
char32_t cp437ToUnicode(unsigned char code);

// A code page 437 byte string as UTF-8 text.
std::string cp437ToUtf8(std::string_view text);

// A UTF-8 text as code page 437 bytes; characters the code page lacks become "?". Lets the
// drawing code spell its box and block characters readably.
std::string cp437(std::string_view utf8);

// Appends one code point to a UTF-8 string.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace kelvoran
