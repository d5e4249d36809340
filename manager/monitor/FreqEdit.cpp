#include "monitor/FreqEdit.h"

#include <QRegularExpression>

#include <cmath>

namespace kvd::freq {

std::optional<double> parseNumber(const QString& text) {
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)\s*$)"));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool withinLimits(double hz, int lower, int upper) {
    // Limits are in hundredths; the 1e-6 Hz allowance lets 50.01, read as slightly less or more,
    // still match a limit of 5001.
    return hz <= upper * 0.01 + 0.000001 && hz >= lower * 0.01 - 0.000001;
}

std::uint16_t toWord(double hz) {
    // The small lift keeps 50.01 at 5001 after truncation. Results at or below zero become 0, and
    // results at or above 65535 become 65535.
    const double hundredths = std::trunc((hz + 0.00001) * 100);
    if (hundredths <= 0)
        return 0;
    if (hundredths >= 65535)
        return 65535;
    return static_cast<std::uint16_t>(hundredths);
}

} // namespace kvd::freq
