/*
 * Turns a run of pages into one PDF through cairo, then leaves it in the print folder or hands it
 * to CUPS. GetDefaultPrinter fills the settings a PrinterDC is built from, and a non-empty folder
 * in them decides the route. StartDoc creates the State that later calls work on, StartPage and
 * EndPage bracket the drawing, and EndDoc or AbortDoc takes the State away again. Calls out of
 * that order are refused with -1, or false when drawing. Drawing coordinates are printer dots,
 * mapped to points by one scale set in StartDoc.
 */
#include "platform/printer.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace platform {

namespace {

std::mutex g_folderLock;
std::string g_printFolder;

// A4, the paper of the print folder.
constexpr double kA4WidthPt = 595.2756;   // 210 mm
constexpr double kA4HeightPt = 841.8898;  // 297 mm
constexpr int kFolderDotsPerInch = 300;
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// A file name made of the document's name: letters, digits, blanks, dots, dashes and underlines
// kept, anything else (slashes above all) made an underline.
std::string SafeFileStem(const std::string& name) {
  std::string stem;
  // Works on bytes, so a two-byte UTF-8 letter becomes two underlines.
  for (unsigned char c : name) {
    if (stem.size() >= 100) break;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '.' || c == '-' || c == '_';
    stem += keep ? char(c) : '_';
  }
  while (!stem.empty() && (stem.front() == '.' || stem.front() == ' ')) stem.erase(stem.begin());
  // With leading dots and blanks gone the file is never a hidden one; a name such as "..." leaves
  // nothing and becomes "document".
  return stem.empty() ? std::string("document") : stem;
}

}  // namespace

void SetPrintFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_printFolder = folder;
}

const std::string& PrintFolder() { return g_printFolder; }

bool GetDefaultPrinter(PrinterINFO* out) {
  *out = PrinterINFO{};
  // The folder wins before CUPS is asked, and the name stays empty.
  if (!PrintFolder().empty()) {
    out->folder = PrintFolder();
    out->paperWidthPt = kA4WidthPt;
    out->paperHeightPt = kA4HeightPt;
    out->dotsPerInch = kFolderDotsPerInch;
    return true;
  }
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return false;
  out->name = dest->name ? dest->name : "";
  // These values stand when the destination's own media or resolution can't be had.
  out->paperWidthPt = kA4WidthPt;
  out->paperHeightPt = kA4HeightPt;
  out->dotsPerInch = 300;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    cups_size_t size{};
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size) && size.width > 0 && size.length > 0) {
      out->paperWidthPt = size.width * kPointsPerHundredthMm;
      out->paperHeightPt = size.length * kPointsPerHundredthMm;
    }
    if (ipp_attribute_t* res = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
      int y = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int x = ippGetResolution(res, 0, &y, &units);
      // 118 dots per centimetre give int(299.72 + 0.5) = 300 per inch.
      const int dpi = units == IPP_RES_PER_CM ? int(x * 2.54 + 0.5) : x;
      // Only the horizontal resolution counts; a value out of range leaves 300.
      if (dpi >= 72 && dpi <= 2400) out->dotsPerInch = dpi;
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return !out->name.empty();
}

// Exists exactly while a document is open, so a null state_ means none is.
struct PrinterDC::State {
  cairo_surface_t* pdf = nullptr;
  cairo_t* cr = nullptr;
  std::string file;
  std::string documentName;
  bool inPage = false;
  bool temporary = false;  // a spool file for CUPS, removed once sent
};

PrinterDC::PrinterDC(const PrinterINFO& info) : info_(info) {
  // A4 at 300 dots per inch gives 2480 by 3508; the lower bound of 1 keeps a zero paper size from
  // making an empty device.
  horzRes_ = std::max(1, int(info.paperWidthPt / 72.0 * info.dotsPerInch + 0.5));
  vertRes_ = std::max(1, int(info.paperHeightPt / 72.0 * info.dotsPerInch + 0.5));
}

PrinterDC::~PrinterDC() {
  // A document never ended is discarded, not printed.
  if (state_) AbortDoc();
}

