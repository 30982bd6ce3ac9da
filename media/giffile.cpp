/*
 * Turns a GIF file into a sequence of pictures in one 8-bit frame bitmap, with an optional mask
 * kept in step. GifREADER supplies buffered bytes, GifDECODER unpacks one image's LZW codes
 * straight into the bitmap rows, and GifFILE walks the blocks, colour tables and disposal between
 * images. Open reads up to the first block and remembers its position but draws nothing. Rewind
 * returns there, clears the frame and decodes the first image, and each DecodeNext then goes on to
 * the next image or the end of the data. Each picture builds on the pixels left by the one before,
 * so images can't be skipped or taken out of order.
 */
#include "media/giffile.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "media/animframe.h"
#include "platform/files.h"
#include "platform/gdi/palette.h"
#include "platform/win/win.h"

namespace {

// Low byte first at any alignment: the bytes 0x40, 0x01 give 64 + 256 = 320.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint8_t kImageSeparator = ',';
constexpr uint8_t kExtensionIntroducer = '!';
constexpr uint8_t kPlainTextLabel = 0x01;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kColourTableFlag = 0x80;
constexpr uint8_t kInterlaceFlag = 0x40;
constexpr uint8_t kTransparencyFlag = 0x01;

// Interlaced images come in four passes: first line and line step of each.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

constexpr RECT kEmptyRect{0, 0, 0, 0};

}  // namespace

// ---- Reading ---------------------------------------------------------------------------------

GifREADER::~GifREADER() {
  if (file_) std::fclose(file_);
}

bool GifREADER::Open(const char* path) {
  file_ = platform::OpenForRead(path);
  return file_ != nullptr;
}

// Replaces the whole buffer, so it may run only when all held bytes are used up. failed_ tells a
// read error from a plain end of data and is not cleared again, even by Seek.
bool GifREADER::Fill() {
  if (!file_) return false;
  held_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  pos_ = 0;
  filePos_ += long(held_);
  if (held_ == 0 && std::ferror(file_)) failed_ = true;
  return held_ > 0;
}

// A request may span several buffer loads. On false, the bytes that were there are already in out
// and consumed.
bool GifREADER::Read(uint8_t* out, size_t n) {
  while (n) {
    if (pos_ == held_ && !Fill()) return false;
    const size_t take = std::min(n, held_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, take);
    pos_ += take;
    out += take;
    n -= take;
  }
  return true;
}

// Each sub-block is a length byte and that many data bytes; a length of 0 closes the chain and is
// consumed too.
bool GifREADER::SkipSubBlocks() {
  for (;;) {
    const int length = Byte();
    if (length < 0) return false;
    if (length == 0) return true;
    for (int i = 0; i < length; ++i)
      if (Byte() < 0) return false;
  }
}

bool GifREADER::Seek(long position) {
  if (!file_ || std::fseek(file_, position, SEEK_SET) != 0) return false;
  // The held bytes belong to the old position; emptying the buffer makes the next read fill it
  // from the new one and keeps Tell right.
  held_ = pos_ = 0;
  filePos_ = position;
  return true;
}

// ---- LZW -------------------------------------------------------------------------------------

int GifDECODER::Start() {
  const int m = reader_->Byte();
  if (m < 0) return kGifEnded;
  if (m > kLzwMaxMinimumCodeSize) return kGifBadCode;
  minimumCodeSize_ = m;
  // The codes below clearCode_ stand for single pixels. A minimum size of 2 gives clear code 4,
  // end code 5, first free entry 6 and codes of 3 bits.
  clearCode_ = 1 << m;
  endCode_ = clearCode_ + 1;
  previousCode_ = -1;
  blockLeft_ = 0;
  bits_ = 0;
  bitCount_ = 0;
  dataEnded_ = false;
  if (!prefix_) {
    prefix_ = std::make_unique<uint16_t[]>(kLzwTableSize);
    suffix_ = std::make_unique<uint8_t[]>(kLzwTableSize);
    // A string is at most one byte longer than the longest table chain.
    stack_ = std::make_unique<uint8_t[]>(kLzwTableSize + 1);
  }
  column_ = 0;
  line_ = 0;
  pass_ = 0;
  // An image without area sets no row and drops its pixels, but its codes are still read so that
  // the reader ends up behind it.
  imageFull_ = image_.width == 0 || image_.height == 0;
  if (!imageFull_) SetRow();
  ResetTable();
  return kGifOk;
}

