#pragma once
// Writes a bitmap to a BMP file whose depth follows the display's (24 bits on every current
// display), through WriteFileAtomically: the file is complete or untouched.
//
// path is the platform's own file name (UTF-8), used as it is. Returns TRUE once the file
// holds the whole image; FALSE for a null bitmap or a file that could not be written, with
// the system's reason in *error.

#include "export/AtomicFile.h"
#include "render/surface/Gdi.h"

#include <string>

namespace output {

BOOL SaveBitmapToFile(HBITMAP bitmap, const std::string& path, FileError* error = nullptr);
// The same at a chosen bit count (1, 4, 8 or 24).
BOOL SaveBitmapToFile(HBITMAP bitmap, const std::string& path, int bitCount, FileError* error);
// pelsPerMeter, when not 0, records the image's resolution.
BOOL SaveImageToBmp(const QImage& image, const std::string& path, int bitCount, FileError* error,
                    int pelsPerMeter = 0);

// The name a save writes to: the chosen name with ".bmp" appended unless it already ends in
// ".bmp" in any letter case.
std::string BmpPathFor(const std::string& chosen);

} // namespace output
