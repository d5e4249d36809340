// The Prompter of the command line: every message and question goes to standard error as the
// program's own text; questions are answered from the command line (--yes), never from the
// keyboard, so a script can run unattended. Progress is a line that rewrites itself, shown
// only when standard error is a terminal.
#pragma once

#include "core/Prompter.h"
#include "link/SerialLink.h"

#include <QSet>
#include <QString>

#include <cstdio>

namespace kvd::cli {

class ConsolePrompter : public Prompter {
public:
    // `out` is where everything goes (standard error); `progressLine` whether progress is
    // shown on it.
    explicit ConsolePrompter(std::FILE* out, bool progressLine);

    // Questions are answered Yes (or OK) instead of the safe No (or Cancel).
    void setAnswerYes(bool yes) { answerYes_ = yes; }
    // Messages that only report success ("Link successful!", "Write successful!") are left out.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    // Leaves out one message where the command says the same in its own words.
    void leaveOut(int stringId) { leftOut_.insert(stringId); }
    // The command's name, for the lines of detail ("kvd probe: ...").
    void setCommand(const QString& name) { command_ = name; }
    // Once the link has refused an exchange after a stop request, the operations' messages
    // speak of that refusal, not of the drive: they are left out, and questions get the safe
    // answer without being shown.
    void setStop(const LinkStop* stop) { stop_ = stop; }
    // One line on what went wrong underneath (the station, the port, the system's reason),
    // printed after the next message, which states the failure in the program's words.
    void noteDetail(const QString& text) { detail_ = text; }

    void message(int stringId, const QStringList& args = {}, Icon icon = Icon::Warning) override;
    void messageText(const QString& text, Icon icon = Icon::Warning) override;
    Answer ask(int stringId, Buttons buttons, const QStringList& args = {},
               Icon icon = Icon::Question) override;

    void progressStart(int maximum) override;
    void progressStep(int value, const QString& caption, const QString& text) override;
    void progressEnd() override;

    // A line of the tool's own (a summary, a usage error), kept clear of the progress line.
    void line(const QString& text);

private:
    void clearProgress();
    bool muted() const { return stop_ && stop_->refused.load(); }
    void show(const QString& text);

    std::FILE* out_;
    bool progressLine_;
    bool progressShown_ = false;
    bool answerYes_ = false;
    bool quiet_ = false;
    int progressMaximum_ = 0;
    QSet<int> leftOut_;
    QString command_;
    const LinkStop* stop_ = nullptr;
    QString detail_;
};

} // namespace kvd::cli
