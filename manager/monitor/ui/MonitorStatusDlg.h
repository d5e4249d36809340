// The status monitor (dialog 189): a Status page and a Terminal page that each poll their
// station every 400 ms between Start and Stop, and "Show Control" that opens the control
// panel beside it. The pages only paint what their poll decoded.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "monitor/MonitorPoll.h"

#include <QDialog>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QPushButton;
class QTabWidget;

namespace kvd {

class CMonitorControlDlg;
class CMonitorStatusDlg;

// What both pages share: the station combo, the 400 ms timer and the running and stopped
// flags. A failed poll stops the timer before its message shows; Start resumes.
class MonitorPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 400;

    MonitorPage(CMonitorStatusDlg* owner, AppState& state, int stationIndex, QWidget* parent);

    void start();
    void stop();
    // One timer tick; tests call it directly.
    virtual void tick() = 0;

    bool isPolling() const { return timer_.isActive(); }
    bool running() const { return running_; }
    bool stopped() const { return stopped_; }
    int station() const { return station_; }
    int stationIndex() const { return stationIndex_; }
    QComboBox* stationList() const { return combo_; }
    // The picture's size: the tab control makes room for the whole page.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Gives the combo its stored choice again (when the page's tab comes to the front).
    void reselect();

protected:
    // Runs one poll with the timer held, and restarts it only when the poll succeeded.
    void pollWith(const std::function<LinkError()>& poll);
    bool lampsShown() const { return running_ || stopped_; }

    CMonitorStatusDlg* owner_;
    AppState& state_;

private:
    void chooseStation(int index);

    QComboBox* combo_;
    QTimer timer_;
    int stationIndex_;
    int station_ = 0;
    bool running_ = false;
    bool stopped_ = false;
};

class CStatusPage : public MonitorPage {
    Q_OBJECT
public:
    CStatusPage(CMonitorStatusDlg* owner, AppState& state, Prompter& prompter, int stationIndex,
                QWidget* parent);
    void tick() override;
    const StatusPoll& poller() const { return poll_; }
    StatusPoll& poller() { return poll_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    StatusPoll poll_;
};

class CTerminalPage : public MonitorPage {
    Q_OBJECT
public:
    // The lamp row, the only part a poll repaints.
    static constexpr QRect kLampRow{QPoint(249, 311), QPoint(469, 350)};

    CTerminalPage(CMonitorStatusDlg* owner, AppState& state, Prompter& prompter, int stationIndex,
                  QWidget* parent);
    void tick() override;
    const TerminalPoll& poller() const { return poll_; }
    TerminalPoll& poller() { return poll_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TerminalPoll poll_;
};

// Painting, apart from the widgets so that a test can render a page into an image.
void paintStatusPage(QPainter& p, const DriveStatus& status, bool lampsShown, const QFont& font);
void paintTerminalPage(QPainter& p, std::uint16_t terminalWord, bool lampsShown);

class CMonitorStatusDlg : public QDialog {
    Q_OBJECT
public:
    // `ownedByPanel`: the modeless instance of a control panel, which Cancel only hides.
    CMonitorStatusDlg(AppState& state, Prompter& prompter, int stationIndex = 0,
                      QWidget* parent = nullptr, bool ownedByPanel = false);
    ~CMonitorStatusDlg() override;

    void start();
    void stop();
    // Opens the control panel beside this window, or shows it again.
    void showControl();

    CStatusPage* statusPage() const { return status_; }
    CTerminalPage* terminalPage() const { return terminal_; }
    CMonitorControlDlg* controlPanel() const { return control_; }
    QPushButton* button(int id) const;
    QTabWidget* tabs() const { return tabs_; }
    int stationIndex() const { return stationIndex_; }
    void setStationIndex(int index) { stationIndex_ = index; }

public slots:
    void reject() override;

private:
    AppState& state_;
    Prompter& prompter_;
    int stationIndex_;
    bool ownedByPanel_;
    QTabWidget* tabs_;
    CStatusPage* status_;
    CTerminalPage* terminal_;
    CMonitorControlDlg* control_ = nullptr;
};

// Puts `window` with its left edge at `opener`'s right edge and its top at `opener`'s top.
void placeBeside(QWidget* window, const QWidget* opener);

} // namespace kvd
