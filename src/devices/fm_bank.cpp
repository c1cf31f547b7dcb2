#include "devices/fm_bank.h"

#include <cerrno>
#include <cstring>

#include "platform/byte_file.h"
#include "platform/console.h"
#include "shell/player.h"
#include "common/program_end.h"

namespace kelvoran {
namespace {

// The file's bytes, up to the most a bank can use.
std::string readBankBytes(ByteReader& file) {
  std::string bytes(mostFmBankBytes(), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data()) + got;
    const std::size_t n = file.read(out, bytes.size() - got);
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

[[noreturn]] void refuse(Player& player, const char* message) {
  consoleWriteLine(player.console, message);
  consoleSetColors(player.console, Colour::LightGrey, Colour::Black);
  endProgram(ExitStatus::Failed);
}

}  // namespace

void loadFmBank(Player& player, const std::filesystem::path& path) {
  ByteReader file;
  if (!file.open(path)) fatal("cannot open " + path.string() + ": " + std::strerror(errno));

  const FmBankContents contents = readFmBankBytes(readBankBytes(file));
  if (contents.check == FmBankCheck::WrongSignature) refuse(player, "Invalid FMT instrument file!");
  if (contents.check == FmBankCheck::WrongVersion) {
    refuse(player, "Not version 1.0 instrument file!");
  }
  consoleClear(player.console);
  player.fmBank = contents.bank;
}

std::string fmInstrumentName(const Player& player, int record) {
  const auto& name = player.fmBank.at(static_cast<std::size_t>(record)).name;
  return std::string(name.begin(), name.end());
}

}  // namespace kelvoran
