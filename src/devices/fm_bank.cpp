/*
 * Gathers a bank file's bytes, has readFmBankBytes parse them, and either returns the bank or ends
 * the program with a message on the screen and in the notices. The screen learns of success only
 * after both checks have passed.
 */
#include "devices/fm_bank.h"

#include <cerrno>
#include <cstring>

#include "platform/byte_file.h"
#include "common/notices.h"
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
    // A read may return less than was asked for, so only a count of zero ends the loop.
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

// The screen's message, and for standard error the file's name and why it cannot be used.
[[noreturn]] void refuse(FmBankScreen& screen, Notices& notices, const std::filesystem::path& path,
                         const char* message, const std::string& why) {
  notices.say("bank " + path.lexically_normal().string() + ": " + why);
  notices.fail("bank " + path.filename().string() + ": " + why);
  screen.showBankRefused(message);
  endProgram(ExitStatus::Failed);
}

}  // namespace

FmBank loadFmBank(FmBankScreen& screen, Notices& notices, const std::filesystem::path& path) {
  ByteReader file;
  if (!file.open(path)) fatal("cannot open " + path.string() + ": " + std::strerror(errno));

  // A file cut short after its version bytes is still accepted, and the records it lacks come out
  // as zeros.
  const FmBankContents contents = readFmBankBytes(readBankBytes(file));
  if (contents.check == FmBankCheck::WrongSignature) {
    refuse(screen, notices, path, "Invalid FMT instrument file!", "not an FM bank (no FMT signature)");
  }
  if (contents.check == FmBankCheck::WrongVersion) {
    refuse(screen, notices, path, "Not version 1.0 instrument file!", "an FM bank of another version than 1.0");
  }
  screen.showBankLoaded();
  return contents.bank;
}

std::string fmInstrumentName(const FmBank& bank, int record) {
  // at() throws for a record outside 0-128, a negative one included, since the cast makes it huge.
  const auto& name = bank.at(static_cast<std::size_t>(record)).name;
  return std::string(name.begin(), name.end());
}

}  // namespace kelvoran