// Entries from nextCode_ up keep old contents, which does no harm: Decode takes no code above
// nextCode_ and builds that one itself.
void GifDECODER::ResetTable() {
  for (int i = 0; i < clearCode_; ++i) {
    prefix_[i] = 0;
    suffix_[i] = uint8_t(i);
  }
  codeSize_ = minimumCodeSize_ + 1;
  codeLimit_ = 1 << codeSize_;
  nextCode_ = clearCode_ + 2;
}

// Codes are packed from the lowest bit up and may cross bytes and sub-blocks. With 3-bit codes,
// 0x44 gives 4 and then 0, and its last two bits (01) join the next byte 0x01 to give 5. At most
// 11 + 8 = 19 bits are held.
int GifDECODER::ReadCode() {
  while (bitCount_ < codeSize_) {
    if (blockLeft_ == 0) {
      const int length = reader_->Byte();
      if (length < 0) return -2;
      // The terminator is consumed here, so Decode must not skip sub-blocks after a -1.
      if (length == 0) return -1;
      blockLeft_ = length;
    }
    const int b = reader_->Byte();
    if (b < 0) return -2;
    --blockLeft_;
    bits_ |= uint32_t(b) << bitCount_;
    bitCount_ += 8;
  }
  const int code = int(bits_ & ((1u << codeSize_) - 1));
  bits_ >>= codeSize_;
  bitCount_ -= codeSize_;
  return code;
}

void GifDECODER::SetRow() {
  const int y = image_.top + line_;
  rowVisible_ = y < target_.screenHeight && image_.left < target_.screenWidth;
  visibleWidth_ = rowVisible_ ? std::min<int>(image_.width, target_.screenWidth - image_.left) : 0;
  const size_t at = rowVisible_ ? size_t(target_.screenHeight - 1 - y) * target_.rowBytes + image_.left : 0;
  row_ = target_.pixels + at;
  maskRow_ = target_.mask ? target_.mask + at : nullptr;
}

void GifDECODER::NextLine() {
  column_ = 0;
  if (!(image_.flags & kInterlaceFlag)) {
    if (++line_ >= image_.height) imageFull_ = true;
  } else {
    line_ += kPassStep[pass_];
    // A pass whose first line lies past a short image's last line is left out.
    while (line_ >= image_.height) {
      if (++pass_ >= 4) {
        imageFull_ = true;
        break;
      }
      line_ = kPassStart[pass_];
    }
  }
  if (!imageFull_) SetRow();
}

// Writes the string (held backwards on the stack) along the image's lines; pixels of an image
// reaching past the logical screen are dropped, and so are pixels past the image's end.
int GifDECODER::EmitStack(int count) {
  int i = count - 1;
  while (i >= 0 && !imageFull_) {
    // run is what fits on this line and visible the part of it on the screen. The column moves on
    // by the full run, so clipped pixels still take up their place. Past the right edge the
    // difference is negative and becomes 0.
    const int run = std::min(i + 1, image_.width - column_);
    const int visible = std::max(0, std::min(run, visibleWidth_ - column_));
    uint8_t* out = row_ + column_;
    if (transparentIndex_ < 0 && !maskRow_) {
      for (int k = 0; k < visible; ++k) out[k] = stack_[i - k];
    } else {
      uint8_t* mask = maskRow_ ? maskRow_ + column_ : nullptr;
      for (int k = 0; k < visible; ++k) {
        const uint8_t pixel = stack_[i - k];
        // A transparent pixel leaves the frame as it was. The mask is then taken from what the
        // frame shows, not from the decoded pixel, so it also comes out right under transparent
        // ones.
        if (pixel != transparentIndex_) out[k] = pixel;
        if (mask) mask[k] = out[k] == keyIndex_ ? 1 : 0;
      }
    }
    i -= run;
    column_ += run;
    if (column_ >= image_.width) NextLine();
  }
  return kGifOk;
}

