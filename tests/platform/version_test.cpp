/*
 * Checks the version text's prefix: rfind from 0 matches only there.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/version.h"

TEST(Version, NamesTheProgram) {
  EXPECT_EQ(std::string(platform::VersionText()).rfind("cvplayer ", 0), 0u);
}
