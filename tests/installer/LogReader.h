// The messages of an installer log file without their date-time prefix: "text" for an
// information line, "ERROR: text" for an error line.
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kvdsetuptest {

inline QStringList logMessages(const QString& path) {
    QFile file(path);
    QStringList messages;
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    const QString tag = QStringLiteral("INSTALL:\t");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(tag);
        if (at >= 0)
            messages << line.mid(at + tag.size());
    }
    return messages;
}

} // namespace kvdsetuptest
