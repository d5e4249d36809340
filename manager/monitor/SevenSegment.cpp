#include "monitor/SevenSegment.h"

namespace kvd::segments {

std::vector<Lit> layout(const QString& text) {
    std::vector<Lit> lit;
    int cell = static_cast<int>(kCellX.size()) - 1;
    for (qsizetype i = text.size() - 1; i >= 0 && cell >= 0; --i) {
        const QChar c = text[i];
        if (c == u'.') {
            // Belongs to the character on its left, which takes this cell next.
            lit.push_back(
                {Lit::Dot, 0, kCellX[static_cast<std::size_t>(cell)] + kCellWidth, kDotY});
            continue;
        }
        if (c >= u'0' && c <= u'9')
            lit.push_back(
                {Lit::Digit, c.unicode() - u'0', kCellX[static_cast<std::size_t>(cell)], kCellY});
        --cell;
    }
    return lit;
}

} // namespace kvd::segments
