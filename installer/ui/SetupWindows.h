// The installer's two windows: the progress window (dialog 102), which runs the install
// sequence one second after it is shown and is the sequence's InstallUi, and the licence
// window (dialog 130).
#pragma once

#include "InstallSequence.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kvdsetup {

class LicenceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAccept = 1003;
    static constexpr int kDecline = 2;

    LicenceDialog(const QString& text, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* acceptButton() const { return accept_; }
    QPushButton* declineButton() const { return decline_; }

private:
    QPlainTextEdit* edit_;
    QPushButton* accept_;
    QPushButton* decline_;
};

class ProgressWindow : public QDialog, public InstallUi {
    Q_OBJECT
public:
    // `run` is the sequence, started by the timer with this window as its InstallUi.
    using Run = std::function<unsigned(InstallUi&)>;
    ProgressWindow(Run run, std::function<QString()> errorMessage, QWidget* parent = nullptr);

    // The pause after each of the bar's steps (100 ms; tests shorten it).
    int stepPauseMs = 100;
    // Questions and messages come from these when set (tests answer them); else boxes.
    std::function<bool(const QString&)> answerQuestion;
    std::function<void(const QString&, const QString&)> showMessage;
    std::function<bool(LicenceDialog&)> answerLicence;

    // What the timer does: stop it, run the sequence, show a failure, close.
    void onTimer();

    QString statusText() const;
    int barValue() const;
    QTimer* timer() const { return timer_; }
    unsigned result() const { return result_; }

    void showStep(const QString& text) override;
    void setWindowShown(bool shown) override;
    void message(const QString& text, const QString& title, Icon icon) override;
    bool askYesNo(const QString& text, const QString& title) override;
    bool acceptLicence(const QString& text) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Run run_;
    std::function<QString()> errorMessage_;
    QLabel* status_;
    QProgressBar* bar_;
    QTimer* timer_;
    bool started_ = false;
    unsigned result_ = 0;
};

} // namespace kvdsetup
