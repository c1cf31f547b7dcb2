#include "devices/fm_bank.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/byte_file.h"
#include "platform/console.h"
#include "shell/data_files.h"
#include "shell/player.h"
#include "shell/program_end.h"

namespace kelvoran {
namespace {

constexpr std::string_view signature = "FMTInstruments";
constexpr std::uint8_t versionMajor = 1;
constexpr std::uint8_t versionMinor = 0;
constexpr std::size_t reservedBytes = 20;
constexpr int lastRecord = 128;

// Reads count bytes into out; bytes past the end of the file read as zeros.
void readPadded(ByteReader& file, std::uint8_t* out, std::size_t count) {
  const std::size_t got = file.read(out, count);
  std::memset(out + got, 0, count - got);
}

[[noreturn]] void refuse(Player& player, const char* message) {
  consoleWriteLine(player.console, message);
  consoleSetColors(player.console, Colour::LightGrey, Colour::Black);
  endProgram(ExitStatus::Failed);
}

}  // namespace

void loadFmBank(Player& player) {
  const auto path = findDataFile(player, fmBankFileName);
  if (!path) {
    std::string searched;
    for (const auto& directory : dataDirectories(player)) searched += " " + directory.string();
    fatal(std::string("cannot find ") + fmBankFileName + " (looked in" + searched + ")");
  }
  ByteReader file;
  if (!file.open(*path)) fatal("cannot open " + path->string() + ": " + std::strerror(errno));

  std::uint8_t header[signature.size()];
  readPadded(file, header, sizeof header);
  if (std::string_view(reinterpret_cast<const char*>(header), sizeof header) != signature) {
    refuse(player, "Invalid FMT instrument file!");
  }
  std::uint8_t version[2];
  readPadded(file, version, sizeof version);
  if (version[0] != versionMajor || version[1] != versionMinor) {
    refuse(player, "Not version 1.0 instrument file!");
  }
  std::uint8_t skipped[reservedBytes];
  readPadded(file, skipped, sizeof skipped);
  std::uint8_t countByte = 0;
  readPadded(file, &countByte, 1);
  const int n = countByte + 1;

  consoleClear(player.console);
  // The bank holds 128 instruments; the names and register sets of any further ones are
  // read past so that the register sets of the first 128 are still found.
  FmBank& bank = player.fmBank;
  FmInstrument ignored;
  for (int record = 1; record <= n; ++record) {
    auto& name = record <= lastRecord ? bank[static_cast<std::size_t>(record)].name : ignored.name;
    readPadded(file, name.data(), name.size());
  }
  for (int record = 1; record <= n; ++record) {
    auto& registers = record <= lastRecord ? bank[static_cast<std::size_t>(record)].registers
                                           : ignored.registers;
    readPadded(file, registers.data(), registers.size());
  }
}

std::string fmInstrumentName(const Player& player, int record) {
  const auto& name = player.fmBank.at(static_cast<std::size_t>(record)).name;
  return std::string(name.begin(), name.end());
}

}  // namespace kelvoran
