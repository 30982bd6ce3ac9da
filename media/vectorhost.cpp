// The host side of the vector drivers: the import output settings, the five service tables,
// loading and running a driver, and drawing its picture into a rectangle of a drawing context.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "graphics/core/imagedraw.h"
#include "platform/files.h"
#include "graphics/gdi/textstate.h"
#include "graphics/gdi/windc.h"
#include "media/rasterimport.h"
#include "media/vectorimport.h"
#include "platform/gdi/memorydc.h"
#include "text/colour_record.h"
#include "text/dbcs.h"

namespace {

// ---- Settings and drawing state ------------------------------------------------------------

struct ImportOUTPUT {
  // 0 is the composite; 1 to 4 select cyan, magenta, yellow and black in the order of kPlates.
  // SetImportOutput turns any other value into 0.
  int32_t plate = 0;
  // Output units per inch, always positive after SetImportOutput. Pen widths are derived from it,
  // and RenderVectorPictureFile sets it to the screen's 96 while it draws.
  int32_t scale = kDefaultImportScale;
  // Empty, or a folder that still ends in its backslash, so that a file name can be appended
  // directly.
  std::string searchFolder;
  int32_t colourDevice = 1;
  int32_t separation = 0;
};
ImportOUTPUT g_output;

// The one loaded driver and what it draws with. The service functions take no context argument, so
// they find the target, the pen and the current point here; two pictures therefore cannot be drawn
// at the same time.
struct DrawingSTATE {
  // Borrowed from the caller of DrawVectorPicture, not owned.
  DeviceCONTEXT* context = nullptr;
  int32_t driver = -1;
  VectorDESC desc;
  int32_t penWidth = 1;
  uint32_t penColour = 0;
  POINT current{0, 0};
  // Scratch space lent to the driver through its descriptor; LoadVectorDriver stores the pointer,
  // so the buffer must live as long as the descriptor.
  uint8_t sharedBuffer[kSharedBufferBytes] = {};
};
DrawingSTATE g_state;

// The flag byte bit of a separation device.
constexpr uint32_t kSeparationDeviceFlag = 0x40;
constexpr uint32_t kLineFlags = 0x1100;
// Used for pen lines and curves, and in place of a zero flags argument in HostStrokePath and
// HostFillPath.
constexpr int kLineMode = 3;

// One unit for each 300 of the import scale, rounded to the nearest with halves going down, and at
// least 1: a scale of 450 gives 1, 451 gives 2, and 96 gives 1.
int32_t InitialPenWidth() { return std::max<int32_t>(1, int32_t((int64_t(g_output.scale) + 149) / 300)); }

// The plate converters: identity for the composite, then the four plates.
uint32_t PlateColour(uint32_t colour, uint32_t (*plate)(const ColorRECORD&)) {
  // The records take the Windows order (red lowest); the engine's colours have red highest.
  const uint32_t windows = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
  // The swap above has exchanged the outer bytes and kept green: an engine colour of 0xFF8000
  // arrives here as 0x0080FF. Any top byte is dropped.
  ColorRECORD record;
  RGBToColorRecord(windows, &record);
  return plate(record);
}
// Indexed by plate - 1, so the composite has no entry and ConvertImportColour must return before
// it looks here.
uint32_t (*const kPlates[4])(const ColorRECORD&) = {ColorRecordPlateC, ColorRecordPlateM, ColorRecordPlateY,
                                                     ColorRecordPlateK};

// ---- Runtime services ----------------------------------------------------------------------

int FindStringInListService(const char* list, const char* text) {
  // A list of zero-ended strings ended by an empty one: the index of the text, or -1.
  if (!list || !text) return -1;
  // Each step passes the string and its zero, and the empty string at the end stops the loop. For
  // "CAD", "EPS", "" the text "EPS" gives 1. With duplicates the first index wins, and an empty
  // text is not found.
  for (int i = 0; *list; ++i, list += std::strlen(list) + 1)
    if (StrICmpDBCS(list, text) == 0) return i;
  return -1;
}
char* ItoaService(int value, char* out, int radix) {
  // An unsupported radix falls back to decimal, which also keeps the division below away from
  // zero.
  if (radix < 2 || radix > 36) radix = 10;
  char digits[40];
  int n = 0;
  // Only decimal shows a sign; other radixes print the 32-bit pattern, so -1 in radix 16 is
  // "ffffffff". Negating in 64 bits lets the smallest int through without overflow.
  unsigned v = value < 0 && radix == 10 ? unsigned(-int64_t(value)) : unsigned(value);
  // The digits come lowest first and are reversed on output. The loop runs at least once, so 0
  // prints as "0". The caller's buffer needs room for up to 32 binary digits and the closing zero.
  do digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[v % unsigned(radix)];
  while ((v /= unsigned(radix)) != 0);
  char* p = out;
  if (value < 0 && radix == 10) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p = 0;
  return out;
}
const char* StrChrService(const char* s, int c) { return StrChrDBCS(s, c); }
const char* StrRChrService(const char* s, int c) { return StrRChrDBCS(s, c); }
const char* StrpbrkService(const char* s, const char* set) { return std::strpbrk(s, set); }
const char* StrstrService(const char* s, const char* t) { return std::strstr(s, t); }

long LseekService(int fd, long offset, int whence) { return long(::lseek(fd, offset, whence)); }
long ReadService(int fd, void* buffer, unsigned long n) { return long(::read(fd, buffer, n)); }
long WriteService(int fd, const void* buffer, unsigned long n) { return long(::write(fd, buffer, n)); }
// The size comes from the descriptor's status, so the read position stays where it was; -1 reports
// failure.
long FilelengthService(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? long(st.st_size) : -1;
}
// Only the access mode is passed on. Flags such as O_CREAT and O_TRUNC are masked out, which is
// why the optional mode argument is not read: a missing file is not created and an existing one is
// not emptied.
int OpenService(const char* path, int flags, ...) { return ::open(path, flags & (O_RDONLY | O_WRONLY | O_RDWR)); }
int FscanfService(FILE* f, const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = std::vfscanf(f, format, a);
  va_end(a);
  return n;
}
int FprintfService(FILE* f, const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = std::vfprintf(f, format, a);
  va_end(a);
  return n;
}
int SscanfService(const char* s, const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = std::vsscanf(s, format, a);
  va_end(a);
  return n;
}
// The text is cut at kSharedBufferBytes, the size of the buffer the descriptor lends out. The
// result is the length the full text would have had, as vsnprintf reports it, which can exceed
// what was written.
int SprintfService(char* out, const char* format, ...) {
  va_list a;
  va_start(a, format);
  const int n = std::vsnprintf(out, kSharedBufferBytes, format, a);
  va_end(a);
  return n;
}
// Packs the local modification time in the DOS layout: seconds halved in the low 5 bits, then
// minutes, hours, day, month and years since 1980. 1 January 2000, 12:30:10 gives 0x282163C5.
// Earlier years are stored as 1980, and odd seconds lose one.
int GetFtimeService(int fd, uint32_t* out) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return -1;
  const time_t t = st.st_mtime;
  struct tm local {};
  localtime_r(&t, &local);
  *out = uint32_t(local.tm_sec / 2) | uint32_t(local.tm_min) << 5 | uint32_t(local.tm_hour) << 11 |
         uint32_t(local.tm_mday) << 16 | uint32_t(local.tm_mon + 1) << 21 | uint32_t(std::max(0, local.tm_year - 80)) << 25;
  return 0;
}
int SetFtimeService(int, const uint32_t*) { return -1; }  // pictures are read, never touched
// Compares byte by byte after tolower, so the sign of the first difference orders the blocks. A
// length of 0 compares equal.
int MemicmpService(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const uint8_t*>(a);
  const auto* y = static_cast<const uint8_t*>(b);
  for (size_t i = 0; i < n; ++i) {
    const int d = std::tolower(x[i]) - std::tolower(y[i]);
    if (d) return d;
  }
  return 0;
}
double Sqrt(double v) { return std::sqrt(v); }
double Sin(double v) { return std::sin(v); }
double Cos(double v) { return std::cos(v); }
double Tan(double v) { return std::tan(v); }
double Atan2(double y, double x) { return std::atan2(y, x); }

