/*
 * Reads a file's version and language from an ELF note, accepting only a little-endian ELF read on
 * a little-endian host. findNoteSection walks the section headers, matches names from the
 * section-name string table and returns the first matching section's bytes. noteText then picks
 * out the description of the "KVD" note of type 1, which is split at NUL bytes. Any failure leaves
 * both fields empty.
 */
#include "FileVersion.h"

#include <QFile>

#include <elf.h>

#include <cstring>

namespace kvdsetup {

namespace {

constexpr char kSectionName[] = ".note.kvd.version";
constexpr char kOwner[] = "KVD";
constexpr quint32 kNoteType = 1;
constexpr qint64 kMaxNoteBytes = 4096;

// Reads `size` bytes at `offset`, or nothing when the file is shorter.
bool readAt(QFile& file, quint64 offset, void* into, qint64 size) {
    // A short read counts as failure, so partial headers are never used.
    return file.seek(qint64(offset)) && file.read(static_cast<char*>(into), size) == size;
}

template <class Ehdr, class Shdr> QByteArray findNoteSection(QFile& file) {
    Ehdr eh;
    // The entry size must match the struct, so entry i lies at e_shoff + i × sizeof(Shdr); the cap
    // of 4096 bounds the loop.
    if (!readAt(file, 0, &eh, sizeof eh) || eh.e_shentsize != sizeof(Shdr) ||
        eh.e_shstrndx >= eh.e_shnum || eh.e_shnum > 4096)
        return {};
    Shdr names;
    if (!readAt(file, eh.e_shoff + quint64(eh.e_shstrndx) * sizeof(Shdr), &names, sizeof names))
        return {};
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        Shdr sh;
        if (!readAt(file, eh.e_shoff + quint64(i) * sizeof(Shdr), &sh, sizeof sh))
            return {};
        if (sh.sh_name >= names.sh_size)
            continue;
        // The buffer holds the name plus its terminating NUL, so a longer name that merely begins
        // with ".note.kvd.version" does not match.
        char name[sizeof kSectionName] = {};
        if (!readAt(file, names.sh_offset + sh.sh_name, name, sizeof name) ||
            std::memcmp(name, kSectionName, sizeof name) != 0)
            continue;
        if (sh.sh_size > quint64(kMaxNoteBytes))
            return {};
        QByteArray bytes(qsizetype(sh.sh_size), '\0');
        if (!readAt(file, sh.sh_offset, bytes.data(), bytes.size()))
            return {};
        return bytes;
    }
    return {};
}

// The description of our note among the notes of a section.
QByteArray noteText(const QByteArray& section) {
    // A note is a 12-byte header (name size, description size, type), followed by the name and the
    // description, each padded to 4 bytes. Example: owner "KVD" has name size 4, so the
    // description starts 16 bytes in. A 10-byte description pads to 12, so the next note begins 28
    // bytes later.
    auto align4 = [](quint64 n) { return (n + 3) & ~quint64(3); };
    quint64 at = 0;
    while (at + 12 <= quint64(section.size())) {
        quint32 head[3];
        std::memcpy(head, section.constData() + at, sizeof head);
        const quint64 nameAt = at + 12;
        const quint64 descAt = nameAt + align4(head[0]);
        const quint64 end = descAt + align4(head[1]);
        if (descAt + head[1] > quint64(section.size()))
            return {};
        if (head[2] == kNoteType && head[0] == sizeof kOwner &&
            std::memcmp(section.constData() + nameAt, kOwner, sizeof kOwner) == 0)
            return section.mid(qsizetype(descAt), qsizetype(head[1]));
        at = end;
    }
    return {};
}

} // namespace

FileVersion readFileVersion(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    unsigned char ident[EI_NIDENT];
    // Headers are copied into host structs exactly as they lie on disk, so fields read correctly
    // only when both the file and the host are little-endian.
    if (!readAt(file, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0 ||
        ident[EI_DATA] != ELFDATA2LSB || Q_BYTE_ORDER != Q_LITTLE_ENDIAN)
        return {};
    QByteArray section;
    if (ident[EI_CLASS] == ELFCLASS64)
        section = findNoteSection<Elf64_Ehdr, Elf64_Shdr>(file);
    else if (ident[EI_CLASS] == ELFCLASS32)
        section = findNoteSection<Elf32_Ehdr, Elf32_Shdr>(file);
    // "1.2.3\0en\0" splits into "1.2.3", "en" and an empty tail. With no note, the empty text
    // gives a single empty part, so both fields stay empty.
    const QList<QByteArray> parts = noteText(section).split('\0');
    FileVersion result;
    if (!parts.isEmpty())
        result.version = QString::fromUtf8(parts.at(0)).left(71);
    if (parts.size() > 1)
        result.language = QString::fromUtf8(parts.at(1)).left(19);
    return result;
}

} // namespace kvdsetup
