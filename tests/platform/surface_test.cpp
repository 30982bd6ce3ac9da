#include <gtest/gtest.h>

#include <filesystem>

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

TEST(Surface, RefusesAbsurdSizes) {
  platform::Surface s(1 << 20, 1 << 20);
  EXPECT_TRUE(s.empty());
}
