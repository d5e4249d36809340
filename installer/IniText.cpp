/*
 * Reads and edits INI files as lists of text lines. Every call reads the file afresh with
 * readLines and finds a section by case-insensitive name with findSection. Changes go back through
 * writeLines, which replaces the file only once the whole text is written. Keys compare
 * case-insensitively, and blank lines and ';' comment lines are kept.
 */
#include "IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kvdsetup {

namespace {

// Files bigger than this are not INI files the installer deals with.
constexpr qint64 kMaxIniBytes = 4 << 20;

QStringList readLines(const QString& path, bool* exists = nullptr) {
    QFile f(path);
    if (exists)
        *exists = f.exists();
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the first 4 MiB (4194304 bytes) are read. Carriage returns are dropped, so CRLF files
    // read like LF files.
    QString text = QString::fromUtf8(f.read(kMaxIniBytes));
    text.remove(QLatin1Char('\r'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The newline after the last line would leave an empty final entry; dropping it keeps each
    // rewrite from adding a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool writeLines(const QString& path, const QStringList& lines) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString& l : lines)
        f.write((l + QLatin1Char('\n')).toUtf8());
    // commit() puts the new file in place only when every write succeeded. Lines are written with
    // '\n', so a CRLF file comes back with LF endings.
    return f.commit();
}

// "[name]" gives name.
bool sectionName(const QString& line, QString* name) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    *name = t.mid(1, close < 0 ? -1 : close - 1).trimmed();
    return true;
}

bool isEntry(const QString& line) {
    const QString t = line.trimmed();
    // Any other non-blank line counts as an entry, even one without '='.
    return !t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('['));
}

QString entryKey(const QString& line) {
    // A line without '=' is its own key.
    return line.section(QLatin1Char('='), 0, 0).trimmed();
}

// The range [first, end) of the lines of `section` after its header; first = -1 when the
// section is missing.
void findSection(const QStringList& lines, const QString& section, int* header, int* end) {
    *header = -1;
    *end = int(lines.size());
    // The first section with the name wins, and it ends at the next header of any name or at the
    // end of the file; later sections with the same name are not seen.
    for (int i = 0; i < lines.size(); ++i) {
        QString name;
        if (!sectionName(lines.at(i), &name))
            continue;
        if (*header >= 0) {
            *end = i;
            return;
        }
        if (name.compare(section, Qt::CaseInsensitive) == 0)
            *header = i;
    }
}

} // namespace

bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value) {
    QStringList lines = readLines(path);
    int header, end;
    findSection(lines, section, &header, &end);
    const QString entry = key + QLatin1Char('=') + value;
    // A missing section is appended at the end of the file with its one entry.
    if (header < 0) {
        lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        return writeLines(path, lines);
    }
    int lastEntry = header;
    for (int i = header + 1; i < end; ++i) {
        if (!isEntry(lines.at(i)))
            continue;
        lastEntry = i;
        if (entryKey(lines.at(i)).compare(key, Qt::CaseInsensitive) == 0) {
            // The whole line is replaced, so the key's spelling becomes the one passed in.
            lines[i] = entry;
            return writeLines(path, lines);
        }
    }
    // A new key goes after the section's last entry, ahead of any trailing blank or comment lines,
    // or right after the header when the section has no entries.
    lines.insert(lastEntry + 1, entry);
    return writeLines(path, lines);
}

bool removeProfileString(const QString& path, const QString& section, const QString& key) {
    bool exists = false;
    QStringList lines = readLines(path, &exists);
    if (!exists)
        return true;
    int header, end;
    findSection(lines, section, &header, &end);
    if (header < 0)
        return true;
    bool others = false;
    // Walking backwards lets removeAt drop a line without shifting the lines still to be visited.
    // Every matching key is removed.
    for (int i = end - 1; i > header; --i) {
        if (!isEntry(lines.at(i)))
            continue;
        if (entryKey(lines.at(i)).compare(key, Qt::CaseInsensitive) == 0)
            lines.removeAt(i);
        else
            others = true;
    }
    // With no other entries left, the header and every line up to the next header go too.
    // findSection runs again because the removals moved the end.
    if (!others) {
        findSection(lines, section, &header, &end);
        for (int i = end - 1; i >= header; --i)
            lines.removeAt(i);
    }
    bool anything = false;
    for (const QString& l : lines)
        anything = anything || !l.trimmed().isEmpty();
    if (!anything)
        return QFile::remove(path);
    return writeLines(path, lines);
}

bool readProfileString(const QString& path, const QString& section, const QString& key,
                       QString* value) {
    for (const QString& line : profileSectionLines(path, section)) {
        if (entryKey(line).compare(key, Qt::CaseInsensitive) == 0) {
            *value = line.section(QLatin1Char('='), 1).trimmed();
            return true;
        }
    }
    return false;
}

// Header names in file order, duplicates included.
QStringList profileSections(const QString& path) {
    QStringList names;
    for (const QString& line : readLines(path)) {
        QString name;
        if (sectionName(line, &name))
            names << name;
    }
    return names;
}

QStringList profileSectionLines(const QString& path, const QString& section) {
    const QStringList lines = readLines(path);
    int header, end;
    findSection(lines, section, &header, &end);
    QStringList out;
    if (header < 0)
        return out;
    for (int i = header + 1; i < end; ++i) {
        if (isEntry(lines.at(i)))
            out << lines.at(i).trimmed();
    }
    return out;
}

} // namespace kvdsetup
