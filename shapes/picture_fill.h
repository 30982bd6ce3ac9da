#pragma once
// The pictures of picture fills: found in the title's media folders and tiled over the shape.

#include <string>

#include "platform/surface.h"
#include "shapes/fillstruct.h"

class CorvaneDoc;

// The title whose picture folder fill pictures are found in while drawing (null: none, and
// only absolute names are opened).
void SetFillPictureDocument(const CorvaneDoc* document);
const CorvaneDoc* GetFillPictureDocument();
// Sets the document for the life of a draw and gives the one before back.
class FillPictureDocumentSCOPE {
 public:
  explicit FillPictureDocumentSCOPE(const CorvaneDoc* document) : previous_(GetFillPictureDocument()) {
    SetFillPictureDocument(document);
  }
  ~FillPictureDocumentSCOPE() { SetFillPictureDocument(previous_); }
  FillPictureDocumentSCOPE(const FillPictureDocumentSCOPE&) = delete;
  FillPictureDocumentSCOPE& operator=(const FillPictureDocumentSCOPE&) = delete;

 private:
  const CorvaneDoc* previous_;
};

// The picture of a fill as pixels: any picture the image cache reads (a BMP file as it is
// without one), any other as the missing-picture placeholder. False when there is no such file.
bool LoadFillPicture(const std::string& name, platform::Surface* out);
