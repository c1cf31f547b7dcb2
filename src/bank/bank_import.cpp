#include "bank/bank_import.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/program_end.h"
#include "platform/byte_file.h"

namespace kelvoran {
namespace {

constexpr std::size_t programCount = 128;

std::string lowerExtension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

std::string readSourceFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) throw BankError(path.string() + ": is a folder");
  // A WAD is a game's whole archive, of which only the bank lump is used.
  const InputLimit limit = lowerExtension(path) == ".wad" ? wadFileLimit : bankFileLimit;
  try {
    const auto bytes = readWholeFile(path, limit);
    if (!bytes) throw BankError(path.string() + ": cannot be opened");
    return *bytes;
  } catch (const FatalError& problem) {
    throw BankError(problem.what());
  }
}

// A reader's problem, as a line that names the file.
template <typename Read>
auto naming(const std::filesystem::path& path, Read read) {
  try {
    return read();
  } catch (const BankError& problem) {
    throw BankError(path.string() + ": " + problem.what());
  }
}

// The .sbi files of a folder, in name order.
std::vector<std::filesystem::path> sbiFilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file(error) && lowerExtension(entry->path()) == ".sbi") {
      files.push_back(entry->path());
    }
  }
  if (error) throw BankError(folder.string() + ": cannot be read: " + error.message());
  if (files.empty()) throw BankError(folder.string() + ": the folder holds no .sbi files");
  std::sort(files.begin(), files.end());
  return files;
}

SourceBank readSbiInstruments(const std::vector<std::filesystem::path>& sources) {
  std::vector<std::filesystem::path> files;
  for (const auto& source : sources) {
    std::error_code error;
    if (std::filesystem::is_directory(source, error)) {
      const auto inFolder = sbiFilesIn(source);
      files.insert(files.end(), inFolder.begin(), inFolder.end());
    } else {
      files.push_back(source);
    }
  }
  if (files.size() > programCount) {
    throw BankError(std::to_string(files.size()) + " .sbi instruments, more than the 128 programs");
  }
  SourceBank bank;
  bank.format = "SBI";
  bank.instrumentCount = static_cast<int>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = readSourceFile(files[i]);
    bank.programs[i] =
        soundingInstrument(naming(files[i], [&] { return readSbiInstrument(bytes); }));
  }
  return bank;
}

}  // namespace

SourceFormat sourceFormat(std::string_view bytes, const std::filesystem::path& name) {
  if (startsWith(bytes, "IWAD") || startsWith(bytes, "PWAD")) return SourceFormat::Wad;
  if (startsWith(bytes, "#OPL_II#")) return SourceFormat::Op2;
  if (startsWith(bytes, std::string_view("IBK\x1A", 4))) return SourceFormat::Ibk;
  if (startsWith(bytes, std::string_view("SBI\x1A", 4))) return SourceFormat::Sbi;
  if (startsWith(bytes, std::string_view("WOPL3-BANK\0", 11))) return SourceFormat::Wopl;
  const std::string extension = lowerExtension(name);
  if (extension == ".wad") return SourceFormat::Wad;
  if (extension == ".op2" || name.filename() == "GENMIDI") return SourceFormat::Op2;
  if (extension == ".ibk") return SourceFormat::Ibk;
  if (extension == ".sbi") return SourceFormat::Sbi;
  if (extension == ".wopl") return SourceFormat::Wopl;
  return SourceFormat::Unknown;
}

SourceBank readSourceBytes(std::string_view bytes, SourceFormat format) {
  switch (format) {
    case SourceFormat::Wad:
      return readWadGenmidi(bytes);
    case SourceFormat::Op2:
      return readOp2Bank(bytes);
    case SourceFormat::Ibk:
      return readIbkBank(bytes);
    case SourceFormat::Wopl:
      return readWoplBank(bytes);
    case SourceFormat::Sbi: {
      SourceBank bank;
      bank.format = "SBI";
      bank.instrumentCount = 1;
      bank.programs[0] = soundingInstrument(readSbiInstrument(bytes));
      return bank;
    }
    case SourceFormat::Unknown:
      break;
  }
  throw BankError("not a bank this command reads (a WAD, GENMIDI/.op2, .ibk, .sbi or .wopl file)");
}

SourceBank readBankSources(const std::vector<std::filesystem::path>& sources) {
  std::error_code error;
  const bool oneFile = sources.size() == 1 && !std::filesystem::is_directory(sources[0], error);
  if (oneFile) {
    const std::string bytes = readSourceFile(sources[0]);
    return naming(sources[0],
                  [&] { return readSourceBytes(bytes, sourceFormat(bytes, sources[0])); });
  }
  for (const auto& source : sources) {
    if (std::filesystem::is_directory(source, error)) continue;
    const std::string bytes = readSourceFile(source);
    if (sourceFormat(bytes, source) != SourceFormat::Sbi) {
      throw BankError(source.string() + ": only .sbi instruments can be imported together");
    }
  }
  return readSbiInstruments(sources);
}

}  // namespace kelvoran
