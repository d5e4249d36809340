// sg2comfile.ini: the reader takes any bytes; the count line can promise no more pairs than
// the file holds, and a file the program writes from what it read reads back the same.
#include "FuzzSupport.h"

#include "link/ModuleFile.h"

#include <QFileInfo>
#include <QString>

#include <sys/stat.h>

using namespace kvd;

namespace {

bool endsInReturn(const QString& s) {
    return s.endsWith(u'\r');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString folder = QString::fromStdString(kvdfuzz::privateSubfolder("in"));
    static const QString saved = QString::fromStdString(kvdfuzz::privateSubfolder("out"));

    kvdfuzz::writeFile(folder.toStdString(), kModuleFile, data, size);
    const auto file = readModuleFile(folder, QString());
    if (size <= 3)
        FUZZ_CHECK(!file);
    if (!file)
        return 0;
    // Every pair takes at least its MAC line.
    FUZZ_CHECK(static_cast<std::size_t>(file->names.size()) <= size);
    FUZZ_CHECK(file->portEntry == u"TCPIP" || file->lastMac.isEmpty());
    for (const auto& [mac, name] : file->names) {
        FUZZ_CHECK(!mac.contains(u'\n') && !name.contains(u'\n'));
        FUZZ_CHECK(name == name.trimmed());
    }

    // The names apply to the modules of the same MAC; the last pair of a MAC wins.
    std::vector<ModuleEntry> modules;
    for (const auto& [mac, name] : file->names)
        modules.push_back({mac.toStdString(), "10.0.0.1", std::string(), "10.0.0.1", 502});
    nameModules(modules, *file);
    for (std::size_t i = 0; i < modules.size(); ++i) {
        std::string expected;
        for (const auto& [mac, name] : file->names)
            if (mac.toStdString() == modules[i].mac)
                expected = name.toStdString();
        FUZZ_CHECK(modules[i].name == expected);
    }

    // Written again from what was read. Lines ending in a carriage return lose it on reading,
    // so only texts without one must come back unchanged.
    bool fits = !endsInReturn(file->portEntry) && !endsInReturn(file->lastMac);
    std::vector<ModuleEntry> named;
    for (const auto& [mac, name] : file->names) {
        fits = fits && !endsInReturn(mac);
        named.push_back({mac.toStdString(), std::string(), name.toStdString(), std::string(), 0});
    }
    FUZZ_CHECK(writeModuleFile(saved, QString(), file->portEntry, file->lastMac, named));
    // A file of three bytes or less counts as a failed write and is not read.
    if (!fits || QFileInfo(saved + u'/' + QString::fromUtf8(kModuleFile)).size() <= 3)
        return 0;
    const auto back = readModuleFile(saved, QString());
    FUZZ_CHECK(back);
    FUZZ_CHECK(back->portEntry == file->portEntry);
    FUZZ_CHECK(back->lastMac == file->lastMac);
    FUZZ_CHECK(back->names == file->names);
    return 0;
}
