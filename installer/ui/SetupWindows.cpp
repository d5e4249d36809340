/*
 * Builds the licence dialog and the progress window, and implements the InstallUi calls that the
 * sequence makes on the progress window. The first show starts a one-shot timer, and its timeout
 * runs the sequence synchronously on the GUI thread. A non-zero result then gets an error box, and
 * the window closes with accept(). When the std::function hooks are set, they take the place of
 * each box, so tests and unattended runs answer without user input.
 */
#include "SetupWindows.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace kvdsetup {

namespace {

// Example: id 1003 gives "control1003", so tests can find a control by its id.
template <class W> W* named(W* w, int id) {
    w->setObjectName(QStringLiteral("control%1").arg(id));
    return w;
}

} // namespace

// --- licence -------------------------------------------------------------------------------

LicenceDialog::LicenceDialog(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialog130"));
    setWindowTitle(QStringLiteral("Please accept the following licence agreement"));
    edit_ = named(new QPlainTextEdit(this), 1004);
    edit_->setReadOnly(true);
    edit_->setPlainText(text);
    accept_ = named(new QPushButton(QStringLiteral("I accept"), this), 1003);
    decline_ = named(new QPushButton(QStringLiteral("I don't accept"), this), 2);
    accept_->setAutoDefault(false);
    // Decline is the default button and takes the focus, so Enter declines; accept is not
    // auto-default, so it is never triggered by Enter.
    decline_->setDefault(true);
    // done() makes exec() return 1003 or 2; Escape or closing returns 0, which acceptLicence
    // treats as not accepted.
    connect(accept_, &QPushButton::clicked, this, [this] { done(kAccept); });
    connect(decline_, &QPushButton::clicked, this, [this] { done(kDecline); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept_);
    buttons->addWidget(decline_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    resize(700, 460);
    decline_->setFocus();
}

QString LicenceDialog::text() const {
    return edit_->toPlainText();
}

// --- progress ------------------------------------------------------------------------------

ProgressWindow::ProgressWindow(Run run, std::function<QString()> errorMessage, QWidget* parent)
    : QDialog(parent), run_(std::move(run)), errorMessage_(std::move(errorMessage)) {
    setObjectName(QStringLiteral("dialog102"));
    setWindowTitle(QStringLiteral("Setup"));
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    status_ = named(new QLabel(QStringLiteral("Preparing Install. Please wait..."), this), 1002);
    QPalette blue = status_->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    status_->setPalette(blue);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(bar_);
    resize(420, 110);

    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    // The single shot fires 1000 ms after the show, so the window is painted before the sequence
    // blocks the thread.
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &ProgressWindow::onTimer);
}

void ProgressWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // started_ keeps the sequence to one run even though setWindowShown can hide and show the
    // window again.
    if (!started_) {
        started_ = true;
        timer_->start();
    }
}

void ProgressWindow::onTimer() {
    timer_->stop();
    // The sequence runs inside the timer's slot; the window only updates through processEvents in
    // showStep.
    result_ = run_(*this);
    if (result_ != 0) {
        const QString text = InstallSequence::errorBoxText(errorMessage_(), result_);
        if (showMessage)
            showMessage(text, QStringLiteral("Error"));
        else
            QMessageBox::critical(nullptr, QStringLiteral("Error"), text);
    }
    // The window closes whatever the result; result() still reports it afterwards.
    accept();
}

QString ProgressWindow::statusText() const {
    return status_->text();
}

int ProgressWindow::barValue() const {
    return bar_->value();
}

void ProgressWindow::showStep(const QString& text) {
    // The bar passes 0, 10, ..., 90 with a pause after each value: 10 pauses of 100 ms give about
    // a second per step. User input is excluded, so clicks cannot act during the sequence.
    for (int v = 0; v <= 90; v += 10) {
        bar_->setValue(v);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(stepPauseMs);
    }
    bar_->setValue(0);
    status_->setText(text);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::setWindowShown(bool shown) {
    setVisible(shown);
    // repaint() paints at once, because no event loop runs while the sequence works.
    if (shown)
        repaint();
}

void ProgressWindow::message(const QString& text, const QString& title, Icon icon) {
    if (showMessage) {
        showMessage(text, title);
        return;
    }
    QMessageBox box(icon == Icon::Error     ? QMessageBox::Critical
                    : icon == Icon::Warning ? QMessageBox::Warning
                                            : QMessageBox::NoIcon,
                    title, text, QMessageBox::Ok);
    box.exec();
}

bool ProgressWindow::askYesNo(const QString& text, const QString& title) {
    if (answerQuestion)
        return answerQuestion(text);
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool ProgressWindow::acceptLicence(const QString& text) {
    // The dialog gets a parent only while the progress window is visible, since the sequence may
    // have hidden it.
    LicenceDialog dialog(text, this->isVisible() ? this : nullptr);
    // The hook receives the built dialog, so a test can press its buttons or read its text.
    if (answerLicence)
        return answerLicence(dialog);
    return dialog.exec() == LicenceDialog::kAccept;
}

} // namespace kvdsetup
