/*
 * Checks that a memory context draws into the bitmap it is given and releases it when its scope
 * ends, deleting it if it was made the owner; the count of live GDI objects must return to its
 * start.
 */
#include "platform/gdi/memorydc.h"

#include <gtest/gtest.h>

namespace {

TEST(MemoryDC, DrawsIntoTheBitmapAndGivesItBackOnLeaving) {
  const int before = platform::LiveGdiObjectCount();
  HBITMAP bitmap = CreateBitmap(2, 1, 1, 32, nullptr);
  {
    MemoryDC dc(nullptr, bitmap);
    ASSERT_TRUE(dc);
    EXPECT_EQ(dc.bitmap(), bitmap);
    SetPixel(dc, 1, 0, RGB(10, 20, 30));
  }
  EXPECT_EQ(platform::BitmapToSurface(bitmap).at(1, 0), platform::MakePixel(10, 20, 30));
  // A bitmap still selected somewhere would outlive DeleteObject.
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
}

TEST(MemoryDC, DeletesTheBitmapItWasGiven) {
  const int before = platform::LiveGdiObjectCount();
  {
    // No handle is kept here, so the context alone can delete the bitmap.
    MemoryDC dc(nullptr, CreateBitmap(4, 4, 1, 1, nullptr), MemoryDC::BitmapOwner::kContext);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
  }
  EXPECT_EQ(platform::LiveGdiObjectCount(), before);
}

}  // namespace
