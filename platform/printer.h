#pragma once
// The printer: the default destination of CUPS, or a folder standing in for it, printed to as a
// printer device context is (StartDoc, StartPage, EndPage, EndDoc, AbortDoc, the device's size in
// dots, StretchDIBits in halftone mode). Each document becomes one PDF of the printer's paper
// size, sent to CUPS when it ends, or written into the print folder.

#include <memory>
#include <string>

#include "platform/surface.h"

namespace platform {

struct PrinterINFO {
  std::string name;           // the CUPS destination; empty when printing into the folder
  std::string folder;         // the print folder, else empty
  double paperWidthPt = 0;    // paper size in points (1/72 inch)
  double paperHeightPt = 0;
  int dotsPerInch = 300;
};

// Documents print into this folder instead of a printer (headless runs, tests); empty stops it.
// Printing into the folder uses A4 paper at 300 dots per inch, so that what is printed does not
// depend on the machine.
void SetPrintFolder(const std::string& folder);
const std::string& PrintFolder();

// The default printer's settings, as the print dialog's default-printer query gives them; false
// when there is no print folder and CUPS names no default destination.
bool GetDefaultPrinter(PrinterINFO* out);

class PrinterDC {
 public:
  explicit PrinterDC(const PrinterINFO& info);
  ~PrinterDC();
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  // GetDeviceCaps HORZRES and VERTRES: the paper in dots.
  int HorzRes() const { return horzRes_; }
  int VertRes() const { return vertRes_; }

  // Positive on success, as the GDI calls answer.
  int StartDoc(const std::string& documentName);
  int StartPage();
  int EndPage();
  int EndDoc();
  int AbortDoc();

  // Part of `image` (sx, sy, sw, sh) drawn into the device rectangle (x, y, w, h) in dots,
  // smoothly scaled as halftone stretching does. Only between StartPage and EndPage.
  bool StretchImage(int x, int y, int w, int h, const Surface& image, int sx, int sy, int sw, int sh);

  // The file the last document was written to (the folder's PDF), for the caller to report.
  const std::string& OutputFile() const { return output_; }

 private:
  struct State;
  PrinterINFO info_;
  int horzRes_ = 0, vertRes_ = 0;
  std::unique_ptr<State> state_;
  std::string output_;
};

}  // namespace platform