int PrinterDC::StartDoc(const std::string& documentName) {
  if (state_) return -1;
  // Kept local until everything has succeeded, so a failed start leaves the device free for
  // another try.
  auto state = std::make_unique<State>();
  state->documentName = documentName;
  if (!info_.folder.empty()) {
    const std::string stem = info_.folder + "/" + SafeFileStem(documentName);
    state->file = stem + ".pdf";
    // Existing files are not overwritten: "x.pdf", then "x-2.pdf", up to "x-9999.pdf".
    for (int n = 2; Exists(state->file) && n < 10000; ++n) state->file = stem + "-" + std::to_string(n) + ".pdf";
    if (Exists(state->file)) return -1;
  } else {
    char name[] = "/tmp/cvplayer-print-XXXXXX";
    // mkstemp creates the file and so reserves the name; cairo opens it again by name, hence the
    // close.
    const int fd = mkstemp(name);
    if (fd < 0) return -1;
    close(fd);
    state->file = name;
    state->temporary = true;
  }
  state->pdf = cairo_pdf_surface_create(state->file.c_str(), info_.paperWidthPt, info_.paperHeightPt);
  // cairo reports failure through an error surface, not null, so it is destroyed here too.
  if (cairo_surface_status(state->pdf) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(state->pdf);
    std::remove(state->file.c_str());
    return -1;
  }
  cairo_pdf_surface_set_metadata(state->pdf, CAIRO_PDF_METADATA_TITLE, documentName.c_str());
  state->cr = cairo_create(state->pdf);
  // At 300 dots per inch the factor is 0.24, so dot 2480 lands at 595.2 points.
  cairo_scale(state->cr, 72.0 / info_.dotsPerInch, 72.0 / info_.dotsPerInch);
  state_ = std::move(state);
  return 1;
}

int PrinterDC::StartPage() {
  if (!state_ || state_->inPage) return -1;
  state_->inPage = true;
  return 1;
}

int PrinterDC::EndPage() {
  if (!state_ || !state_->inPage) return -1;
  state_->inPage = false;
  cairo_show_page(state_->cr);
  return cairo_status(state_->cr) == CAIRO_STATUS_SUCCESS ? 1 : -1;
}

int PrinterDC::EndDoc() {
  if (!state_ || state_->inPage) return -1;
  // Ownership is taken first, so every return below leaves the device ready for a new StartDoc.
  std::unique_ptr<State> s = std::move(state_);
  cairo_destroy(s->cr);
  // Finishing writes out the rest of the PDF; only the status read after it tells whether the
  // whole file was written.
  cairo_surface_finish(s->pdf);
  const bool written = cairo_surface_status(s->pdf) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s->pdf);
  if (!written) {
    std::remove(s->file.c_str());
    return -1;
  }
  if (!s->temporary) {
    output_ = s->file;
    return 1;
  }
  // The answer is the job's id, 0 on failure; the spool file goes either way.
  const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, info_.name.c_str(), s->file.c_str(),
                                 s->documentName.empty() ? "cvplayer" : s->documentName.c_str(), 0, nullptr);
  std::remove(s->file.c_str());
  return job > 0 ? 1 : -1;
}

int PrinterDC::AbortDoc() {
  if (!state_) return -1;
  std::unique_ptr<State> s = std::move(state_);
  cairo_destroy(s->cr);
  cairo_surface_finish(s->pdf);
  cairo_surface_destroy(s->pdf);
  std::remove(s->file.c_str());
  return 1;
}

bool PrinterDC::StretchImage(int x, int y, int w, int h, const Surface& image, int sx, int sy, int sw, int sh) {
  if (!state_ || !state_->inPage || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
  sx = std::max(sx, 0);
  sy = std::max(sy, 0);
  sw = std::min(sw, image.width() - sx);
  sh = std::min(sh, image.height() - sy);
  if (sw <= 0 || sh <= 0) return false;
  // RGB24 holds 32-bit pixels with the top byte unused, which is the layout of Pixel32.
  cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
  if (cairo_surface_status(piece) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(piece);
    return false;
  }
  cairo_surface_flush(piece);
  unsigned char* data = cairo_image_surface_get_data(piece);
  const int stride = cairo_image_surface_get_stride(piece);
  for (int row = 0; row < sh; ++row) {
    const Pixel32* src = image.row(sy + row) + sx;
    // cairo's stride is in bytes and may exceed sw * 4, so each row is addressed through it.
    auto* dst = reinterpret_cast<uint32_t*>(data + size_t(row) * size_t(stride));
    std::copy(src, src + sw, dst);
  }
  cairo_surface_mark_dirty(piece);
  cairo_t* cr = state_->cr;
  cairo_save(cr);
  // The clip is set while units are still dots, before the translation and scale below change
  // them.
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  // From here one unit is one source pixel: a piece 100 wide drawn 400 wide is scaled by 4.
  cairo_scale(cr, double(w) / sw, double(h) / sh);
  cairo_set_source_surface(cr, piece, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  // Drops the clip and the image's scale, leaving the dot scale for the next image.
  cairo_restore(cr);
  cairo_surface_destroy(piece);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace platform
