// The sources of `kelvoran-bank import`: which format a file is, and reading the files.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "bank/bank_source.h"

namespace kelvoran {

enum class SourceFormat { Wad, Op2, Ibk, Sbi, Wopl, Unknown };

// The format by the file's signature; where none matches, the one its name's extension
// promises (so that its reader names the missing signature), else Unknown.
SourceFormat sourceFormat(std::string_view bytes, const std::filesystem::path& name);

// The bank in one file's bytes; an .sbi instrument becomes program 0.
SourceBank readSourceBytes(std::string_view bytes, SourceFormat format);

// The sources named on the command line: one bank file, or .sbi instruments (files, or
// folders of them) that give programs 0, 1, 2, ... in turn, in the order named and a folder's
// files in name order. Problems throw BankError naming the file.
SourceBank readBankSources(const std::vector<std::filesystem::path>& sources);

}  // namespace kelvoran