// The entries are matched to the structure's members by position, so the order here must follow
// the declaration. The same holds for the other service tables.
const TextSERVICES kTextServices = {
    std::strcat, std::strcmp, std::strcpy, std::strcspn, std::strlen, std::strncat, std::strncmp,
    std::strncpy, std::strspn, std::strtok, StrICmpDBCS, StrNICmpDBCS, StrChrService, StrRChrService,
    StrpbrkService, StrstrService, std::atol, std::strtod, FindStringInListService, strdup, ItoaService};
const FileSERVICES kFileServices = {
    OpenService, LseekService, ReadService, WriteService, ::close, FilelengthService, std::fopen, std::fseek,
    std::fread, std::fwrite, FscanfService, FprintfService, std::fclose, SscanfService, SprintfService, std::fgetc,
    std::fgets, GetFtimeService, SetFtimeService};
const MemorySERVICES kMemoryServices = {std::malloc, std::memset, std::memcpy, std::memcmp,
                                        MemicmpService, std::memmove, std::free, std::realloc};
const MathSERVICES kMathServices = {Sqrt, Sin, Cos, Tan, Atan2};

// ---- Drawing services ----------------------------------------------------------------------

DeviceCONTEXT* Ctx() { return g_state.context; }

// Without a context the matrix is left untouched, so a driver must not rely on it being filled in.
void HostGetTransform(WorldMATRIX* out) {
  if (Ctx() && out) Ctx()->GetWorldTransform(out);
}
void HostCombineTransform(const WorldMATRIX* m, int mode) {
  if (Ctx() && m) Ctx()->CombineWorldTransform(*m, mode);
}
void HostSetTransform(const WorldMATRIX* m) {
  if (Ctx() && m) Ctx()->SetWorldTransform(*m);
}
int HostPushClipPath(const POINT* points, const uint8_t* types, int count, int rule, const FixedXFORM* xform) {
  return Ctx() ? Ctx()->PushClipPath(points, types, count, rule, xform) : 0;
}
void HostPopClipPath() {
  if (Ctx()) Ctx()->PopClipPath();
}
int HostPushState(WarpFn function, intptr_t value) { return Ctx() ? Ctx()->PushState(function, value) : 0; }
void HostPopState() {
  if (Ctx()) Ctx()->PopState();
}
// Width and colour are converted once, here. The lines that follow use the stored values, so a
// later change of scale or plate does not reach them until the pen is set again.
void HostSetPen(int width, uint32_t colour) {
  g_state.penWidth = ScaleDriverWidth(width);
  g_state.penColour = ConvertImportColour(colour);
}
void HostMoveTo(int x, int y) { g_state.current = {x, y}; }
// The current point moves on even when there is no context, so a chain of lines keeps its place.
void HostLineTo(int x, int y) {
  if (Ctx())
    Ctx()->DrawStyledLine(g_state.current.x, g_state.current.y, x, y, g_state.penWidth, nullptr, kLineFlags, kLineMode,
                          g_state.penColour);
  g_state.current = {x, y};
}
void HostCurveTo(int x1, int y1, int x2, int y2, int x3, int y3) {
  // The path needs its own starting point, so the current point goes in front as type 6, a move,
  // and the two controls and the end follow as type 4, Bezier points.
  POINT points[4] = {g_state.current, {x1, y1}, {x2, y2}, {x3, y3}};
  uint8_t types[4] = {6, 4, 4, 4};
  if (Ctx()) Ctx()->StrokePath(points, types, 4, g_state.penWidth, kLineFlags, kLineMode, g_state.penColour, 0);
  g_state.current = {x3, y3};
}
void HostStrokePath(const POINT* points, const uint8_t* types, int count, int width, uint32_t style, int close,
                    uint32_t colour, int flags) {
  if (Ctx() && points && types && count > 0)
    Ctx()->StrokePathMapped(points, types, count, ScaleDriverWidth(width), style, flags ? flags : kLineMode,
                            ConvertImportColour(colour), close, nullptr);
}
// Returns 0 when there is nothing to fill or nowhere to fill it; otherwise the context's answer is
// passed back. The colour goes through the current plate first.
int HostFillPath(const POINT* points, const uint8_t* types, int count, int rule, uint32_t colour, int flags) {
  if (!Ctx() || !points || !types || count <= 0) return 0;
  return Ctx()->FillPathMapped(points, types, count, flags ? flags : kLineMode, ConvertImportColour(colour), rule,
                               nullptr);
}
void HostDrawLine(int x1, int y1, int x2, int y2, int width, const int32_t* dashes, uint32_t style, int mode,
                  uint32_t colour) {
  if (Ctx()) Ctx()->DrawStyledLine(x1, y1, x2, y2, ScaleDriverWidth(width), dashes, style, mode, ConvertImportColour(colour));
}
void HostDrawRectangle(int left, int top, int right, int bottom, const int32_t* dashes, int width, uint32_t style,
                       int mode, uint32_t colour, int fill, int fillMode, uint32_t fillColour) {
  if (Ctx())
    Ctx()->DrawRectangle(left, top, right, bottom, dashes, ScaleDriverWidth(width), style, mode,
                         ConvertImportColour(colour), fill, fillMode, ConvertImportColour(fillColour));
}
void HostDrawExtrudedPath(POINT* points, uint8_t* types, int count, int dx, int dy, int mode, uint32_t front,
                          uint32_t back, int close, const FixedXFORM* xform) {
  if (Ctx() && points && types && count > 0)
    Ctx()->DrawExtrudedPath(points, types, count, dx, dy, mode, ConvertImportColour(front), ConvertImportColour(back),
                            close, xform);
}
void HostDrawEllipse(int x1, int y1, int x2, int y2, const FixedXFORM* xform, int start, int end, int width,
                     const int32_t* dashes, uint32_t style, int mode, uint32_t colour, int fill, int fillMode,
                     uint32_t fillColour) {
  if (Ctx())
    Ctx()->DrawEllipse(x1, y1, x2, y2, xform, start, end, ScaleDriverWidth(width), dashes, style, mode,
                       ConvertImportColour(colour), fill, fillMode, ConvertImportColour(fillColour));
}
void HostSetTextSize(int width, int height, uint32_t colour) {
  if (!Ctx()) return;
  ResetTextState(Ctx(), width, height);
  SetTextColors(Ctx(), ConvertImportColour(colour), 0xFFFFFF, 0, 0xFFFFFF);
}
void HostSelectFont(uint32_t font, uint32_t style) {
  if (Ctx()) SelectFont(Ctx(), font, style);
}
// No advance width comes back, so the caller steps x from character to character itself, as
// VectorPICTURE::Draw does.
void HostDrawChar(int x, int y, uint16_t character) {
  if (Ctx()) Ctx()->DrawChar(x, y, character);
}
void HostNoOp() {}

