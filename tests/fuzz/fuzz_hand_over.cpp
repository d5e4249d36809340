// curfile.ini, left by another program, read once at start-up and deleted. Only the modes
// that stay inside the program are run here: mode 2 opens the serial port or the TCP
// connection the file names, so its inputs are turned away before processHandOver sees them
// (the same line reader decides, so the filter cannot disagree with the program).
#include "FuzzSupport.h"

#include "app/HandOver.h"
#include "core/TextLines.h"

#include <QDir>
#include <QFile>

using namespace kvd;

namespace {

// Nothing here may be asked: these modes neither talk to a drive nor ask the user.
class NoPrompter : public Prompter {
public:
    void message(int, const QStringList&, Icon) override { FUZZ_CHECK(false); }
    void messageText(const QString&, Icon) override { FUZZ_CHECK(false); }
    Answer ask(int, Buttons, const QStringList&, Icon) override {
        FUZZ_CHECK(false);
        return Answer::Cancel;
    }
};

class Host : public StartupHost {
public:
    QStringList opened;
    bool openResult = true;
    bool openProject(const QString& path) override {
        opened.append(path);
        return openResult;
    }
    void newOnlineProject() override { FUZZ_CHECK(false); }
    void showStatus(int, const QString&) override { FUZZ_CHECK(false); }
    void connectionChanged() override { FUZZ_CHECK(false); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString folder = QString::fromStdString(kvdfuzz::privateFolder());
    const QString path = QDir(folder).filePath(QString::fromUtf8(kHandOverFile));
    kvdfuzz::writeFile(folder.toStdString(), kHandOverFile, data, size);

    const auto lines = readTextLines(path, 64 * 1024);
    FUZZ_CHECK(lines);
    // Anything that looks like the connect mode is left out, with room for a reader that
    // grows more forgiving about blanks or leading zeros.
    const QString mode = lines->value(0);
    if (mode.trimmed() == u"2" || leadingInt(mode) == 2) {
        QFile::remove(path);
        return -1; // not worth keeping in the corpus
    }

    AppState state;
    state.tempFolder = folder;
    state.programFolder = folder + u'/';
    NoPrompter prompter;
    Host host;
    host.openResult = size % 2 == 0;
    const HandOverResult result = processHandOver(state, prompter, host, folder);

    // Read once, then gone, whatever it held.
    FUZZ_CHECK(!QFile::exists(path));
    FUZZ_CHECK(!state.link && !state.connected && state.stations.isEmpty());
    if (mode == u"1" && lines->size() > 1) {
        FUZZ_CHECK(host.opened == QStringList{lines->at(1)});
        FUZZ_CHECK(result ==
                   (host.openResult ? HandOverResult::Opened : HandOverResult::OpenFailed));
    } else {
        FUZZ_CHECK(host.opened.isEmpty());
        FUZZ_CHECK(result == HandOverResult::Nothing);
    }
    return 0;
}
