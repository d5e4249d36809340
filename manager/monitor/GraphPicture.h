// The graph window as a picture file: an uncompressed 32-bit BMP as the window has always
// written it, or a PNG.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kvd {

// File header (54-byte offset), 40-byte info header, rows bottom first, 4 bytes a pixel
// (blue, green, red, 0).
QByteArray bmp32Bytes(const QImage& image);

// Writes the BMP, or a PNG when the name ends in ".png" (without regard to case). False when
// the file cannot be made or written.
bool saveGraphPicture(const QImage& image, const QString& path);

} // namespace kvd
