// kvd: scripted drive work on the logic of the windows: probe a line, read a drive into a
// project, show it, write it to many stations, get and set single parameters.
#include "cli/Commands.h"
#include "cli/ConsolePrompter.h"
#include "cli/Session.h"
#include "core/ResourceLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

using namespace kvd;
using namespace kvd::cli;

namespace {

LinkStop stop;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the stop is set from a signal handler");

extern "C" void onStopSignal(int signal) {
    int none = 0;
    stop.requested.compare_exchange_strong(none, signal);
}

// Ctrl-C and SIGTERM let the exchange in flight finish: a request left unanswered would leave
// its late reply on the line for the next program. A signal the shell has us ignore (a
// background job) stays ignored.
void catchStopSignals() {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// The status of a command, with what goes wrong after it: a lost standard output, a stop.
int finish(int rc, ConsolePrompter& prompter, const QString& command) {
    const QString who =
        command.isEmpty() ? QStringLiteral("kvd") : QStringLiteral("kvd ") + command;
    if (const int error = standardOutputError()) {
        prompter.line(QStringLiteral("%1: standard output: %2")
                          .arg(who, QString::fromLocal8Bit(std::strerror(error))));
        if (rc == ExitOk)
            rc = ExitFailed;
    }
    if (const int signal = stop.requested.load()) {
        prompter.line(QStringLiteral("%1: stopped by %2 after the exchange in flight")
                          .arg(who, QLatin1String(signal == SIGINT ? "SIGINT" : "SIGTERM")));
        return ExitSignal + signal;
    }
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    catchStopSignals();
    // plot draws text, which needs a GUI application; the offscreen platform needs no display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && std::strcmp(argv[1], "plot") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("kvd"));

    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    ConsolePrompter prompter(stderr, ::isatty(STDERR_FILENO) == 1);
    prompter.setStop(&stop);

    if (args.isEmpty()) {
        std::fputs(overviewText().toUtf8().constData(), stderr);
        return ExitUsage;
    }
    if (args.front() == QLatin1String("--help") || args.front() == QLatin1String("-h") ||
        args.front() == QLatin1String("help")) {
        printOut(overviewText());
        return finish(ExitOk, prompter, {});
    }
    const QString name = args.takeFirst();
    const Command* command = findCommand(name);
    if (!command) {
        prompter.line(QStringLiteral("kvd: unknown command %1\nTry 'kvd --help'.").arg(name));
        return ExitUsage;
    }
    prompter.setCommand(name);

    Arguments parsed;
    Context context{name, QCoreApplication::applicationDirPath() + u'/', prompter, parsed, stop};
    if (!parsed.parse(args, command->options))
        return context.usage(parsed.error());
    if (parsed.has(QStringLiteral("help"))) {
        printOut(commandHelpText(*command));
        return finish(ExitOk, prompter, name);
    }

    // Every message is a text of the resource library; without it the tool has nothing to say.
    ResourceLibrary& resources = ResourceLibrary::instance();
    if (!resources.load(context.programFolder)) {
        prompter.line(QStringLiteral("kvd: no resource library in %1")
                          .arg(QDir::toNativeSeparators(context.programFolder)));
        return ExitFailed;
    }
    const int rc = command->run(context);
    resources.unload();
    return finish(rc, prompter, name);
}
