// Standard input as the song of a run (`kelvoran -`): read whole once, however many runs of the
// process ask for it (a list played again and again).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/byte_file.h"

namespace kelvoran {

// The word that names standard input on the command line, and how messages name it.
inline constexpr std::string_view standardInputWord = "-";
inline constexpr const char* standardInputName = "(stdin)";

struct StandardInput {
  virtual ~StandardInput() = default;
  // Every byte up to the end of the input. More than `limit` bytes is a run-time failure,
  // "(stdin) is larger than 1 GiB", at every call. An input that does not begin with
  // `signature` is kept only as far as its first bytes and counted to its end: whoever reads
  // it refuses it at those bytes, and an endless one must not fill the memory first.
  virtual std::string readAll(InputLimit limit, std::string_view signature) = 0;
};

// The process's standard input, descriptor `fd`. A terminal is refused: it would wait for a
// song to be typed and would take the keys meant for playing.
std::unique_ptr<StandardInput> makeProcessStandardInput(int fd);

}  // namespace kelvoran
