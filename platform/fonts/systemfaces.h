#pragma once
// The installed font faces as the system font provider sees them: the stand-in for the GDI
// font enumeration, outline text metrics, character widths, kerning pairs and glyph outlines,
// over fontconfig (which faces there are) and FreeType (what they measure).
//
// Faces come only from the program's own pinned fonts.conf (its font folders, no user or
// machine configuration), so that tests and runs see the same fonts whatever else is installed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The text of the pinned fonts.conf.
const std::string& PinnedFontsConf();
// The font folders it names (existing or not).
const std::vector<std::string>& PinnedFontFolders();

// One face (one style of one family) of one font file.
struct SystemFaceINFO {
  std::string family;    // the face's own (legacy) family name: the last English one
  std::vector<std::string> families;  // every English family name, typographic first
  std::string style;     // fontconfig's first style name
  std::string fullName;  // the face's full name ("Liberation Serif Bold"); the family when none
  std::string file;
  int32_t index = 0;       // face index in the file
  int32_t weight = 400;    // Windows weight, 100..900
  bool italic = false;
  bool fixedPitch = false;
  bool trueType = true;    // an sfnt face (TrueType or OpenType outlines)
  uint8_t charSet = 0;     // the Windows character set the face serves: 0 ANSI, 134, 136, 128, 129
  int64_t fileTime = 0;    // modification time, nanoseconds
  uint64_t fileSize = 0;
};

// Every scalable face of the pinned folders, sorted by file and index. Empty when fontconfig
// cannot be set up.
std::vector<SystemFaceINFO> ListSystemFaces();

// Modification time (nanoseconds) and size of a file; false when it cannot be read.
bool FileTimeAndSize(const std::string& path, int64_t* time, uint64_t* size);

// Metrics at an em height of `em` pixels, as Windows text metrics give them.
struct SystemFaceMETRICS {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0, descent = 0;
  int32_t internalLeading = 0;  // height - em
  int32_t averageWidth = 0;
  bool hasPanose = false;  // an OS/2 table was there
  uint8_t panose[10] = {};
};

// A pair of the face's kerning table, amount at the em height asked for.
struct SystemKerningPAIR {
  uint16_t first, second;
  int16_t amount;
};

// Point types of an outline: 6 figure start, 2 line, 10 first and 8 further points of a
// quadratic spline (the on-curve end last), 4 cubic control and end points.
constexpr uint8_t kOutlineStart = 6, kOutlineLine = 2, kOutlineQuadFirst = 10, kOutlineQuadNext = 8,
                  kOutlineCubic = 4;
struct SystemOUTLINE {
  std::vector<int32_t> x, y;  // 26.6 pixels, y up, from the glyph origin
  std::vector<uint8_t> types;
  int32_t advance = 0;  // 26.6 pixels
};

// One open face. Not thread-safe; the provider keeps its faces for the life of its lists.
class SystemFACE {
 public:
  SystemFACE();
  ~SystemFACE();
  SystemFACE(const SystemFACE&) = delete;
  SystemFACE& operator=(const SystemFACE&) = delete;

  bool Open(const std::string& file, int32_t index);
  bool IsOpen() const;
  bool ReadMetrics(int32_t em, SystemFaceMETRICS* out);
  bool HasGlyph(uint32_t code);
  // The unhinted advance of a character at the em height, in 1/64 pixel (0 without a glyph).
  int32_t Advance26_6(uint32_t code, int32_t em);
  // The pairs of the face's kerning table among the codes given, in pixels at the em height.
  std::vector<SystemKerningPAIR> KerningPairs(const uint32_t* codes, int count, int32_t em);
  // The unhinted outline at the em height; false without a glyph.
  bool Outline(uint32_t code, int32_t em, SystemOUTLINE* out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