// A copy of the source rectangle from HostBeginImage. HostDrawImageBand compares each band with
// it, so an image must be begun before its bands are sent.
RECT g_imageSource{};
int HostBeginImage(const RECT* destination, RECT* source, int format, uint32_t* palette, ImageBandINFO* bandInfo) {
  if (!Ctx() || !destination || !source) return 0;
  g_imageSource = *source;
  return Ctx()->BeginImage(destination, source, nullptr, format, palette, bandInfo);
}
void HostDrawImageBand(const RECT* band, int rowBytes, int) {
  if (!Ctx() || !band) return;
  // Bands outside the source rectangle draw nothing.
  if (band->bottom < g_imageSource.top || band->top > g_imageSource.bottom) return;
  // The test above compares inclusive edges and only vertically: a band that shares a single row
  // with the source is still passed on whole.
  Ctx()->DrawImageBand(band, rowBytes);
}
void HostEndImage() {
  if (Ctx()) Ctx()->EndImage();
}
int HostMatrixRequest(int a, int b) {
  if (!Ctx()) return 0;
  // The context's world transform widened to doubles, through the logical-to-device mapping,
  // then moved by the output origin.
  WorldMATRIX w;
  DeviceCONTEXT& c = *Ctx();
  // Without a transform of its own the context's matrix is not read, and w stays as constructed.
  if (c.transformKind != kTransformNone) w = c.worldTransform;
  double m[6] = {w.a, w.b, w.c, w.d, w.e, w.f};
  // A zero window extent would divide by zero, so the mapping is then left out altogether.
  if (c.mappingOn && c.windowExtentX && c.windowExtentY) {
    const double sx = double(c.viewportExtentX) / c.windowExtentX, sy = double(c.viewportExtentY) / c.windowExtentY;
    // a and c feed x, b and d feed y, so each pair takes its own axis scale. The offsets are moved
    // relative to the window origin before scaling: e = 100, origin 0, extents 1000 to 500 and
    // viewport origin 10 give 60.
    m[0] *= sx, m[2] *= sx, m[1] *= sy, m[3] *= sy;
    m[4] = (m[4] - c.windowOriginX) * sx + c.viewportOriginX;
    m[5] = (m[5] - c.windowOriginY) * sy + c.viewportOriginY;
  }
  // The device origin is added last and unscaled, because it is already in device units.
  m[4] += c.deviceOriginX, m[5] += c.deviceOriginY;
  return c.ImportMatrixRequest(m, a, b);
}
int HostRequest(int a, int b) { return Ctx() ? Ctx()->ImportRequest(a, b) : 0; }
int HostValueRequest(int a) { return Ctx() ? Ctx()->ImportValueRequest(a) : 0; }

