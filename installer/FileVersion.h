// A file's version and language for the package's File table. Our programs carry them in an
// ELF note (section ".note.kvd.version", owner "KVD", type 1, text "version\0language\0");
// any other file, or one without the note, has neither.
#pragma once

#include <QString>

namespace kvdsetup {

struct FileVersion {
    QString version;  // at most 71 characters
    QString language; // at most 19 characters
};

FileVersion readFileVersion(const QString& path);

} // namespace kvdsetup

// Gives the program this line appears in (at namespace scope, once) its version and language:
// KVDSETUP_VERSION_NOTE("1.34.0.0", "1033").
#define KVDSETUP_VERSION_NOTE(version, language)                                                   \
    asm(".pushsection .note.kvd.version,\"a\",@note\n"                                             \
        ".balign 4\n"                                                                              \
        ".long 4\n"                                                                                \
        ".long 2f - 1f\n"                                                                          \
        ".long 1\n"                                                                                \
        ".asciz \"KVD\"\n"                                                                         \
        "1: .asciz \"" version "\"\n"                                                              \
        ".asciz \"" language "\"\n"                                                                \
        "2: .balign 4\n"                                                                           \
        ".popsection\n")
