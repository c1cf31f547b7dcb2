// Output files of kelvoran-bank appear whole or not at all, made as every output of the
// programs is (platform/output_file.h).
#pragma once

#include <filesystem>
#include <string_view>

namespace kelvoran {

// Throws BankError naming the file when it cannot be written; nothing is left behind then.
void writeFileWhole(const std::filesystem::path& path, std::string_view bytes);

}  // namespace kelvoran