const DrawingSERVICES kDrawingServices = {
    MakePreviewName, CompareFileTimes, HostGetTransform, HostCombineTransform, HostSetTransform, HostPushClipPath,
    HostPopClipPath, HostPushState, HostPopState, HostSetPen, HostMoveTo, HostLineTo, HostCurveTo, HostStrokePath,
    HostFillPath, HostDrawLine, HostDrawRectangle, HostDrawExtrudedPath, HostDrawEllipse, HostSetTextSize,
    HostSelectFont, HostDrawChar, HostNoOp, HostBeginImage, HostDrawImageBand, HostEndImage, HostMatrixRequest,
    HostRequest, HostValueRequest};

// Close runs only while the driver still holds state, so a picture already closed is not closed
// twice. The descriptor is then reset, which drops its callbacks and service pointers; a driver
// must be loaded again before use.
void CloseLoadedDriver() {
  if (g_state.driver >= 0 && g_state.desc.Close && g_state.desc.driverState) g_state.desc.Close(&g_state.desc);
  g_state.desc = VectorDESC{};
  g_state.driver = -1;
}

}  // namespace

// ---- Settings --------------------------------------------------------------------------------

void SetImportOutput(int32_t plate, int32_t scale, const char* searchPath, int32_t colourDevice, int32_t separation) {
  // Values out of range fall back to the composite and the default scale. ConvertImportColour and
  // the width calculations use them without checking again.
  g_output.plate = plate >= 0 && plate <= 4 ? plate : 0;
  g_output.scale = scale > 0 ? scale : kDefaultImportScale;
  SetFilterSearchFolder(searchPath);
  g_output.colourDevice = colourDevice;
  g_output.separation = separation;
}

