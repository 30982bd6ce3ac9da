// Parts of a title the player does not carry out yet are named on the console, once each.

#include <gtest/gtest.h>

#include "player/playframe.h"

TEST(PlayerNotSupported, SaysSoOnceForEachPart) {
  testing::internal::CaptureStderr();
  NoteNotSupportedYet("the test's first part");
  NoteNotSupportedYet("the test's second part");
  NoteNotSupportedYet("the test's first part");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "cvplayer: the test's first part is not supported yet\n"
            "cvplayer: the test's second part is not supported yet\n");
}
