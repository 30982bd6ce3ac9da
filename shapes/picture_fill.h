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

// The picture of a fill as pixels: a BMP file as it is, any other picture the importers
// cannot open as the missing-picture placeholder. False when there is no such file.
bool LoadFillPicture(const std::string& name, platform::Surface* out);
