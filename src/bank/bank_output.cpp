/*
 * Writes the bytes to the render file an OutputFile hands out, then commits it, turning a
 * FatalError or a failed commit into a BankError.
 */
#include "bank/bank_output.h"

#include <string>

#include "bank/bank_source.h"
#include "common/program_end.h"
#include "platform/byte_file.h"
#include "platform/output_file.h"

namespace kelvoran {

void writeFileWhole(const std::filesystem::path& path, std::string_view bytes) {
  try {
    OutputFile output(path);
    ByteWriter out;
    out.open(output.renderFile(), ByteWriter::Mode::Create, path.string());
    out.write(bytes.data(), bytes.size());
    out.close();
    // The writer is closed first, so the commit finds all the bytes.
    const std::string failure = output.commit(OutputFile::Completion::Whole);
    if (!failure.empty()) throw BankError(failure);
  } catch (const FatalError& failure) {
    throw BankError(failure.what());
  }
}

}  // namespace kelvoran