// The null path also clears the search folder.
void SetVectorOutputDefault() { SetImportOutput(0, kDefaultImportScale, nullptr, 1, 0); }

void SetFilterSearchFolder(const char* path) {
  g_output.searchFolder.clear();
  if (!path) return;
  // Keeps everything up to and including the last backslash, so "C:\ART\MENU" leaves "C:\ART\"; a
  // path without one leaves the folder empty. The DBCS search matters because the second byte of a
  // double-byte character can equal a backslash.
  const char* last = StrRChrDBCS(path, '\\');
  if (last) g_output.searchFolder.assign(path, size_t(last - path) + 1);
}

const std::string& FilterSearchFolder() { return g_output.searchFolder; }
int32_t ImportScale() { return g_output.scale; }
int32_t ImportPlate() { return g_output.plate; }
int32_t ImportColourDevice() { return g_output.colourDevice; }
int32_t ImportSeparation() { return g_output.separation; }

uint32_t ConvertImportColour(uint32_t colour) {
  if (g_output.plate == 0) return colour;
  return PlateColour(colour, kPlates[g_output.plate - 1]);
}

// The path as given is tried first, then its bare name in the search folder. The string is changed
// only if the second attempt opens, so afterwards it names the file really in use. The caller
// closes the stream.
FILE* OpenPictureStream(std::string* path) {
  if (FILE* f = std::fopen(path->c_str(), "r")) return f;
  const std::string tried = FindInSearchFolder(*path);
  if (tried.empty()) return nullptr;
  FILE* f = std::fopen(tried.c_str(), "r");
  if (f) *path = tried;
  return f;
}

