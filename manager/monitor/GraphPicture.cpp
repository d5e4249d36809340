/*
 * Saves the graph image through QSaveFile, so the target file is replaced only when commit()
 * succeeds. A name ending in ".png" goes through Qt's PNG writer. Any other name gets a BMP that
 * bmp32Bytes builds by hand from an RGB32 copy: little-endian headers followed by pixel rows from
 * bottom to top.
 */
#include "monitor/GraphPicture.h"

#include <QFile>
#include <QSaveFile>

#include <cstdint>

namespace kvd {
namespace {

// Low byte first, the little-endian order of BMP header fields.
void put16(QByteArray& b, std::uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
}
void put32(QByteArray& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b.append(static_cast<char>((v >> (8 * k)) & 0xFF));
}

} // namespace

QByteArray bmp32Bytes(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    const auto w = static_cast<std::uint32_t>(image.width());
    const auto h = static_cast<std::uint32_t>(image.height());
    // At 4 bytes a pixel, rows need no padding to a 4-byte boundary. Example: 400×300 gives 480000
    // pixel bytes and a file size of 480054.
    const std::uint32_t imageSize = w * h * 4;
    QByteArray b;
    b.reserve(static_cast<qsizetype>(54 + imageSize));
    b.append("BM", 2);
    put32(b, 54 + imageSize);
    put32(b, 0); // reserved
    put32(b, 54);
    put32(b, 40);
    put32(b, w);
    // A positive height marks bottom-up rows, matching the loop below, which starts at the last
    // scan line.
    put32(b, h);
    put16(b, 1);  // planes
    put16(b, 32); // bits per pixel
    put32(b, 0);  // no compression
    put32(b, imageSize);
    for (int k = 0; k < 4; ++k)
        put32(b, 0); // resolution and colour fields
    for (int y = image.height() - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            b.append(static_cast<char>(qBlue(row[x])));
            b.append(static_cast<char>(qGreen(row[x])));
            b.append(static_cast<char>(qRed(row[x])));
            // The fourth byte is always written as 0, whatever the source's alpha.
            b.append('\0');
        }
    }
    return b;
}

bool saveGraphPicture(const QImage& image, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        if (!image.save(&file, "PNG"))
            return false;
    } else {
        const QByteArray bytes = bmp32Bytes(image);
        if (file.write(bytes) != bytes.size())
            return false;
    }
    return file.commit();
}

} // namespace kvd
