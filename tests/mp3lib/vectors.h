#pragma once
// The MPEG audio conformance vectors of the shared test data, kept beside the repository in
// ../shared/testdata/mpeg-audio; a clone without them skips the tests that need them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace auradec::test {

inline std::string VectorDir() { return std::string(CV_TESTDATA_DIR) + "/mpeg-audio"; }
inline bool HaveVectors() { return std::filesystem::is_directory(VectorDir()); }

}  // namespace auradec::test

// First statement of a test that reads the vectors.
#define SKIP_WITHOUT_VECTORS()                                                                     \
  do {                                                                                             \
    if (!auradec::test::HaveVectors())                                                             \
      GTEST_SKIP() << "the conformance vectors are not there: " << auradec::test::VectorDir()      \
                   << " (../shared/testdata/mpeg-audio beside the repository)";                    \
  } while (0)
