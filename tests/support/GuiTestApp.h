// Tests of windows: one QApplication for the process (offscreen platform from the
// environment) and the resource library from the build's program folder.
#pragma once

#include "core/ResourceLibrary.h"

#include <QApplication>
#include <QString>

namespace kvdtest {

// True when the resource library is loaded; call from SetUpTestSuite.
inline bool startGuiTestApp() {
    // The connection dialog searches for modules when "TCPIP" is chosen: from a test that
    // search stays on loopback (nobody answers on port 9) unless the test points it elsewhere.
    if (qEnvironmentVariableIsEmpty("KVD_SEARCH_ADDRESS"))
        qputenv("KVD_SEARCH_ADDRESS", "127.0.0.1:9");
    static int argc = 1;
    static char name[] = "kvd-test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    return kvd::ResourceLibrary::instance().load(QStringLiteral(KVD_BIN_DIR));
}

} // namespace kvdtest
