/*
 * Works out which format a bank source has and reads it into one SourceBank. The table formatRows
 * drives this: sourceFormat picks a row by the file's first bytes or else by its name, and
 * readSourceBytes checks the signature again and calls the row's reader. readBankSources is the
 * way in from file paths. A single file takes that route whatever its format, while a folder or
 * several sources must be .sbi instruments and are merged by readSbiInstruments, one program per
 * file.
 */
#include "bank/bank_import.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "common/program_end.h"
#include "platform/byte_file.h"

namespace kelvoran {
namespace {

constexpr std::size_t programCount = 128;

std::string lowerExtension(const std::filesystem::path& name) {
  std::string extension = name.extension().string();
  // The cast is needed because tolower is undefined for the negative values a plain char can hold.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Each source format once: its signature (a WAD has two), what a file without it is told, the
// name endings that promise it, and its reader.
struct FormatRow {
  SourceFormat format;
  const char* name;  // as the report names it
  // An empty entry means there is no second signature; the endings below work the same way.
  std::array<std::string_view, 2> signatures;
  const char* missing;
  std::array<std::string_view, 2> endings;  // lower-case extensions, or a whole file name
  void (*read)(std::string_view bytes, SourceBank& bank);
};

// Signatures with a control byte are given with their length. Built from a bare pointer, a
// string_view would stop at the zero byte that ends the WOPL one and hold 10 bytes instead of 11.
constexpr std::array<FormatRow, 5> formatRows = {{
    {SourceFormat::Wad,
     "GENMIDI",
     {"IWAD", "PWAD"},
     "not a WAD: the signature IWAD or PWAD is missing",
     {".wad", ""},
     readWadGenmidi},
    {SourceFormat::Op2,
     "GENMIDI",
     {"#OPL_II#", ""},
     "not a GENMIDI bank: the signature \"#OPL_II#\" is missing",
     {".op2", "GENMIDI"},
     readOp2Bank},
    {SourceFormat::Ibk,
     "IBK",
     {std::string_view("IBK\x1A", 4), ""},
     "not an IBK bank: the signature \"IBK\" 1Ah is missing",
     {".ibk", ""},
     readIbkBank},
    {SourceFormat::Sbi,
     "SBI",
     {std::string_view("SBI\x1A", 4), ""},
     "not an SBI instrument: the signature \"SBI\" 1Ah is missing",
     {".sbi", ""},
     readSbiFile},
    {SourceFormat::Wopl,
     "WOPL",
     {std::string_view("WOPL3-BANK\0", 11), ""},
     "not a WOPL bank: the signature \"WOPL3-BANK\" is missing",
     {".wopl", ""},
     readWoplBank},
}};

bool hasSignature(std::string_view bytes, const FormatRow& row) {
  return std::any_of(row.signatures.begin(), row.signatures.end(), [&](std::string_view s) {
    // An empty signature would match every file, so it is skipped. A file shorter than the
    // signature yields a shorter piece, which does not match.
    return !s.empty() && bytes.substr(0, s.size()) == s;
  });
}

bool hasEnding(const std::filesystem::path& name, const FormatRow& row) {
  const std::string extension = lowerExtension(name);
  return std::any_of(row.endings.begin(), row.endings.end(), [&](std::string_view e) {
    // An extension matches in any case, but a whole file name such as GENMIDI only as written.
    return !e.empty() && (e == extension || e == name.filename().string());
  });
}

std::string readSourceFile(const std::filesystem::path& path) {
  std::error_code error;
  // With an error code the test does not throw; a path that cannot be examined counts as no
  // folder, and opening it then reports the problem.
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
  // The format readers see only bytes and cannot name the file. Callers keep readSourceFile
  // outside this wrapper, since its own messages already start with the path.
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
  // An error ends the loop without a throw and is reported after it.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->is_regular_file(error) && lowerExtension(entry->path()) == ".sbi") {
      files.push_back(entry->path());
    }
  }
  if (error) throw BankError(folder.string() + ": cannot be read: " + error.message());
  if (files.empty()) throw BankError(folder.string() + ": the folder holds no .sbi files");
  // A directory is listed in no set order, so without sorting the program numbers could differ
  // from one system to another.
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
  // The position in this list is the program number, so the limit also keeps the index below
  // within 0-127.
  if (files.size() > programCount) {
    throw BankError(std::to_string(files.size()) + " .sbi instruments, more than the 128 programs");
  }
  SourceBank bank;
  bank.format = "SBI";
  bank.instrumentCount = static_cast<int>(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string bytes = readSourceFile(files[i]);
    const SourceBank one =
        naming(files[i], [&] { return readSourceBytes(bytes, SourceFormat::Sbi); });
    // A single instrument is read as program 0 and moved to its place in the list: after two named
    // files, a folder of three gives programs 2, 3 and 4.
    bank.programs[i] = one.programs[0];
    bank.tally += one.tally;
  }
  return bank;
}

}  // namespace

SourceFormat sourceFormat(std::string_view bytes, const std::filesystem::path& name) {
  for (const FormatRow& row : formatRows) {
    if (hasSignature(bytes, row)) return row.format;
  }
  // Endings are tried only after every signature has failed, so a WOPL bank named x.op2 is still
  // read as WOPL.
  for (const FormatRow& row : formatRows) {
    if (hasEnding(name, row)) return row.format;
  }
  return SourceFormat::Unknown;
}

SourceBank readSourceBytes(std::string_view bytes, SourceFormat format) {
  const auto* const row = std::find_if(formatRows.begin(), formatRows.end(),
                                       [&](const FormatRow& r) { return r.format == format; });
  // Unknown has no row in the table, so it ends here.
  if (row == formatRows.end()) {
    throw BankError(
        "not a bank this command reads (a WAD, GENMIDI/.op2, .ibk, .sbi or .wopl file)");
  }
  // A format chosen by name alone fails here with the message that says which signature was
  // expected.
  if (!hasSignature(bytes, *row)) throw BankError(row->missing);
  SourceBank bank;
  bank.format = row->name;
  row->read(bytes, bank);
  return bank;
}

SourceBank readBankSources(const std::vector<std::filesystem::path>& sources) {
  std::error_code error;
  const bool oneFile = sources.size() == 1 && !std::filesystem::is_directory(sources[0], error);
  if (oneFile) {
    const std::string bytes = readSourceFile(sources[0]);
    return naming(sources[0],
                  [&] { return readSourceBytes(bytes, sourceFormat(bytes, sources[0])); });
  }
  // All named files are checked before any is imported. Folders are passed over because sbiFilesIn
  // takes nothing but .sbi files from them.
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
