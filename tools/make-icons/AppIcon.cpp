// The program's icon for the desktop: a drive with a lit display that shows a wave, drawn in
// a 64-unit square and scaled, so every size is drawn, not resampled.
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace kvd::icons {

QImage appIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 64.0, size / 64.0);

        // The housing, with a lighter front plate.
        const QColor ink(0x2b, 0x3a, 0x4a);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(QColor(0x5d, 0x6d, 0x7e));
        p.drawRoundedRect(QRectF(8, 3, 48, 58), 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xc9, 0xd1, 0xda));
        p.drawRoundedRect(QRectF(12, 7, 40, 50), 4, 4);

        // The display with a wave on it: what the tool set watches.
        p.setBrush(QColor(0x1d, 0x2b, 0x36));
        p.drawRoundedRect(QRectF(15, 10, 34, 20), 2, 2);
        QPainterPath wave;
        for (int i = 0; i <= 60; ++i) {
            const double x = 18 + 28.0 * i / 60;
            const double y = 20 - 6 * std::sin(2 * std::numbers::pi * i / 30.0);
            i == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0x5c, 0xe0, 0x8a), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(wave);

        // Keys and the knob.
        p.setPen(QPen(ink, 1));
        p.setBrush(QColor(0x2e, 0xa0, 0x5a));
        p.drawRoundedRect(QRectF(16, 36, 9, 6), 1.5, 1.5);
        p.setBrush(QColor(0xd6, 0x45, 0x45));
        p.drawRoundedRect(QRectF(16, 46, 9, 6), 1.5, 1.5);
        p.setBrush(QColor(0x2f, 0x7b, 0xd8));
        p.drawEllipse(QPointF(39, 44), 8, 8);
        p.setPen(QPen(QColor(0xff, 0xff, 0xff), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(39, 44), QPointF(43.5, 39.5));
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace kvd::icons
