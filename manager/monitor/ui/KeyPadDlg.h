// The keypad window (dialog 146): the keypad picture with its display, lamps, keys and knob,
// the station, display and monitor choices, and the frequency edit. What it does lives in
// KeyPad; this window paints it and forwards the mouse, the keys and its 100 ms timer.
#pragma once

#include "monitor/KeyPad.h"

#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include <array>
#include <functional>

class QComboBox;
class QLabel;

namespace kvd {

// The frequency edit 1084: Enter or the focus going to another control of the window
// commits its text.
class CFreqEdit : public QLineEdit {
public:
    using Commit = std::function<void(KeyPad::Commit)>;
    CFreqEdit(Commit commit, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    Commit commit_;
};

class CKeyPadDlg : public QDialog {
public:
    static constexpr int kDialogId = 146;

    CKeyPadDlg(AppState& state, Prompter& prompter, QWidget* parent = nullptr);

    KeyPad& keypad() { return keypad_; }
    // What timer 1 does on each tick.
    void tick();
    QTimer& pollTimer() { return timer_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Runs one step of the keypad with the timer held, so no tick comes in while a message
    // box of the step is open; a step that stops the polling leaves the timer dead.
    void step(const std::function<KeyPad::Polling()>& action);
    void showState();
    void invalidate();
    QString text(unsigned control) const;

    KeyPad keypad_;
    QTimer timer_;
    bool polling_ = false;
    QComboBox* stations_ = nullptr;
    QComboBox* display_ = nullptr;
    std::array<QComboBox*, KeyPad::kMonitorLines> monitorLists_{};
    std::array<QLabel*, KeyPad::kMonitorLines> monitorLines_{};
    CFreqEdit* edit_ = nullptr;
};

} // namespace kvd
