// The pronouncing dictionary: small text files under DICT, one per first two letters of a word
// (one per letter for words of one letter), each line "WORD  PH1 PH2 ..." ending in CR LF.
#pragma once

#include <optional>
#include <string>

namespace kelvoran {

struct SpeechSource;

// The phoneme list spoken for a word of upper-case letters, or nothing when the word is not in
// the dictionary. A word without a line of its own borrows as many leading codes of the first
// longer word that begins with it as it has letters.
std::optional<std::string> lookUpPhonemes(const SpeechSource& source, const std::string& word);

}  // namespace kelvoran
