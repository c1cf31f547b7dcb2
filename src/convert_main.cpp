// kelvoran-convert: merges a MIDI file of format 0, 1 or 2 into the format-0 file the player
// reads. Usage: kelvoran-convert IN.mid OUT.mid
#include <cstdio>
#include <string>

#include "convert/track_merge.h"
#include "platform/byte_file.h"
#include "common/program_end.h"

int main(int argc, char** argv) {
  using namespace kelvoran;
  static constexpr const char* usage =
      "usage: kelvoran-convert IN.mid OUT.mid\n"
      "Merges a MIDI file of format 0, 1 or 2 into one format-0 track.\n";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (argc != 3) {
    std::fputs(usage, stderr);
    return 2;
  }
  try {
    const auto content = readWholeFile(argv[1]);
    if (!content) {
      std::fprintf(stderr, "kelvoran-convert: cannot open %s\n", argv[1]);
      return 1;
    }
    const std::vector<std::uint8_t> merged =
        mergeToFormat0(std::vector<std::uint8_t>(content->begin(), content->end()));
    ByteWriter out;
    out.open(argv[2], ByteWriter::Mode::Create);
    out.write(merged.data(), merged.size());
    out.close();
  } catch (const MidiFormatError& problem) {
    std::fprintf(stderr, "kelvoran-convert: %s: %s\n", argv[1], problem.what());
    return 1;
  } catch (const FatalError& problem) {
    std::fprintf(stderr, "kelvoran-convert: %s\n", problem.what());
    return 1;
  }
  return 0;
}
