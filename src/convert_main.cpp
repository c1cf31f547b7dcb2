// kelvoran-convert: merges a MIDI file of format 0, 1 or 2 into the format-0 file the player
// reads. Usage: kelvoran-convert IN.mid OUT.mid
#include <cstdio>
#include <new>
#include <string>

#include "midi/track_merge.h"
#include "platform/byte_file.h"
#include "platform/output_file.h"
#include "platform/standard_streams.h"
#include "common/program_end.h"

namespace {

using namespace kelvoran;

// Merges IN into OUT, which appears whole or not at all.
void convert(const char* in, const char* out) {
  std::optional<std::string> content = readWholeFile(in, midiFileLimit);
  if (!content) fatal(std::string("cannot open ") + in);
  OutputFile output(out);
  const std::string merged = mergeToFormat0(*content);
  content.reset();  // the merged file alone from here on
  ByteWriter writer;
  writer.open(output.renderFile(), ByteWriter::Mode::Create, output.shownPlace(OutputFile::Completion::Whole));
  writer.write(merged);
  writer.close();
  const std::string failure = output.commit(OutputFile::Completion::Whole);
  if (!failure.empty()) fatal(failure);
}

}  // namespace

int main(int argc, char** argv) {
  if (!openClosedStandardStreams()) return 1;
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
    convert(argv[1], argv[2]);
  } catch (const MidiFormatError& problem) {
    std::fprintf(stderr, "kelvoran-convert: %s: %s\n", argv[1], problem.what());
    return 1;
  } catch (const FatalError& problem) {
    std::fprintf(stderr, "kelvoran-convert: %s\n", problem.what());
    return 1;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "kelvoran-convert: out of memory\n");
    return 1;
  }
  return 0;
}
