// INI files as the installer writes and reads them outside Setup.inf: the entries of
// [INIFILE], the update state in bin/invapp.ini and the sections of the update-state source.
// Sections and keys are found without regard to case; a write keeps every other line as it
// was.
#pragma once

#include <QString>
#include <QStringList>

namespace kvdsetup {

// Sets `key` in `section` (both added when missing; the file and its folder are created).
bool writeProfileString(const QString& path, const QString& section, const QString& key,
                        const QString& value);
// Removes `key` from `section`; a section left without entries goes, and so does a file left
// without sections. True when the file is as asked afterwards (also when it never had it).
bool removeProfileString(const QString& path, const QString& section, const QString& key);
// The value of `key`, or nothing when the file, section or key is missing.
bool readProfileString(const QString& path, const QString& section, const QString& key,
                       QString* value);
// The section names in file order.
QStringList profileSections(const QString& path);
// The "key=value" lines of a section (comments and blank lines left out).
QStringList profileSectionLines(const QString& path, const QString& section);

} // namespace kvdsetup
