// Output files of kelvoran-bank appear whole or not at all: they are written to a temporary
// file beside the target and renamed onto it once complete.
#pragma once

#include <filesystem>
#include <string_view>

namespace kelvoran {

// Throws BankError naming the file when it cannot be written; nothing is left behind then.
void writeFileWhole(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kelvoran
