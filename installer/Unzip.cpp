/*
 * Unpacks a zip archive with minizip into a folder, entry by entry in the archive's order, and
 * stops at the first entry that fails. unpackArchive opens the archive and walks its entries. It
 * checks each stored name with isSafeEntryName, creates the parent folders, and hands each file to
 * extractCurrent, which streams it to disk and sets owner-only permissions. Errors are minizip's
 * negative codes or the two codes of its own, logged with the entry's 1-based number.
 */
#include "Unzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unzip.h>

#include <sys/stat.h>

namespace kvdsetup {

// Backslashes count as separators, so "..\\x" is refused too. Only a whole ".." piece is refused:
// "a/..b" passes, and so does "a//b".
bool isSafeEntryName(const QString& name) {
    if (name.isEmpty())
        return false;
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (n.startsWith(QLatin1Char('/')))
        return false;
    if (n.size() >= 2 && n.at(1) == QLatin1Char(':'))
        return false; // "C:..." names a drive
    for (const QString& piece : n.split(QLatin1Char('/'))) {
        if (piece == QLatin1String(".."))
            return false;
    }
    return true;
}

namespace {

// Writes the current entry to `path`; 0 or an error number.
int extractCurrent(unzFile zip, const QString& path, bool executable) {
    // From here on, every return after a successful open closes the entry first.
    int rc = unzOpenCurrentFile(zip);
    if (rc != UNZ_OK)
        return rc;
    QFile out(path);
    // A name that exists as a link (only an earlier entry could have made one, and none does)
    // is replaced, never followed.
    QFile::remove(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        unzCloseCurrentFile(zip);
        return kUnzipWriteFailed;
    }
    // The entry is read in 64 KiB chunks: a positive count is data, 0 is the end, and a negative
    // value is minizip's error, which is returned as is.
    char buffer[65536];
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            unzCloseCurrentFile(zip);
            return n;
        }
        if (n == 0)
            break;
        if (out.write(buffer, n) != n) {
            unzCloseCurrentFile(zip);
            return kUnzipWriteFailed;
        }
    }
    out.close();
    // Only the owner bits are set, giving rw or rwx for the owner alone; any other stored mode
    // bits are dropped.
    out.setPermissions(executable ? QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner
                                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A damaged entry shows up as a CRC error when it is closed.
    rc = unzCloseCurrentFile(zip);
    // The entry has already been written out, so a CRC failure still leaves the file on disk.
    return rc == UNZ_OK ? 0 : rc;
}

} // namespace

bool unpackArchive(const QString& archive, const QString& folder, InstallLog& log) {
    // The trailing "/" lets the target path be joined by plain concatenation.
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QByteArray name = QFile::encodeName(archive);
    unzFile zip = unzOpen64(name.constData());
    unz_global_info64 global{};
    // An archive that opens but whose global information cannot be read is treated exactly like
    // one that cannot be opened.
    if (zip != nullptr && unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        unzClose(zip);
        zip = nullptr;
    }
    if (zip == nullptr) {
        // Not a zip, truncated, or unreadable: nothing would be installed, so it is a failure.
        log.error("Open archive '%s' failed: no zip archive", archive);
        log.info("Unzip files was not successfully");
        return false;
    }
    log.info("Begin unzip the archive '%s' (%ld items) to  '%s' ...", archive,
             long(global.number_entry), folder);

    bool ok = true;
    ZPOS64_T count = 0;
    // An archive with no entries skips the loop with end-of-list, so it succeeds with 0 items.
    int rc = global.number_entry > 0 ? unzGoToFirstFile(zip) : UNZ_END_OF_LIST_OF_FILE;
    for (int i = 0; rc == UNZ_OK; ++i) {
        unz_file_info64 info{};
        char entryName[4096];
        // Only the name is fetched; the extra field and the comment buffers are null.
        rc = unzGetCurrentFileInfo64(zip, &info, entryName, sizeof entryName, nullptr, 0, nullptr,
                                     0);
        if (rc != UNZ_OK) {
            log.error("GetZipItem item (%d) failed: Err.Nr=%d -> break unzipping", i + 1, rc);
            ok = false;
            break;
        }
        const QString stored = QString::fromUtf8(entryName);
        int err = 0;
        if (!isSafeEntryName(stored)) {
            err = kUnzipUnsafeName;
            log.error("Refused entry name '%s': it leads out of the folder", stored);
        } else {
            QString relative = stored;
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString target = base + relative;
            // For Unix-made entries (host byte 3 of version made-by) the upper 16 bits of the
            // external attributes hold st_mode. Example: 0100755 is a regular file with execute
            // bits, so it is extracted as executable.
            const unsigned mode = unsigned(info.external_fa >> 16);
            const bool unixMade = (info.version >> 8) == 3;
            // A trailing "/" marks a folder entry: the folder is created and no data is read.
            if (relative.endsWith(QLatin1Char('/'))) {
                if (!QDir().mkpath(target))
                    err = kUnzipWriteFailed;
            } else if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
                err = kUnzipWriteFailed;
            } else {
                // A link entry is written as a plain file holding its text, never as a link.
                const bool executable = unixMade && S_ISREG(mode) && (mode & 0111) != 0;
                err = extractCurrent(zip, target, executable);
            }
        }
        if (err != 0) {
            log.error("Unzipping item (%d) failed: Err.Nr=%d -> break unzipping", i + 1, err);
            ok = false;
            break;
        }
        // count holds only the entries that succeeded, and it feeds the final log line and the
        // item number of a later error.
        ++count;
        rc = unzGoToNextFile(zip);
    }
    // Only end-of-list is a normal end; any other code from unzGoToNextFile means the walk broke
    // off mid-way.
    if (ok && rc != UNZ_END_OF_LIST_OF_FILE) {
        log.error("GetZipItem item (%d) failed: Err.Nr=%d -> break unzipping", int(count + 1), rc);
        ok = false;
    }
    unzClose(zip);
    if (!ok) {
        log.info("Unzip files was not successfully");
        return false;
    }
    log.info("Unzip %ld items successfully", long(count));
    return true;
}

} // namespace kvdsetup
