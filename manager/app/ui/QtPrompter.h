// Messages and questions as message boxes, progress in the progress window.
#pragma once

#include "core/Prompter.h"

class QWidget;

namespace kvd {

class ProgressWindow;

// Implements Prompter for the GUI: parent_ is the widget its dialogs belong to, and progress_ is
// the progress window the progress calls report to.
class QtPrompter : public Prompter {
public:
    // Only the parent pointer is stored; no ownership of the widget is taken here.
    explicit QtPrompter(QWidget* parent) : parent_(parent) {}
    void setProgressWindow(ProgressWindow* w) { progress_ = w; }
    void message(int stringId, const QStringList& args, Icon icon) override;
    void messageText(const QString& text, Icon icon) override;
    Answer ask(int stringId, Buttons buttons, const QStringList& args, Icon icon) override;
    void progressStart(int maximum) override;
    void progressStep(int value, const QString& caption, const QString& text) override;
    void progressEnd() override;

private:
    QWidget* parent_;
    // Null until setProgressWindow is called; the window is referenced by a raw pointer and is not
    // owned.
    ProgressWindow* progress_ = nullptr;
};

} // namespace kvd
