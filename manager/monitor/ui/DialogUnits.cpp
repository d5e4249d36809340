#include "monitor/ui/DialogUnits.h"

#include <QFontMetrics>

namespace kvd {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics m(font);
    // The average width of the 52 letters, rounded, as the template mapping takes it.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseX_ = std::max(1, (m.horizontalAdvance(letters) / 26 + 1) / 2);
    baseY_ = std::max(1, m.height());
}

int DialogUnits::x(int units) const {
    return (units * baseX_ + 2) / 4;
}

int DialogUnits::y(int units) const {
    return (units * baseY_ + 4) / 8;
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    return {x(left), y(top), x(width), y(height)};
}

QFont monitorDialogFont() {
    return QFont(QStringLiteral("Tahoma"), 10);
}

} // namespace kvd