std::string FindInSearchFolder(const std::string& path) {
  if (g_output.searchFolder.empty()) return {};
  // Either separator ends the folder part, since the path may come in Windows or local form. A
  // path that ends in a separator leaves no name and finds nothing.
  const size_t cut = path.find_last_of("\\/");
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.empty()) return {};
  // The folder keeps the title's Windows separators and letter case; the file system's own
  // name is looked up.
  std::string found = platform::FindFile(g_output.searchFolder + name);
  std::error_code error;
  // A folder of that name does not count as found. The error-code overload answers false on a
  // failed lookup instead of throwing.
  return !found.empty() && std::filesystem::is_regular_file(found, error) ? found : std::string();
}

// ---- Drivers ---------------------------------------------------------------------------------

int32_t LoadVectorDriver(int32_t index) {
  // A bad index is refused before anything is closed, so the driver already loaded stays usable.
  if (index < kVectorDriverEps || index > kVectorDriverAdiPlot) return kLoadVectorFailed;
  // Asking for the loaded driver again keeps its descriptor as it is, including the box and units
  // of the last picture.
  if (index == g_state.driver) return kLoadVectorOk;
  CloseLoadedDriver();
  switch (index) {
    case kVectorDriverEps: g_state.desc = MakeEpsDriver(); break;
    case kVectorDriverDxf: g_state.desc = MakeDxfDriver(); break;
    case kVectorDriverHpgl2: g_state.desc = MakeHpgl2Driver(); break;
    // After the range check only the ADI plot index can arrive here.
    default: g_state.desc = MakeAdiPlotDriver(); break;
  }
  // The new descriptor has just replaced the old one, so the tables and the buffer are filled in
  // on every load. They have static lifetime, and the driver can hold these pointers as long as it
  // is loaded.
  g_state.desc.text = &kTextServices;
  g_state.desc.file = &kFileServices;
  g_state.desc.memory = &kMemoryServices;
  g_state.desc.math = &kMathServices;
  g_state.desc.drawing = &kDrawingServices;
  g_state.desc.sharedBuffer = g_state.sharedBuffer;
  g_state.driver = index;
  return kLoadVectorOk;
}

int32_t LoadedVectorDriver() { return g_state.driver; }
VectorDESC* CurrentVectorDesc() { return g_state.driver >= 0 ? &g_state.desc : nullptr; }

// Loads the driver if needed, points the descriptor at this picture and opens it. On 0 the driver
// holds the picture's state and the caller must call Close; the stream stays the caller's in every
// case.
int32_t RunVectorDriver(DeviceCONTEXT* context, int32_t index, const std::string& path, FILE* stream,
                        int32_t outputMode) {
  if (const int32_t e = LoadVectorDriver(index); e != kLoadVectorOk) return e;
  VectorDESC& d = g_state.desc;
  d.stream = stream;
  d.fileHandle = stream ? fileno(stream) : -1;
  d.status = 0;
  // Only the pointer is stored, so the string must outlive the driver's use of fileName.
  d.fileName = path.c_str();
  // The upper half describes the output: 1 without a context, or plate + 1 on a separation device.
  // Plate 2 there gives 0x30001.
  int32_t flags = 1;
  if (!context)
    flags |= 0x10000;
  else if (g_output.separation && (context->flags & kSeparationDeviceFlag))
    flags |= (g_output.plate + 1) << 16;
  const int32_t result = d.Open(&d, outputMode, flags);
  // A failed Open is followed by Close at once, so that callers need to close only after success.
  if (result != 0) d.Close(&d);
  g_state.penWidth = InitialPenWidth();
  g_state.penColour = ConvertImportColour(0);
  return result;
}

