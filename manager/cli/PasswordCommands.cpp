// password: set, change and remove the parameter password of a station, on the operations of
// commands 32794 and 32795. The passwords never come from the command line, where the process
// list and the shell history would show them: they are read from the terminal without echo,
// or line by line from standard input when that is no terminal.
#include "cli/Commands.h"
#include "cli/Session.h"
#include "params/Password.h"
#include "resources/StringIds.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kvd::cli {

namespace {

// One line of standard input; with a terminal, after a prompt and without echo. Nothing at
// the end of the input.
std::optional<QString> readSecret(const char* prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
            quiet.c_lflag |= ECHONL;
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    std::string line;
    bool any = false;
    for (int ch; (ch = std::fgetc(stdin)) != EOF;) {
        any = true;
        if (ch == '\n')
            break;
        line += static_cast<char>(ch);
    }
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (!any)
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

enum class Verb { Set, Change, Remove };

// The dialogs' part on the command line: the texts read, checked as the dialogs check them.
// A dialog the verb does not expect (set on a drive that has a password) is cancelled with a
// line saying which verb fits.
class ConsolePasswords : public PasswordInput {
public:
    ConsolePasswords(Context& c, Verb verb, int station) : c_(c), verb_(verb), station_(station) {}

    std::optional<QString> newPassword() override {
        if (verb_ != Verb::Set)
            return wrongVerb(QStringLiteral("has no password; use 'kvd password set'"));
        const auto p = read("New password: ");
        const auto r = p ? read("Repeat: ") : std::nullopt;
        if (!r || refuse(checkNewPassword(*p, *r)))
            return std::nullopt;
        return p;
    }
    std::optional<QString> currentPassword() override {
        const auto p = read("Password: ");
        if (!p || refuse(checkPasswordText(*p)))
            return std::nullopt;
        return p;
    }
    std::optional<PasswordChange> changePassword() override {
        if (verb_ != Verb::Change)
            return wrongVerb(QStringLiteral("has a password; use 'kvd password change'"));
        const auto o = read("Old password: ");
        const auto n = o ? read("New password: ") : std::nullopt;
        const auto r = n ? read("Repeat: ") : std::nullopt;
        if (!r || refuse(checkChangedPassword(*n, *r)))
            return std::nullopt;
        return PasswordChange{*o, *n};
    }

    // What ended the command when a dialog was "cancelled".
    int status() const { return status_; }

private:
    std::optional<QString> read(const char* prompt) {
        const auto t = readSecret(prompt);
        if (!t) {
            c_.prompter.line(QStringLiteral("kvd password: a password is missing on standard "
                                            "input (one per line)"));
            status_ = ExitUsage;
        }
        return t;
    }
    bool refuse(int id) {
        if (id == 0)
            return false;
        c_.prompter.message(id);
        status_ = ExitUsage;
        return true;
    }
    std::nullopt_t wrongVerb(const QString& why) {
        c_.prompter.line(QStringLiteral("kvd password: station %1 %2").arg(station_).arg(why));
        status_ = ExitFailed;
        return std::nullopt;
    }

    Context& c_;
    Verb verb_;
    int station_;
    int status_ = ExitFailed;
};

} // namespace

int runPassword(Context& c) {
    const QStringList& ops = c.args.operands();
    if (ops.size() != 1)
        return c.usage(QStringLiteral("expected one of set, change, remove"));
    Verb verb;
    if (ops[0] == QLatin1String("set"))
        verb = Verb::Set;
    else if (ops[0] == QLatin1String("change"))
        verb = Verb::Change;
    else if (ops[0] == QLatin1String("remove"))
        verb = Verb::Remove;
    else
        return c.usage(QStringLiteral("%1: expected set, change or remove").arg(ops[0]));
    LineOptions line;
    QString stationText;
    if (const int rc = lineAndStations(c, true, line, stationText); rc != ExitOk)
        return rc;

    Session session(c.programFolder, c.prompter, c.stop);
    if (const int rc = session.connect(line, stationText); rc != ExitOk)
        return rc;
    const int station = session.state().stations.value(0);
    FixedStation chooser(station);
    ConsolePasswords input(c, verb, station);
    const PasswordResult r =
        verb == Verb::Remove ? removePasswordCommand(session.state(), c.prompter, chooser, input)
                             : setPasswordCommand(session.state(), c.prompter, chooser, input);
    switch (r) {
    case PasswordResult::Done:
        return ExitOk;
    case PasswordResult::Cancelled:
        return input.status();
    case PasswordResult::Failed:
        break;
    }
    return ExitFailed;
}

} // namespace kvd::cli
