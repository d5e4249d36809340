// The families of pictures the generator writes. A new family adds its function here.
#include "Art.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace kvd::art {

std::vector<ArtDef> allArt() {
    std::vector<ArtDef> all;
    // The families are concatenated and then sorted by id, so the result is ascending whatever
    // order the families are listed in here.
    for (auto family : {monitorArt, keypadArt}) {
        const auto defs = family();
        all.insert(all.end(), defs.begin(), defs.end());
    }
    std::sort(all.begin(), all.end(), [](const ArtDef& a, const ArtDef& b) { return a.id < b.id; });
    return all;
}

QImage render(const ArtDef& def, double scale) {
    // The size is rounded: a width of 15 at scale 1.5 gives 22.5, which qRound makes 23.
    QImage image(qRound(def.width * scale), qRound(def.height * scale),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // After the scaling, each draw function works in its picture's own pixels at any scale.
    p.scale(scale, scale);
    def.draw(p);
    // Ends painting before the image is returned.
    p.end();
    return image;
}

QFont labelFont(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    // Without hinting, glyphs are not snapped to the pixel grid, so labels scale evenly with the
    // painter.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

} // namespace kvd::art
