// kelvoran-bank: FM banks of other programs made into bank files for kelvoran, and bank files
// shown and written as text.
//   kelvoran-bank import SRC... -o OUT.FMI
//   kelvoran-bank show FILE.FMI
//   kelvoran-bank export FILE.FMI -o bank.txt
//   kelvoran-bank compile bank.txt -o OUT.FMI
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bank/bank_compile.h"
#include "bank/bank_import.h"
#include "bank/bank_mapping.h"
#include "bank/bank_text.h"
#include "bank/bank_output.h"
#include "platform/byte_file.h"
#include "platform/standard_streams.h"
#include "common/program_end.h"

namespace {

using namespace kelvoran;

constexpr const char* usage =
    "usage: kelvoran-bank import SRC... -o OUT.FMI   a bank from a WAD's GENMIDI, a GENMIDI/.op2,\n"
    "                                                .ibk or .wopl bank, or .sbi instruments\n"
    "       kelvoran-bank show FILE.FMI              every record of a bank file\n"
    "       kelvoran-bank export FILE.FMI -o BANK.txt  the bank as text, to edit\n"
    "       kelvoran-bank compile BANK.txt -o OUT.FMI  a bank file from that text\n";

// A command in this form has passed parseCommand: at least one input, exactly one unless the verb
// is import, and an output for every verb but show. The run functions index inputs[0] and
// dereference output on the strength of that.
struct Command {
  std::string verb;
  std::vector<std::filesystem::path> inputs;
  std::optional<std::filesystem::path> output;
};

// The words after the program's name; nothing when they do not make a command.
std::optional<Command> parseCommand(const std::vector<std::string>& words) {
  if (words.empty()) return std::nullopt;
  Command command{words[0], {}, {}};
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "-o") {
      if (i + 1 >= words.size() || command.output) return std::nullopt;
      // The increment steps over the file name, so inputs may stand on both sides: "import a.sbi
      // -o out.fmi b.sbi" gives the inputs a.sbi and b.sbi.
      command.output = words[++i];
    } else {
      command.inputs.emplace_back(words[i]);
    }
  }
  const bool wantsOutput =
      command.verb == "import" || command.verb == "export" || command.verb == "compile";
  if (!wantsOutput && command.verb != "show") return std::nullopt;
  // The comparison refuses both mismatches: export without -o, and show with one.
  if (command.inputs.empty() || wantsOutput != command.output.has_value()) return std::nullopt;
  if (command.verb != "import" && command.inputs.size() != 1) return std::nullopt;
  return command;
}

// The bytes of a file the command reads, bank or text.
std::string readInputFile(const std::filesystem::path& path) {
  std::error_code error;
  // With an error code given, the check does not throw: a path that cannot be examined counts as
  // no folder and goes on to the read below.
  if (std::filesystem::is_directory(path, error)) throw BankError(path.string() + ": is a folder");
  auto bytes = readWholeFile(path, bankFileLimit);
  if (!bytes) throw BankError(path.string() + ": cannot be opened");
  return std::move(*bytes);
}

// The parser sees only bytes, so the path is put before its message here. Reading stays outside
// the try because readInputFile's own messages already carry the path.
FmBankContents readBankFile(const std::filesystem::path& path) {
  const std::string bytes = readInputFile(path);
  try {
    return readWholeBank(bytes);
  } catch (const BankError& problem) {
    throw BankError(path.string() + ": " + problem.what());
  }
}

// All conversion and the check for an empty result come before the write, so a failed import
// leaves an existing output file as it was. The summary is printed only once the new file is in
// place.
int runImport(const Command& command) {
  const SourceBank source = readBankSources(command.inputs);
  const ImportedBank imported = importBank(source);
  if (imported.count == 0) {
    throw BankError(command.inputs[0].string() + ": holds no instrument that sounds");
  }
  writeFileWhole(*command.output, fmBankFileBytes(imported.bank, imported.count));
  // The records of the count field, as show gives them, and those with a sound among them.
  std::printf("%s: %d %s, %d with a sound, from %d %s instruments\n", command.output->c_str(),
              imported.count, imported.count == 1 ? "record" : "records",
              soundingRecords(imported.bank, imported.count), source.instrumentCount,
              source.format.c_str());
  for (const std::string& line : importReport(imported)) std::printf("%s\n", line.c_str());
  return 0;
}

int runShow(const Command& command) {
  const FmBankContents contents = readBankFile(command.inputs[0]);
  std::printf("%s: %s", command.inputs[0].c_str(), showBank(contents).c_str());
  return 0;
}

// Warnings do not fail the export: the text is written first, then they go to standard error and
// the status is still 0.
int runExport(const Command& command) {
  const FmBankContents contents = readBankFile(command.inputs[0]);
  std::vector<std::string> warnings;
  const std::string text = exportBank(contents, command.inputs[0].filename().string(), warnings);
  writeFileWhole(*command.output, text);
  for (const std::string& w : warnings) {
    std::fprintf(stderr, "kelvoran-bank: warning: %s\n", w.c_str());
  }
  return 0;
}

// A mistake in the text is said as FILE:LINE: what, as a compiler says it.
int runCompile(const Command& command) {
  const std::filesystem::path& source = command.inputs[0];
  const std::string text = readInputFile(source);
  std::string bytes;
  try {
    bytes = compileBankText(text);
  } catch (const BankTextError& mistake) {
    // A mistake without a line number, given as 0 or less, names the file alone: "bank.txt: ..."
    // instead of "bank.txt:12: ...".
    const std::string where = mistake.line() > 0 ? ":" + std::to_string(mistake.line()) : "";
    throw BankError(source.string() + where + ": " + mistake.what());
  }
  writeFileWhole(*command.output, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // This has to come before any file is opened: a new file takes the lowest free descriptor, so
  // with standard error closed an output file could become descriptor 2 and receive the messages.
  if (!openClosedStandardStreams()) return 1;
  const std::vector<std::string> words(argv + 1, argv + argc);
  // Help counts only as the sole word and goes to standard output with status 0. With further
  // words it is parsed as a verb, which fails and gives the usage on standard error with status 2.
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  const auto command = parseCommand(words);
  if (!command) {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    if (command->verb == "import") return runImport(*command);
    if (command->verb == "show") return runShow(*command);
    if (command->verb == "compile") return runCompile(*command);
    // Only export is left here, since parseCommand lets no other verb through.
    return runExport(*command);
  } catch (const BankError& problem) {
    std::fprintf(stderr, "kelvoran-bank: %s\n", problem.what());
  } catch (const FatalError& problem) {
    std::fprintf(stderr, "kelvoran-bank: %s\n", problem.what());
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so its handler must stand before the general one to be
    // reached.
    std::fprintf(stderr, "kelvoran-bank: out of memory\n");
  } catch (const std::exception& problem) {
    std::fprintf(stderr, "kelvoran-bank: %s\n", problem.what());
  }
  return 1;
}
