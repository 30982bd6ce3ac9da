// Still GIF pictures through giflib: the first image of the file on its logical screen, which is
// filled with the background colour first. The frames after the first belong to the animation
// player and are not read.

#include <gif_lib.h>

#include <cstring>
#include <vector>

#include "media/rasterreader.h"

namespace {

struct MemoryFILE {
  std::span<const uint8_t> data;
  size_t at = 0;
};

int ReadProc(GifFileType* gif, GifByteType* buffer, int size) {
  auto* m = static_cast<MemoryFILE*>(gif->UserData);
  if (size <= 0 || m->at >= m->data.size()) return 0;
  const size_t n = std::min<size_t>(size_t(size), m->data.size() - m->at);
  std::memcpy(buffer, m->data.data() + m->at, n);
  m->at += n;
  return int(n);
}

// Row order of an interlaced image: four passes.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

class GifREADER final : public RasterREADER {
 public:
  ~GifREADER() override { Close(); }

  int32_t Open(std::span<const uint8_t> file) override {
    Close();
    if (file.size() < 6 || (std::memcmp(file.data(), "GIF87a", 6) && std::memcmp(file.data(), "GIF89a", 6)))
      return kReaderNotMine;
    memory_ = {file, 0};
    int error = 0;
    gif_ = DGifOpen(&memory_, ReadProc, &error);
    if (!gif_) return kReaderDamaged;
    if (int32_t e = SetGeometry(gif_->SWidth, gif_->SHeight, BandFormat::Colours256); e) return e;
    // Find the first image; its own colour table, else the file's, gives the palette.
    for (;;) {
      GifRecordType type;
      if (DGifGetRecordType(gif_, &type) == GIF_ERROR) return kReaderDamaged;
      if (type == TERMINATE_RECORD_TYPE) return kReaderDamaged;
      if (type == IMAGE_DESC_RECORD_TYPE) break;
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return kReaderDamaged;
        while (block)
          if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return kReaderDamaged;
      }
    }
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return kReaderDamaged;
    const ColorMapObject* map = gif_->Image.ColorMap ? gif_->Image.ColorMap : gif_->SColorMap;
    if (!map) return kReaderDamaged;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
      palette[i * 4] = map->Colors[i].Blue;
      palette[i * 4 + 1] = map->Colors[i].Green;
      palette[i * 4 + 2] = map->Colors[i].Red;
    }
    return kReaderOk;
  }

  // The image may be interlaced and need not cover the screen, so the screen is decoded whole
  // (the geometry check bounds it).
  int32_t BeginDecode() override {
    next_ = 0;
    if (!gif_) return result = kReaderDamaged;
    screen_.assign(size_t(width) * size_t(height), uint8_t(gif_->SBackGroundColor));
    const GifImageDesc& d = gif_->Image;
    if (d.Width <= 0 || d.Height <= 0 || d.Width > kMaxPictureSide) return kReaderOk;
    std::vector<GifPixelType> line(size_t(d.Width));
    auto readRow = [&](int row) {
      if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR) return false;
      const int y = d.Top + row;
      if (y < 0 || y >= height) return true;
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x;
        if (sx >= 0 && sx < width) screen_[size_t(y) * width + size_t(sx)] = line[size_t(x)];
      }
      return true;
    };
    // A picture cut short keeps the rows that were decoded.
    if (d.Interlace) {
      for (int pass = 0; pass < 4; ++pass)
        for (int row = kPassStart[pass]; row < d.Height; row += kPassStep[pass])
          if (!readRow(row)) return kReaderOk;
    } else {
      for (int row = 0; row < d.Height; ++row)
        if (!readRow(row)) return kReaderOk;
    }
    return kReaderOk;
  }

  int32_t NextBand(BandRECT* band) override {
    const int32_t rows = RowsPerBand(height - next_);
    if (rows <= 0 || screen_.empty()) return 0;
    std::memcpy(bandBuffer, screen_.data() + size_t(next_) * width, size_t(rows) * width);
    *band = {0, next_, width - 1, next_ + rows - 1};
    next_ += rows;
    return rows;
  }

  void End() override {
    screen_.clear();
    screen_.shrink_to_fit();
  }

 private:
  void Close() {
    if (gif_) DGifCloseFile(gif_, nullptr);
    gif_ = nullptr;
  }

  MemoryFILE memory_;
  GifFileType* gif_ = nullptr;
  std::vector<uint8_t> screen_;
  int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<RasterREADER> MakeGifReader() { return std::make_unique<GifREADER>(); }
