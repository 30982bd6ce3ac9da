#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <utility>

#include "platform/surface.h"

TEST(Surface, PngRoundTripKeepsEveryPixel) {
  platform::Surface s(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) s.set(x, y, platform::MakePixel(uint8_t(x * 30), uint8_t(y * 50), uint8_t(x ^ y)));
  auto path = std::filesystem::temp_directory_path() / "cv_surface_test.png";
  ASSERT_TRUE(platform::SavePng(s, path.string()));
  platform::Surface back;
  ASSERT_TRUE(platform::LoadPng(path.string(), &back));
  ASSERT_EQ(back.width(), 7);
  ASSERT_EQ(back.height(), 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(back.at(x, y), s.at(x, y)) << x << "," << y;
  std::filesystem::remove(path);
}

// A size the surface cannot hold is refused loudly, never turned into some other size; a side
// beyond 32768 pixels (the mask of a long thin shape) is still a size it holds.
TEST(Surface, RefusesAbsurdSizes) {
  EXPECT_THROW(platform::Surface(1 << 20, 1 << 20), std::length_error);
  platform::Surface s(3, 2, 7);
  for (auto [w, h] : {std::pair{(1 << 20) + 1, 1}, {1, (1 << 20) + 1}, {1 << 20, 1 << 9}, {1 << 30, 1 << 30}}) {
    EXPECT_THROW(s.Resize(w, h), std::length_error) << w << " x " << h;
    EXPECT_EQ(s.width(), 3);
    EXPECT_EQ(s.height(), 2);
    EXPECT_EQ(s.at(2, 1), 7u);
  }
  s.Resize(40000, 2);
  EXPECT_EQ(s.width(), 40000);
  EXPECT_EQ(s.height(), 2);
  s.Resize(0, 5);
  EXPECT_TRUE(s.empty());
}