int GifDECODER::Decode(const GifImageDESCRIPTOR& image, int transparency, int keyIndex) {
  image_ = image;
  // The added 256 tells index 0 from no transparency: 261 means index 5, while values below 256
  // mean none.
  transparentIndex_ = transparency >= 256 ? transparency - 256 : -1;
  keyIndex_ = keyIndex;
  if (const int started = Start(); started != kGifOk) return started;
  for (;;) {
    const int code = ReadCode();
    if (code == -1) return kGifOk;  // a zero-length sub-block ends the image
    if (code == -2) return kGifEnded;
    if (code == endCode_) {
      // The rest of the image's sub-blocks up to the terminator.
      for (; blockLeft_ > 0; --blockLeft_)
        if (reader_->Byte() < 0) return kGifNoTerminator;
      // The next block starts after the terminator, so the remaining sub-blocks have to be passed
      // over for the following image to be found.
      return reader_->SkipSubBlocks() ? kGifOk : kGifNoTerminator;
    }
    if (code == clearCode_) {
      ResetTable();
      previousCode_ = -1;
      continue;
    }
    // A code not yet in the table may only be the one about to be made, and that needs a
    // previous string (a first code after a clear has none).
    if (code > nextCode_ || (code == nextCode_ && previousCode_ < 0)) return kGifBadCode;
    int count = 0;
    int c = code;
    // The code being made stands for the previous string plus that string's first byte, which goes
    // on the stack first because the stack is backwards. With a minimum size of 2, the codes 4, 1,
    // 6 give pixel 1 and then 1, 1.
    if (code == nextCode_) {
      stack_[count++] = firstByte_;
      c = previousCode_;
    }
    // A prefix is always a smaller code than its entry, so the walk comes down to a single pixel
    // and can't loop.
    while (c >= clearCode_) {
      stack_[count++] = suffix_[c];
      c = prefix_[c];
    }
    stack_[count++] = uint8_t(c);
    firstByte_ = uint8_t(c);
    // A full table stays as it is until the next clear code; entry 4096 does not exist.
    if (previousCode_ >= 0 && nextCode_ < kLzwTableSize) {
      prefix_[nextCode_] = uint16_t(previousCode_);
      suffix_[nextCode_] = firstByte_;
      // Codes grow by a bit as soon as the next entry would not fit: once entry 7 is made,
      // nextCode_ is 8 and 4-bit codes follow. At 12 bits the size stays.
      if (++nextCode_ == codeLimit_ && codeSize_ < kLzwMaxBits) {
        ++codeSize_;
        codeLimit_ <<= 1;
      }
    }
    EmitStack(count);
    previousCode_ = code;
  }
}

// ---- The file --------------------------------------------------------------------------------

GifFILE::~GifFILE() {
  if (palette_) DeleteObject(palette_);
}

