/*
 * Translates text between code page 437 bytes and UTF-8, with Unicode code points as the step
 * between. Both directions rest on the two glyph tables: cp437ToUnicode reads them directly, and
 * unicodeToCp437 inverts that function into a map on first use, so the two directions agree.
 * Towards UTF-8, each byte goes through cp437ToUnicode and appendUtf8; back, decodeUtf8 takes one
 * sequence at a time and the map gives one byte for it. Malformed or unmapped input gives "?"
 * instead of an error.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace kelvoran {
namespace {

// Glyphs of the control codes 00h-1Fh: the screen shows them, it never acts on them.
constexpr std::array<char32_t, 32> lowGlyphs = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

// Codes 80h-FFh: accented letters, box drawing, blocks, Greek and mathematical signs.
constexpr std::array<char32_t, 128> highGlyphs = {
    // 80h
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 90h
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // A0h
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // B0h
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // C0h
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // D0h
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // E0h
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // F0h
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

const std::unordered_map<char32_t, char>& unicodeToCp437() {
  static const auto table = [] {
    std::unordered_map<char32_t, char> map;
    // Code 0 is left out because it shows as a space too: counting down, it would be stored last
    // and turn every space into byte 0 instead of 20h.
    for (int code = 255; code >= 1; --code) {
      map[cp437ToUnicode(static_cast<unsigned char>(code))] = static_cast<char>(code);
    }
    return map;
  }();
  return table;
}

// Decodes one UTF-8 sequence at text[i], advancing i; malformed bytes decode as U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  if (lead < 0x80) return lead;
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  // A stray continuation byte, or a sequence cut off by the end of the text, uses up only its lead
  // byte; decoding resumes at the one after it.
  if (extra < 0 || i + static_cast<std::size_t>(extra) > text.size()) return U'\uFFFD';
  // The mask keeps the lead's payload bits: for E2 95 90, extra is 2, the mask 0Fh, and cp grows
  // from 2 to 95h to 2550h.
  char32_t cp = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    const unsigned char next = byte(i);
    // Here i still points at the offending byte, so the next call decodes it as a new lead instead
    // of swallowing it.
    if ((next & 0xC0) != 0x80) return U'\uFFFD';
    cp = (cp << 6) | (next & 0x3F);
    ++i;
  }
  return cp;
}

}  // namespace

char32_t cp437ToUnicode(unsigned char code) {
  if (code < 0x20) return lowGlyphs[code];
  // Tested before the ASCII range below, which would return 7Fh unchanged.
  if (code == 0x7F) return U'\u2302';
  if (code < 0x80) return code;
  return highGlyphs[code - 0x80];
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // Three bytes cover the box and block glyphs: U+2588 splits into 2, 16h and 08h, giving E2 96
    // 88.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) appendUtf8(out, cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string cp437(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const char32_t cp = decodeUtf8(utf8, i);
    const auto& table = unicodeToCp437();
    const auto found = table.find(cp);
    // Control characters end as "?" too: the keys are the glyphs shown, so a line feed is not
    // found.
    out += found != table.end() ? found->second : '?';
  }
  return out;
}

}  // namespace kelvoran
