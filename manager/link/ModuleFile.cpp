/*
 * Saves and loads sg2comfile.ini as plain lines. The file holds the port entry, the module MAC
 * when the entry is "TCPIP", then a count and MAC/name pairs. Writing tries the main folder and
 * falls back to the second one; reading opens from the main folder or else the fallback and parses
 * in the same line order. nameModules then applies the loaded pairs to a fresh search result.
 */
#include "link/ModuleFile.h"

#include "core/TextLines.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace kvd {
namespace {

bool writeTo(const QString& path, const QByteArray& text) {
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves any earlier file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    f.write(text);
    return f.commit();
}

// The file is small; a damaged one of any size must not exhaust memory.
constexpr qint64 kMaxModuleFile = 256 * 1024;

} // namespace

bool writeModuleFile(const QString& folder, const QString& fallbackFolder, const QString& portEntry,
                     const QString& lastMac, const std::vector<ModuleEntry>& modules) {
    // For "TCPIP" with two modules the text is seven lines: entry, MAC, "2", then MAC and name
    // twice.
    QString text = portEntry + u'\n';
    if (portEntry == u"TCPIP")
        text += lastMac + u'\n';
    // With no modules the count line is left out as well.
    if (!modules.empty()) {
        text += QString::number(modules.size()) + u'\n';
        for (const ModuleEntry& m : modules) {
            text += QString::fromStdString(m.mac) + u'\n';
            // A single blank keeps the line when the module has no name.
            text += (m.name.empty() ? QStringLiteral(" ") : QString::fromStdString(m.name)) + u'\n';
        }
    }
    const QByteArray bytes = text.toUtf8();
    if (writeTo(QDir(folder).filePath(kModuleFile), bytes))
        return true;
    // The fallback is tried only after the main folder fails; an empty fallback then gives false.
    return !fallbackFolder.isEmpty() && writeTo(QDir(fallbackFolder).filePath(kModuleFile), bytes);
}

std::optional<ModuleFile> readModuleFile(const QString& folder, const QString& fallbackFolder) {
    QFile f(QDir(folder).filePath(kModuleFile));
    if (!f.open(QIODevice::ReadOnly)) {
        if (fallbackFolder.isEmpty())
            return std::nullopt;
        f.setFileName(QDir(fallbackFolder).filePath(kModuleFile));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
    }
    // The size is checked on whichever file opened; it is then closed and read again by name under
    // the size cap.
    if (f.size() <= 3)
        return std::nullopt;
    f.close();
    const auto lines = readTextLines(f.fileName(), kMaxModuleFile);
    if (!lines || lines->isEmpty())
        return std::nullopt;
    const QStringList& l = *lines;
    ModuleFile file;
    file.portEntry = l[0];
    qsizetype next = 1;
    if (file.portEntry == u"TCPIP")
        file.lastMac = l.value(next++);
    // The count cannot promise more pairs than the file holds.
    const int count = leadingInt(l.value(next++));
    // Ends at the file's end even when the count promises more; a last MAC without a name line
    // gets an empty name.
    for (int i = 0; i < count && next < l.size(); ++i) {
        const QString mac = l[next++];
        // Trimmed, so the single blank written for a module without a name reads back as empty.
        const QString name = l.value(next++).trimmed();
        file.names.append({mac, name});
    }
    return file;
}

void nameModules(std::vector<ModuleEntry>& modules, const ModuleFile& file) {
    // MACs compare as exact text, case included; if the file lists a MAC twice, the later pair
    // wins.
    for (ModuleEntry& m : modules)
        for (const auto& [mac, name] : file.names)
            if (mac.toStdString() == m.mac)
                m.name = name.toStdString();
}

} // namespace kvd
