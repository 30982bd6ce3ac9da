#pragma once
// Vector picture import: the host side of the vector drivers (EPS, DXF, HPGL/2 and the plotter
// format). A driver parses its file, reports the picture's box in its own units after Open, and
// draws by calling back into the host through five service tables: the runtime's text, file,
// memory and math functions, and drawing services that forward to the current drawing context
// with widths scaled and colours passed through the current plate's converter.
//
// The driver modules of the original program are 32-bit code that cannot run here; built-in
// drivers stand behind the same descriptor. A file no driver accepts (-44) falls back to the
// first raster reader. One driver, one current context and one pen state at a time, on the
// user-interface thread.

#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics/core/devicecontext.h"
#include "platform/win/wintypes.h"

constexpr int32_t kVectorDriverEps = 0x10000;
constexpr int32_t kVectorDriverDxf = 0x10001;
constexpr int32_t kVectorDriverHpgl2 = 0x10002;
constexpr int32_t kVectorDriverAdiPlot = 0x10003;
constexpr int32_t kVectorNotMyFormat = -44;
constexpr int32_t kDefaultImportScale = 254000;  // device units per inch
constexpr int32_t kSharedBufferBytes = 1024;

// Results of LoadVectorDriver.
constexpr int32_t kLoadVectorOk = 0;
constexpr int32_t kLoadVectorFailed = 1;
constexpr int32_t kLoadVectorNoMemory = -3;

// ---- Service tables (the order of entries is the binding interface) -------------------------

struct TextSERVICES {  // 21
  char* (*strcat)(char*, const char*);
  int (*strcmp)(const char*, const char*);
  char* (*strcpy)(char*, const char*);
  size_t (*strcspn)(const char*, const char*);
  size_t (*strlen)(const char*);
  char* (*strncat)(char*, const char*, size_t);
  int (*strncmp)(const char*, const char*, size_t);
  char* (*strncpy)(char*, const char*, size_t);
  size_t (*strspn)(const char*, const char*);
  char* (*strtok)(char*, const char*);
  int (*StrICmpDBCS)(const char*, const char*);
  int (*StrNICmpDBCS)(const char*, const char*, size_t);
  const char* (*StrChrDBCS)(const char*, int);
  const char* (*StrRChrDBCS)(const char*, int);
  const char* (*strpbrk)(const char*, const char*);
  const char* (*strstr)(const char*, const char*);
  long (*atol)(const char*);
  double (*strtod)(const char*, char**);
  int (*FindStringInList)(const char* list, const char* text);
  char* (*strdup)(const char*);
  char* (*itoa)(int, char*, int);
};
static_assert(sizeof(TextSERVICES) == 21 * sizeof(void*));

struct FileSERVICES {  // 19
  int (*open)(const char*, int, ...);
  long (*lseek)(int, long, int);
  long (*read)(int, void*, unsigned long);
  long (*write)(int, const void*, unsigned long);
  int (*close)(int);
  long (*filelength)(int);
  FILE* (*fopen)(const char*, const char*);
  int (*fseek)(FILE*, long, int);
  size_t (*fread)(void*, size_t, size_t, FILE*);
  size_t (*fwrite)(const void*, size_t, size_t, FILE*);
  int (*fscanf)(FILE*, const char*, ...);
  int (*fprintf)(FILE*, const char*, ...);
  int (*fclose)(FILE*);
  int (*sscanf)(const char*, const char*, ...);
  int (*sprintf)(char*, const char*, ...);
  int (*fgetc)(FILE*);
  char* (*fgets)(char*, int, FILE*);
  int (*getftime)(int, uint32_t*);
  int (*setftime)(int, const uint32_t*);
};
static_assert(sizeof(FileSERVICES) == 19 * sizeof(void*));

struct MemorySERVICES {  // 8
  void* (*malloc)(size_t);
  void* (*memset)(void*, int, size_t);
  void* (*memcpy)(void*, const void*, size_t);
  int (*memcmp)(const void*, const void*, size_t);
  int (*memicmp)(const void*, const void*, size_t);
  void* (*memmove)(void*, const void*, size_t);
  void (*free)(void*);
  void* (*realloc)(void*, size_t);
};
static_assert(sizeof(MemorySERVICES) == 8 * sizeof(void*));

struct MathSERVICES {  // 5
  double (*sqrt)(double);
  double (*sin)(double);
  double (*cos)(double);
  double (*tan)(double);
  double (*atan2)(double, double);
};
static_assert(sizeof(MathSERVICES) == 5 * sizeof(void*));

