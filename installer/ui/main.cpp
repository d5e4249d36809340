// The installer's program: the progress window runs the install sequence one second after it
// appears. With KVD_SETUP_UNATTENDED=1 the licence counts as accepted, every question as
// answered Yes and messages go to standard error, so scripts can install.
#include "InstallLog.h"
#include "InstallSequence.h"
#include "SetupWindows.h"

#include <QApplication>

int main(int argc, char** argv) {
    // A script may run without any display: the window then lives off screen.
    if (qEnvironmentVariable("KVD_SETUP_UNATTENDED") == QLatin1String("1") &&
        qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The progress window hides while the licence and the boxes are up; closing one of those
    // must not end the program halfway through the sequence.
    app.setQuitOnLastWindowClosed(false);
    kvdsetup::InstallLog log(kvdsetup::InstallLog::defaultPath());
    kvdsetup::InstallSetup setup = kvdsetup::InstallSetup::fromProcess(
        QCoreApplication::applicationDirPath(), QCoreApplication::arguments());
    const bool unattended = setup.unattended;

    std::unique_ptr<kvdsetup::InstallSequence> sequence;
    kvdsetup::ProgressWindow window(
        [&](kvdsetup::InstallUi& windowUi) -> unsigned {
            kvdsetup::UnattendedUi scripted(&windowUi);
            kvdsetup::InstallUi& ui =
                unattended ? static_cast<kvdsetup::InstallUi&>(scripted) : windowUi;
            sequence = std::make_unique<kvdsetup::InstallSequence>(setup, ui, log);
            return sequence->runInstall();
        },
        [&] { return sequence ? sequence->info().InstallErrorMessage : QString(); });
    if (unattended) {
        window.stepPauseMs = 0;
        window.showMessage = [](const QString& text, const QString& title) {
            kvdsetup::UnattendedUi().message(text, title, kvdsetup::InstallUi::Icon::Error);
        };
    }
    window.exec();
    // The outcome is in the log; the exit status does not report it.
    return 0;
}
