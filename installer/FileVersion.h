// A file's version and language for the package's File table. Our programs carry them in an
// ELF note (section ".note.kvd.version", owner "KVD", type 1, text "version\0language\0");
// any other file, or one without the note, has neither.
#pragma once

#include "VersionNote.h"

#include <QString>

namespace kvdsetup {

struct FileVersion {
    QString version;  // at most 71 characters
    QString language; // at most 19 characters
};

FileVersion readFileVersion(const QString& path);

} // namespace kvdsetup