// The file has red first, RGBQUAD blue first. Entries from count up keep their colours. Without a
// table, 2, 16 and 256 colours get defaults and other counts change nothing.
void GifFILE::SetColorTable(const uint8_t* rgb, int count) {
  RGBQUAD* table = Colours();
  if (rgb) {
    for (int i = 0; i < count && i < 256; ++i) table[i] = RGBQUAD{rgb[3 * i + 2], rgb[3 * i + 1], rgb[3 * i], 0};
    return;
  }
  if (count == 2) {
    table[0] = RGBQUAD{0, 0, 0, 0};
    table[1] = RGBQUAD{255, 255, 255, 0};
  } else if (count == 16) {
    static constexpr uint8_t kDefault16[16][3] = {
        {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
        {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255}, {0, 255, 0}, {0, 255, 255},
        {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) table[i] = RGBQUAD{kDefault16[i][2], kDefault16[i][1], kDefault16[i][0], 0};
  } else if (count == 256) {
    for (int i = 0; i < 256; ++i) table[i] = RGBQUAD{0, 0, 0, 0};
    // The twenty Windows static colours go to both ends of the table, at 0 to 9 and 246 to 255,
    // where a system palette has them.
    for (int i = 0; i < 10; ++i) {
      const platform::StaticColour& low = platform::kStaticSystemColours[size_t(i)];
      const platform::StaticColour& high = platform::kStaticSystemColours[size_t(10 + i)];
      table[i] = RGBQUAD{low.blue, low.green, low.red, 0};
      table[246 + i] = RGBQUAD{high.blue, high.green, high.red, 0};
    }
  }
}

// Takes the first entry of exactly the key colour, or 255 when there is none. The result belongs
// to the current colour table, so it must be found again after each change of the table.
void GifFILE::FindKeyIndex() {
  const RGBQUAD* table = Colours();
  keyIndex_ = 255;
  for (int i = 0; i < 256; ++i)
    if (RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue) == COLORREF(keyColour_)) {
      keyIndex_ = uint8_t(i);
      return;
    }
}

void GifFILE::MakePalette() {
  std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = 0x300;
  log->palNumEntries = 256;
  const RGBQUAD* table = Colours();
  for (int i = 0; i < 256; ++i)
    log->palPalEntry[i] = PALETTEENTRY{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  // One palette object at a time: each local colour table replaces the one before.
  if (palette_) DeleteObject(palette_);
  palette_ = CreatePalette(log);
}

int GifFILE::Open(const char* path, bool maskWanted, int32_t keyColour) {
  if (!reader_.Open(path)) return kGifCannotOpen;
  uint8_t signature[6];
  if (!reader_.Read(signature, 6) || std::tolower(signature[0]) != 'g' || std::tolower(signature[1]) != 'i' ||
      std::tolower(signature[2]) != 'f')
    return kGifNotGif;
  const auto is = [&](const char* v) {
    return signature[3] == v[0] && signature[4] == v[1] && std::tolower(signature[5]) == v[2];
  };
  if (!is("87a") && !is("89a")) return kGifBadVersion;
  uint8_t screen[7];
  // A short header gives the positive kGifEnded unless the read itself failed, so callers have to
  // compare with kGifOk.
  if (!reader_.Read(screen, 7)) return reader_.failed() ? kGifReadFailed : kGifEnded;
  screenWidth_ = Le16(screen);
  screenHeight_ = Le16(screen + 2);
  screenFlags_ = screen[4];
  background_ = screen[5];
  screenBits_ = (screenFlags_ & 7) + 1;
  // An empty screen has nothing to show; a huge one more than a frame bitmap may hold.
  if (screenWidth_ == 0 || screenHeight_ == 0 || uint64_t(screenWidth_) * screenHeight_ > kAnimMaxFramePixels)
    return kGifNotGif;
  rowBytes_ = AnimRowBytes(uint32_t(screenWidth_));
  const size_t imageBytes = size_t(rowBytes_) * size_t(screenHeight_);
  const auto makeBitmap = [&](std::vector<uint8_t>& storage) {
    storage.assign(kBitmapHeadBytes + imageBytes, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(storage.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = screenWidth_;
    h->biHeight = screenHeight_;
    h->biPlanes = 1;
    h->biBitCount = 8;
    h->biCompression = BI_RGB;
    h->biSizeImage = DWORD(imageBytes);
    h->biClrUsed = 256;
  };
  makeBitmap(frame_);
  hasGlobalTable_ = (screenFlags_ & kColourTableFlag) != 0;
  if (hasGlobalTable_) {
    // Three bytes for each of 2^screenBits_ colours: 8 bits make 768, just the size of
    // globalTable_.
    if (!reader_.Read(globalTable_, size_t(3) << screenBits_)) return reader_.failed() ? kGifReadFailed : kGifEnded;
    SetColorTable(globalTable_, 1 << screenBits_);
  } else {
    SetColorTable(nullptr, 1 << screenBits_);
  }
  MakePalette();
  if (keyColour != -1 && maskWanted) {
    makeBitmap(mask_);
    reinterpret_cast<RGBQUAD*>(mask_.data() + sizeof(BITMAPINFOHEADER))[1] = RGBQUAD{255, 255, 255, 0};
    // The mask starts fully transparent, as no image has been drawn yet.
    std::memset(MaskPixels(), 1, imageBytes);
    // The top byte is dropped because FindKeyIndex compares with RGB(), which leaves it 0.
    keyColour_ = keyColour & 0xFFFFFF;
    FindKeyIndex();
  }
  // Rewind seeks here, past the header and any global table. With a 4-colour table that is 6 + 7 +
  // 12 = 25.
  firstBlock_ = reader_.Tell();
  return kGifOk;
}

// The sums are made as int, so 16-bit positions and sizes can't wrap. An image at left 90 and 20
// wide on a screen of 100 covers 90 to 100; one fully outside gives the empty rectangle.
RECT GifFILE::ClippedArea(const GifImageDESCRIPTOR& d) const {
  const RECT r{std::min<int>(d.left, screenWidth_), std::min<int>(d.top, screenHeight_),
               std::min<int>(d.left + d.width, screenWidth_), std::min<int>(d.top + d.height, screenHeight_)};
  return r.left < r.right && r.top < r.bottom ? r : kEmptyRect;
}

void GifFILE::FillArea(const RECT& area, uint8_t index, bool maskTransparent) {
  for (int y = area.top; y < area.bottom; ++y) {
    const size_t row = size_t(screenHeight_ - 1 - y) * rowBytes_;
    std::memset(Pixels() + row + area.left, index, size_t(area.right - area.left));
    if (MaskPixels())
      for (int x = area.left; x < area.right; ++x)
        MaskPixels()[row + size_t(x)] = maskTransparent || index == keyIndex_ ? 1 : 0;
  }
}

// Copies the rows of an area out of (save) or back into the frame and mask.
static void CopyArea(uint8_t* bitmap, std::vector<uint8_t>& saved, const RECT& area, int height, uint32_t rowBytes,
                     bool save) {
  // Without a mask there is nothing to save or restore.
  if (!bitmap) return;
  const size_t width = size_t(area.right - area.left);
  if (save) saved.resize(width * size_t(area.bottom - area.top));
  for (int y = area.top; y < area.bottom; ++y) {
    uint8_t* row = bitmap + size_t(height - 1 - y) * rowBytes + size_t(area.left);
    uint8_t* keep = saved.data() + size_t(y - area.top) * width;
    if (save) std::memcpy(keep, row, width);
    else std::memcpy(row, keep, width);
  }
}

// Each image is disposed of as its own graphic control extension says, before the next image
// is drawn (GIF89a's rule; a file that mixes methods gets each image's own).
void GifFILE::DisposePrevious(RECT* changed) {
  if (!imageShown_) return;
  // Cleared first, so an image is disposed of once even if decoding the next one fails. Disposal
  // values other than Background and Previous leave the picture standing.
  imageShown_ = false;
  if (shownDisposal_ == GifDisposal::Background) {
    FillArea(shownArea_, background_, false);
    AnimUnionRect(changed, shownArea_);
  } else if (shownDisposal_ == GifDisposal::Previous) {
    CopyArea(Pixels(), savedPixels_, shownArea_, screenHeight_, rowBytes_, false);
    CopyArea(MaskPixels(), savedMask_, shownArea_, screenHeight_, rowBytes_, false);
    AnimUnionRect(changed, shownArea_);
  }
}

// After the length byte come the flags, the delay in two bytes, the transparent index and the
// terminator. The values stay in force until the next such block or Rewind.
bool GifFILE::ReadGraphicControl() {
  uint8_t block[6];
  if (!reader_.Read(block, sizeof block)) return false;
  controlFlags_ = block[1];
  delay_ = Le16(block + 2);
  transparentIndex_ = block[4];
  return true;
}

int GifFILE::DecodeImage(RECT* changed) {
  uint8_t d[9];
  if (!reader_.Read(d, sizeof d)) return kGifEnded;
  image_ = GifImageDESCRIPTOR{Le16(d), Le16(d + 2), Le16(d + 4), Le16(d + 6), d[8]};
  // Disposal must come before the save below, which is to keep the picture under the new image
  // without the old one. It also still needs the key index of the old colour table.
  DisposePrevious(changed);
  if (image_.flags & kColourTableFlag) {
    const int bits = (image_.flags & 7) + 1;
    uint8_t table[768];
    if (!reader_.Read(table, size_t(3) << bits)) return kGifEnded;
    SetColorTable(table, 1 << bits);
    MakePalette();
    if (MaskPixels()) FindKeyIndex();
  }
  const RECT area = ClippedArea(image_);
  // Bits 2 to 4 hold the disposal and bit 0 the transparency: flags of 9 mean Background with a
  // transparent index.
  const auto disposal = GifDisposal((controlFlags_ >> 2) & 7);
  if (disposal == GifDisposal::Previous) {
    CopyArea(Pixels(), savedPixels_, area, screenHeight_, rowBytes_, true);
    CopyArea(MaskPixels(), savedMask_, area, screenHeight_, rowBytes_, true);
  }
  GifTARGET target{Pixels(), MaskPixels(), rowBytes_, screenWidth_, screenHeight_};
  GifDECODER decoder(&reader_, target);
  const int transparency = transparentIndex_ + ((controlFlags_ & kTransparencyFlag) ? 256 : 0);
  const int result = decoder.Decode(image_, transparency, MaskPixels() ? keyIndex_ : -1);
  // Only negative results leave early. An image cut short by the end of the data gives kGifEnded,
  // so its area still counts as changed and shown.
  if (result < 0) return result;
  AnimUnionRect(changed, area);
  imageShown_ = true;
  shownDisposal_ = disposal;
  shownArea_ = area;
  return result;
}

int GifFILE::DecodeNext(uint32_t latenessMs, RECT* changed) {
  // Counting the lateness as time already shown keeps the animation on schedule instead of adding
  // every delay in decoding to its length.
  frameStart_ = GetTickCount() - latenessMs;
  if (changed) *changed = kEmptyRect;
  // Bytes that start neither an image nor an extension, the trailer among them, are passed over,
  // so play ends where the data ends.
  for (;;) {
    const int b = reader_.Byte();
    int result = kGifOk;
    if (b < 0) {
      result = kGifEnded;
    } else if (b == kImageSeparator) {
      result = DecodeImage(changed);
      if (result == kGifOk) return kGifOk;
    } else if (b == kExtensionIntroducer) {
      const int label = reader_.Byte();
      uint8_t kept[13];
      // The graphic control block's 6 bytes end with its terminator; the others have
      // sub-blocks after their headers.
      if (label == kGraphicControlLabel) {
        if (!ReadGraphicControl()) result = kGifEnded;
      } else {
        // These headers are a length byte plus 12 or 11 bytes. If the data ends inside one,
        // SkipSubBlocks reports it.
        if (label == kPlainTextLabel) reader_.Read(kept, 13);
        else if (label == kApplicationLabel) reader_.Read(kept, 12);
        if (label < 0 || !reader_.SkipSubBlocks()) result = kGifEnded;
      }
    }
    if (result == kGifEnded) {
      ended_ = true;
      return reader_.failed() ? kGifReadFailed : kGifEnded;
    }
    if (result < 0) return result;
  }
}

int GifFILE::Rewind(RECT* changed) {
  ended_ = false;
  controlFlags_ = 0;
  delay_ = 0;
  transparentIndex_ = 0;
  imageShown_ = false;
  // Local colour tables overwrite the frame's table, so the first image needs the global or
  // default colours back. The key index below depends on them.
  if (hasGlobalTable_) SetColorTable(globalTable_, 1 << screenBits_);
  else SetColorTable(nullptr, 1 << screenBits_);
  MakePalette();
  std::memset(Pixels(), background_, size_t(rowBytes_) * size_t(screenHeight_));
  if (MaskPixels()) {
    std::memset(MaskPixels(), 1, size_t(rowBytes_) * size_t(screenHeight_));
    FindKeyIndex();
  }
  if (!reader_.Seek(firstBlock_)) return kGifSeekFailed;
  const int result = DecodeNext(0, nullptr);
  // The whole screen was cleared, so all of it is reported as changed, whatever the first image
  // covers.
  if (changed) *changed = RECT{0, 0, screenWidth_, screenHeight_};
  return result;
}

void GifFILE::RestartFrameTime() { frameStart_ = GetTickCount(); }

// Positive when the image is overdue, negative by the time it has left. A delay of 10 is 100 ms,
// or 50 at 200 percent, so 70 ms after the start the result is 20. The unsigned difference stays
// right when the tick count wraps.
int32_t GifFILE::FrameTimeOut() const {
  uint32_t delayMs = delay_ < kGifShortestDelay ? kGifShortDelayMs : uint32_t(delay_) * 10;
  if (speedPercent_ != 0 && speedPercent_ != 100) delayMs = uint32_t(uint64_t(delayMs) * 100 / uint32_t(speedPercent_));
  return int32_t(GetTickCount() - frameStart_ - delayMs);
}

void GifFILE::Draw(HDC dc, const RECT& destination, const RECT& source, bool masked) const {
  if (frame_.empty()) return;
  HPALETTE old = palette_ ? SelectPalette(dc, palette_, FALSE) : nullptr;
  if (palette_) RealizePalette(dc);
  // Stretching drops lines instead of combining their pixels.
  SetStretchBltMode(dc, COLORONCOLOR);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(frame_.data());
  AnimBlitFrame(dc, destination, source, info, Pixels(),
                masked && !mask_.empty() ? reinterpret_cast<const BITMAPINFO*>(mask_.data()) : nullptr,
                masked && !mask_.empty() ? mask_.data() + kBitmapHeadBytes : nullptr);
  // The old palette goes back so that the device context no longer holds palette_ when MakePalette
  // deletes it.
  if (old) SelectPalette(dc, old, FALSE);
}

void GifFILE::GetSize(int* width, int* height) const {
  *width = screenWidth_;
  *height = screenHeight_;
}

// Counts indices, not colours, over the visible columns without the row padding. On a tie the
// lowest index wins.
COLORREF GifFILE::MostPopulorColor() const {
  uint32_t counts[256] = {};
  for (int y = 0; y < screenHeight_; ++y) {
    const uint8_t* row = Pixels() + size_t(y) * rowBytes_;
    for (int x = 0; x < screenWidth_; ++x) ++counts[row[x]];
  }
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (counts[i] > counts[best]) best = i;
  const RGBQUAD& q = Colours()[best];
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}