// From driver units to output units: an HPGL pen of 14 units at 1016 to the inch and a scale of
// 300 gives 4200 / 1016 = 4. Zero stays zero, and any other width is at least 1, so thin lines do
// not vanish. Open must have set unitsPerInch first.
int32_t ScaleDriverWidth(int32_t width) {
  if (width == 0) return 0;
  const int32_t upi = g_state.desc.unitsPerInch > 0 ? g_state.desc.unitsPerInch : 1;
  const int64_t scaled = int64_t(width) * g_output.scale / upi;
  return int32_t(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}

int32_t CurrentPenWidth() { return g_state.penWidth; }
uint32_t CurrentPenColour() { return g_state.penColour; }

void DrawDriverPicture() {
  g_state.penWidth = InitialPenWidth();
  g_state.penColour = 0;
  if (g_state.desc.Draw) g_state.desc.Draw(&g_state.desc);
}

// Fits the driver's box into the rectangle through the context's world transform, draws, and puts
// the old transform back. A file the driver does not recognise is offered to the raster reader
// instead. Returns 0 on success, -1 when no file opens, or else the error of the driver or the
// reader.
int32_t DrawVectorPicture(DeviceCONTEXT* context, const RECT& rect, int32_t index, const std::string& path,
                          const VectorPLACEMENT* placement) {
  std::string opened = path;
  FILE* stream = OpenPictureStream(&opened);
  if (!stream) return -1;
  const int32_t result = RunVectorDriver(context, index, opened, stream, 0);
  int32_t answer = result;
  if (result == 0 && context) {
    const VectorDESC& d = g_state.desc;
    // The box's right edge is inclusive, so its width is the difference plus one; the rectangle's
    // right edge is exclusive.
    const double sx = double(rect.right - rect.left) / (double(d.right) - d.left + 1);
    const int64_t height = int64_t(d.bottom) - d.top;
    // A box with bottom below top has y pointing up and gets a negative scale. Top 99, bottom 0
    // and a rectangle from 0 to 200 give -2 and an offset of 198, so y 99 lands on 0 and y 0 on
    // 198.
    const double sy = double(rect.bottom - rect.top) / (double(std::llabs(height)) + 1) * (height < 0 ? -1 : 1);
    WorldMATRIX m{float(sx), 0, 0, float(sy), float(rect.left - d.left * sx), float(rect.top - d.top * sy)};
    if (placement) {
      // The placement's terms are fixed point with 24 fraction bits: 1 << 24 stands for 1.0.
      const double k = 1.0 / (1 << 24);
      m.a = float(sx * placement->m0 * k), m.c = float(sy * placement->m1 * k);
      m.b = float(sx * placement->m2 * k), m.d = float(sy * placement->m3 * k);
      // The rectangle's corner through the placement, less the box origin through the new terms.
      const double px = (rect.left - placement->ox) * placement->m0 * k + (rect.top - placement->oy) * placement->m1 * k + placement->dx;
      const double py = (rect.left - placement->ox) * placement->m2 * k + (rect.top - placement->oy) * placement->m3 * k + placement->dy;
      // The offsets are solved so that the box corner at left and top lands exactly on the placed
      // corner px, py, whatever rotation or skew the four terms hold.
      m.e = float(px - (d.left * m.a + d.top * m.c));
      m.f = float(py - (d.left * m.b + d.top * m.d));
    }
    WorldMATRIX previous;
    context->ModifyWorldTransform(m, 2, &previous);
    // The services draw into this context, so it must be set before the driver's Draw runs.
    g_state.context = context;
    DrawDriverPicture();
    g_state.desc.Close(&g_state.desc);
    context->SetWorldTransform(previous);
  } else if (result == kVectorNotMyFormat) {
    // The raster reader opens the file by name. Clearing the pointer keeps the shared fclose at
    // the end from closing this stream a second time.
    std::fclose(stream);
    stream = nullptr;
    // The raster fallback: the first raster reader into the rectangle.
    DecodedPIXELS pixels;
    answer = DecodePictureFile(opened, 0, &pixels);
    if (answer == 0 && context) {
      // StretchDIBits needs a device handle, which only a WinDC supplies; on other contexts the
      // picture is decoded but not painted.
      WinDC* win = dynamic_cast<WinDC*>(context);
      if (win && pixels.width > 0 && pixels.height > 0) {
        BITMAPINFO info{};
        // The negative height marks the rows as running from the top down.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), pixels.width, -pixels.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        StretchDIBits(win->hdc(), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                      pixels.width, pixels.height, pixels.pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
      }
    }
  }
  if (stream) std::fclose(stream);
  // The stream is closed by now and the descriptor outlives this call, so the pointer must not
  // stay behind.
  g_state.desc.stream = nullptr;
  return answer;
}

bool RenderVectorPictureFile(const std::string& path, int32_t index, int32_t width, int32_t height,
                             DecodedPIXELS* out) {
  constexpr int32_t kScreenDpi = 96;
  constexpr int64_t kMaxPixels = int64_t(1) << 24;
  // The picture in pixels: the import scale is the screen's while it draws.
  const ImportOUTPUT saved = g_output;
  // The null path empties the search folder as well, so during rendering the file must open at the
  // path given. The caller's settings come back through the saved copy, which each return below
  // has to restore.
  SetImportOutput(0, kScreenDpi, nullptr, 1, 0);
  std::string opened = path;
  // If either side is missing, both are measured from the picture, and the one that was given is
  // not used.
  if (width <= 0 || height <= 0) {
    FILE* stream = OpenPictureStream(&opened);
    if (!stream) {
      g_output = saved;
      return false;
    }
    const int32_t r = RunVectorDriver(nullptr, index, opened, stream, 0);
    std::fclose(stream);
    if (r == 0) {
      const VectorDESC& d = g_state.desc;
      const int32_t upi = std::max(d.unitsPerInch, 1);
      // Driver units to pixels at 96 to the inch: an HPGL box from 0 to 2031 is 2032 * 96 / 1016 =
      // 192 pixels wide. Each side is held to 16384.
      width = int32_t(std::min<int64_t>((std::llabs(int64_t(d.right) - d.left) + 1) * kScreenDpi / upi, 1 << 14));
      height = int32_t(std::min<int64_t>((std::llabs(int64_t(d.bottom) - d.top) + 1) * kScreenDpi / upi, 1 << 14));
      d.Close(&g_state.desc);
    } else if (r == kVectorNotMyFormat) {
      g_output = saved;
      // An unrecognised file is decoded as a raster picture and keeps that picture's own size.
      return DecodePictureFile(opened, 0, out) == 0;
    } else {
      g_output = saved;
      return false;
    }
  }
  // Two sides within their own limit can still be too large together: 16384 by 1024 just fits,
  // 16384 by 16384 does not.
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels) {
    g_output = saved;
    return false;
  }
  HBITMAP bitmap = CreateBitmap(width, height, 1, 32, nullptr);
  int32_t result = -1;
  {
    MemoryDC memory(nullptr, bitmap);
    // A new bitmap's contents are undefined, and the picture paints only its own marks, so the
    // paper is made white first.
    PatBlt(memory, 0, 0, width, height, WHITENESS);
    WinDC context(memory, 1);
    result = DrawVectorPicture(&context, RECT{0, 0, width, height}, index, opened, nullptr);
  }
  // The context was a local of the block above and is gone, so the services must not keep its
  // address.
  g_state.context = nullptr;
  g_output = saved;
  const platform::Surface surface = platform::BitmapToSurface(bitmap);
  DeleteObject(bitmap);
  // The copy below takes width * height pixels from the surface, so a surface of another width is
  // refused.
  if (result != 0 || surface.width() != width) return false;
  out->width = width;
  out->height = height;
  out->pixels.assign(surface.data(), surface.data() + size_t(width) * size_t(height));
  return true;
}
