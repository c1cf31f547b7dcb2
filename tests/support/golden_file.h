// Byte-exact golden files (tests/*_data/expected/): a result is compared with its file, which
// changes only on purpose. After a deliberate change of what is compared, regenerate it with
//   KELVORAN_REGENERATE_GOLDEN=1 build/tests/kelvoran_tests --gtest_filter='...'
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_bytes.h"

namespace kelvoran::test {

// Expects the bytes to be exactly those of the golden file, naming it when they differ.
inline void expectGoldenBytes(const std::string& bytes, const std::filesystem::path& golden) {
  if (std::getenv("KELVORAN_REGENERATE_GOLDEN") != nullptr) {
    std::filesystem::create_directories(golden.parent_path());
    std::ofstream(golden, std::ios::binary) << bytes;
  }
  const std::string expected = readFile(golden);
  ASSERT_FALSE(expected.empty()) << golden;
  EXPECT_TRUE(bytes == expected) << golden.filename() << " differs from " << golden;
}

}  // namespace kelvoran::test
