// Kilnet: the TCP drive module as a session-bus service, started on demand by the bus.
//   Kilnet -RegServer | /RegServer     install the activation file and exit
//   Kilnet -UnregServer                remove it and exit
//   Kilnet                             serve until idle
#include "core/ConnectionTable.h"
#include "service/DBusService.h"
#include "service/KilnetHost.h"
#include "service/Registration.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <thread>

using namespace kilnet;

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    ConnectionTable table;
    table.clear();
    invif::dprintf("############ Start Kilnet ################");

    std::string commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
    if (const auto action = scanCommandLine(commandLine)) {
        QCoreApplication app(argc, argv);
        std::string error;
        const int rc = *action == Registration::Register
                           ? registerServer(QFileInfo(QCoreApplication::applicationFilePath())
                                                .canonicalFilePath()
                                                .toStdString(),
                                            &error)
                           : unregisterServer(&error);
        if (rc != 0)
            invif::dprintf("%s", error.c_str());
        invif::dprintf("############ Stop Kilnet ################");
        return rc;
    }

    QCoreApplication app(argc, argv);
    KilnetHost host(table);
    DBusService service(host, QDBusConnection::sessionBus());

    // The shutdown monitor: once no object holds the server, it ends after a quiet second;
    // an object created meanwhile keeps it.
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(kShutdownQuietMs);
    QObject::connect(&host, &KilnetHost::lastHoldReleased, &quiet,
                     static_cast<void (QTimer::*)()>(&QTimer::start));
    QObject::connect(&host, &KilnetHost::objectCreated, &quiet, &QTimer::stop);
    QObject::connect(&quiet, &QTimer::timeout, &app, [&host] {
        if (host.holds() == 0)
            QCoreApplication::quit();
    });

    QTimer idle;
    if (invif::invGetProfileWord("KLXCOM", "bEnableTimeout", 1, invif::invGetInvIni()) != 0) {
        QObject::connect(&idle, &QTimer::timeout, &host, &KilnetHost::dropIdle);
        idle.start(kIdleTickMs);
    }

    // A service whose bus has gone has no clients left to serve.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &app, [] {
        if (!QDBusConnection::sessionBus().isConnected())
            QCoreApplication::quit();
    });
    busCheck.start(kShutdownQuietMs);

    QString error;
    if (!service.start(&error)) {
        invif::dprintf("%s", error.toUtf8().constData());
        invif::dprintf("############ Stop Kilnet ################");
        return 1;
    }
    const int rc = QCoreApplication::exec();
    service.finish();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    invif::dprintf("############ Stop Kilnet ################");
    return rc;
}