struct DrawingSERVICES {  // 29
  std::string (*MakePreviewName)(const std::string& path);
  int32_t (*CompareFileTimes)(uint32_t a, uint32_t b);
  void (*HostGetTransform)(WorldMATRIX* out);
  void (*HostCombineTransform)(const WorldMATRIX* m, int mode);
  void (*HostSetTransform)(const WorldMATRIX* m);
  int (*HostPushClipPath)(const POINT* points, const uint8_t* types, int count, int fillRule, const FixedXFORM* xform);
  void (*HostPopClipPath)();
  int (*HostPushState)(WarpFn function, intptr_t value);
  void (*HostPopState)();
  void (*HostSetPen)(int width, uint32_t colour);
  void (*HostMoveTo)(int x, int y);
  void (*HostLineTo)(int x, int y);
  void (*HostCurveTo)(int x1, int y1, int x2, int y2, int x3, int y3);
  void (*HostStrokePath)(const POINT* points, const uint8_t* types, int count, int width, uint32_t style, int close,
                         uint32_t colour, int flags);
  int (*HostFillPath)(const POINT* points, const uint8_t* types, int count, int rule, uint32_t colour, int flags);
  void (*HostDrawLine)(int x1, int y1, int x2, int y2, int width, const int32_t* dashes, uint32_t style, int mode,
                       uint32_t colour);
  void (*HostDrawRectangle)(int left, int top, int right, int bottom, const int32_t* dashes, int width, uint32_t style,
                            int mode, uint32_t colour, int fill, int fillMode, uint32_t fillColour);
  void (*HostDrawExtrudedPath)(POINT* points, uint8_t* types, int count, int dx, int dy, int mode,
                               uint32_t frontColour, uint32_t backColour, int close, const FixedXFORM* xform);
  void (*HostDrawEllipse)(int x1, int y1, int x2, int y2, const FixedXFORM* xform, int startAngle, int endAngle,
                          int width, const int32_t* dashes, uint32_t style, int mode, uint32_t colour, int fill,
                          int fillMode, uint32_t fillColour);
  void (*HostSetTextSize)(int width, int height, uint32_t colour);
  void (*HostSelectFont)(uint32_t font, uint32_t style);
  void (*HostDrawChar)(int x, int y, uint16_t character);
  void (*HostNoOp)();
  int (*HostBeginImage)(const RECT* destination, RECT* source, int format, uint32_t* palette, ImageBandINFO* bandInfo);
  void (*HostDrawImageBand)(const RECT* band, int rowBytes, int flags);
  void (*HostEndImage)();
  int (*HostMatrixRequest)(int a, int b);
  int (*HostRequest)(int a, int b);
  int (*HostValueRequest)(int a);
};
static_assert(sizeof(DrawingSERVICES) == 29 * sizeof(void*));

// ---- The driver descriptor -------------------------------------------------------------------

struct VectorDESC {
  const char* fileName = nullptr;
  FILE* stream = nullptr;
  int fileHandle = -1;
  int32_t status = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // driver units, valid after Open; bottom may be below top
  int32_t unitsPerInch = 1;
  int32_t xInfo = 0, yInfo = 0;
  int32_t reserved[5] = {};
  uint8_t* sharedBuffer = nullptr;
  const TextSERVICES* text = nullptr;
  const FileSERVICES* file = nullptr;
  const MemorySERVICES* memory = nullptr;
  const MathSERVICES* math = nullptr;
  const DrawingSERVICES* drawing = nullptr;
  // (output mode, flags) -> 0, kVectorNotMyFormat, or another error.
  int32_t (*Open)(VectorDESC* self, int32_t outputMode, int32_t flags) = nullptr;
  void (*Draw)(VectorDESC* self) = nullptr;
  void (*Close)(VectorDESC* self) = nullptr;
  void* driverState = nullptr;  // the built-in driver's own parse of the file
};

// The built-in drivers' descriptors (their service and buffer fields are the host's to set).
VectorDESC MakeEpsDriver();
VectorDESC MakeDxfDriver();
VectorDESC MakeHpgl2Driver();
VectorDESC MakeAdiPlotDriver();

// ---- Import output settings and the host -----------------------------------------------------

void SetImportOutput(int32_t plate, int32_t scale, const char* searchPath, int32_t colourDevice, int32_t separation);
void SetVectorOutputDefault();
void SetFilterSearchFolder(const char* path);
const std::string& FilterSearchFolder();
int32_t ImportScale();
int32_t ImportPlate();
// 0 when the output device shows no colours (pictures of colour are drawn as grey levels).
int32_t ImportColourDevice();
// 1 when pictures go to a separation device: print colours (CMYK) reach it as they are.
int32_t ImportSeparation();
// The plate's colour converter on an engine colour (0x00RRGGBB).
uint32_t ConvertImportColour(uint32_t colour);

// Opens the path for reading; failing that, the search folder joined with the path's last
// component (after its last '\' or '/'), which becomes the path.
FILE* OpenPictureStream(std::string* path);
// The file on this machine that the search folder holds under the path's last component;
// empty when no search folder is set or it holds no such file.
std::string FindInSearchFolder(const std::string& path);
// Points the search folder at a folder (a path up to its last '\') for as long as it lives,
// then empties it.
class SearchFolderSCOPE {
 public:
  explicit SearchFolderSCOPE(const std::string& path) { SetFilterSearchFolder(path.c_str()); }
  ~SearchFolderSCOPE() { SetFilterSearchFolder(nullptr); }
  SearchFolderSCOPE(const SearchFolderSCOPE&) = delete;
  SearchFolderSCOPE& operator=(const SearchFolderSCOPE&) = delete;
};

int32_t LoadVectorDriver(int32_t index);
int32_t LoadedVectorDriver();  // -1 when none
VectorDESC* CurrentVectorDesc();
int32_t RunVectorDriver(DeviceCONTEXT* context, int32_t index, const std::string& path, FILE* stream,
                        int32_t outputMode);
int32_t ScaleDriverWidth(int32_t width);
int32_t CurrentPenWidth();
uint32_t CurrentPenColour();

// The placement of DrawVectorPicture: an 8.24 matrix, an origin and an offset.
using VectorPLACEMENT = FixedXFORM;
int32_t DrawVectorPicture(DeviceCONTEXT* context, const RECT& rect, int32_t index, const std::string& path,
                          const VectorPLACEMENT* placement);
void DrawDriverPicture();

// A vector picture drawn onto white at the given size: top-down 0x00RRGGBB rows. The picture's
// own size is its box at 96 pixels per inch when width or height is 0 or less. False when no
// driver draws the file and the raster fallback does not read it either.
struct DecodedPIXELS;
bool RenderVectorPictureFile(const std::string& path, int32_t index, int32_t width, int32_t height,
                             DecodedPIXELS* out);
