/*
 * Encodes an image to BMP bytes in memory, then hands them to the atomic writer, so a failed
 * encoding never reaches the disk. Both bitmap overloads end in SaveImageToBmp.
 */
#include "export/BmpFile.h"

#include "export/BmpEncoder.h"
#include "render/surface/DC.h"

#include <cerrno>
#include <cstring>

namespace output {

namespace {

BOOL Invalid(FileError* error) {
    if (error) {
        error->code = EINVAL;
        error->reason = std::strerror(EINVAL);
    }
    return FALSE;
}

} // namespace

BOOL SaveImageToBmp(const QImage& image, const std::string& path, int bitCount, FileError* error,
                    int pelsPerMeter) {
    const std::vector<std::uint8_t> file = EncodeBmpBytes(image, bitCount, pelsPerMeter);
    // No bytes counts as invalid input and reports EINVAL; a failed write reports through
    // WriteFileAtomically instead.
    if (file.empty()) {
        return Invalid(error);
    }
    return WriteFileAtomically(path, file, error) ? TRUE : FALSE;
}

BOOL SaveBitmapToFile(HBITMAP bitmap, const std::string& path, int bitCount, FileError* error) {
    if (!bitmap) {
        return Invalid(error);
    }
    return SaveImageToBmp(bitmap->image, path, bitCount, error);
}

BOOL SaveBitmapToFile(HBITMAP bitmap, const std::string& path, FileError* error) {
    return SaveBitmapToFile(bitmap, path, BitCountForDisplayDepth(DisplayBitsPerPixel()), error);
}

std::string BmpPathFor(const std::string& chosen) {
    // On a shorter name the subtraction would wrap round and substr would throw.
    if (chosen.size() >= 4) {
        std::string tail = chosen.substr(chosen.size() - 4);
        for (char& c : tail) {
            // UTF-8 bytes above 127 can be negative as char, which tolower must not be given.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        if (tail == ".bmp") {
            return chosen;
        }
    }
    return chosen + ".bmp";
}

} // namespace output
