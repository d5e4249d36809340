// The file version a program carries for the installer's package, in an ELF note that
// readFileVersion() (FileVersion.h) finds. Plain C++, so any program or library can use it.
#pragma once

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
