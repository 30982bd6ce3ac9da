#pragma once
// The built-in DXF and HPGL/2 drivers' readings of a file's text, for the tests and the fuzz
// target (the drivers read through their descriptor's stream).

#include <string>

#include "media/vector/vectorpicture.h"

// False when the text is not ASCII DXF; valuesPerInch receives the drawing units per inch.
bool ReadDxfPicture(const std::string& text, VectorPICTURE* out, double* valuesPerInch);
// False when the text does not start as a plot.
bool ReadHpglPicture(const std::string& text, VectorPICTURE* out);
