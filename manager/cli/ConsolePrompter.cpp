/*
 * Sends every message, question and progress step to one stream: each full line first erases any
 * progress line, and after a refused stop request messages are dropped and questions get the safe
 * answer unshown. Questions are never read from input; answerYes_ picks the reply, which is
 * printed after the question text.
 */
#include "cli/ConsolePrompter.h"

#include "core/ResourceLibrary.h"

namespace kvd::cli {

ConsolePrompter::ConsolePrompter(std::FILE* out, bool progressLine)
    : out_(out), progressLine_(progressLine) {}

void ConsolePrompter::clearProgress() {
    if (progressShown_) {
        // A carriage return plus the erase-to-end-of-line sequence wipes the half-drawn progress
        // text so the next line starts clean.
        std::fputs("\r\033[K", out_);
        progressShown_ = false;
    }
}

void ConsolePrompter::line(const QString& text) {
    clearProgress();
    std::fputs((text + u'\n').toUtf8().constData(), out_);
    std::fflush(out_);
}

void ConsolePrompter::show(const QString& text) {
    if (muted()) {
        // The detail is dropped too, so it cannot attach itself to some later, unrelated message.
        detail_.clear();
        return;
    }
    line(text);
    if (!detail_.isEmpty()) {
        line(QStringLiteral("kvd %1: %2").arg(command_, detail_));
        detail_.clear();
    }
}

void ConsolePrompter::message(int stringId, const QStringList& args, Icon icon) {
    // A left-out id is skipped whatever its icon; quiet only drops Information.
    if ((quiet_ && icon == Icon::Information) || leftOut_.contains(stringId))
        return;
    show(ResourceLibrary::instance().format(stringId, args));
}

void ConsolePrompter::messageText(const QString& text, Icon icon) {
    if (quiet_ && icon == Icon::Information)
        return;
    show(text);
}

Answer ConsolePrompter::ask(int stringId, Buttons buttons, const QStringList& args, Icon) {
    // Ok gives Ok, YesNo gives No, and the other button sets give Cancel.
    if (muted())
        return buttons == Buttons::Ok      ? Answer::Ok
               : buttons == Buttons::YesNo ? Answer::No
                                           : Answer::Cancel;
    Answer answer = Answer::Ok;
    switch (buttons) {
    case Buttons::Ok:
        answer = Answer::Ok;
        break;
    case Buttons::OkCancel:
        answer = answerYes_ ? Answer::Ok : Answer::Cancel;
        break;
    case Buttons::YesNo:
        answer = answerYes_ ? Answer::Yes : Answer::No;
        break;
    case Buttons::YesNoCancel:
        // Without --yes, YesNoCancel answers Cancel rather than No.
        answer = answerYes_ ? Answer::Yes : Answer::Cancel;
        break;
    }
    const char* word = answer == Answer::Yes  ? "yes"
                       : answer == Answer::No ? "no (--yes answers yes)"
                       : answer == Answer::Ok ? "ok"
                                              : "cancel (--yes answers yes)";
    line(ResourceLibrary::instance().format(stringId, args) + QStringLiteral(" -> ") +
         QLatin1String(word));
    return answer;
}

void ConsolePrompter::progressStart(int maximum) {
    // Only stored; it becomes the total in "[value/maximum]", e.g. "[3/10]".
    progressMaximum_ = maximum;
}

void ConsolePrompter::progressStep(int value, const QString& caption, const QString& text) {
    if (!progressLine_)
        return;
    // The window's caption ends in "...,"; on one line the comma only gets in the way.
    QString title = caption.trimmed();
    // "Reading...," becomes "Reading...".
    if (title.endsWith(u','))
        title.chop(1);
    const QString shown =
        QStringLiteral("%1 [%2/%3] %4").arg(title).arg(value).arg(progressMaximum_).arg(text);
    // No newline, so the next step or line overwrites this one.
    std::fputs(("\r\033[K" + shown).toUtf8().constData(), out_);
    std::fflush(out_);
    progressShown_ = true;
}

void ConsolePrompter::progressEnd() {
    clearProgress();
    std::fflush(out_);
}

} // namespace kvd::cli
