// The control panel (dialog 171): RUN, STOP, FWD, REV, Abnormal, Fault Reset, the two jog
// buttons and Set for one station, a 100 ms poll of the command word, and the status monitor
// and the graph window beside it.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "monitor/ControlPanel.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kvd {

class CMonitorStatusDlg;

class CMonitorControlDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPollMs = 100;
    static constexpr int kStationCombo = 1477;
    static constexpr int kRun = 1075;
    static constexpr int kStop = 1076;
    static constexpr int kForward = 1077;
    static constexpr int kReverse = 1078;
    static constexpr int kAbnormal = 1079;
    static constexpr int kFaultReset = 1080;
    static constexpr int kJogForward = 1081;
    static constexpr int kJogReverse = 1468;
    static constexpr int kFrequencyEdit = 1177;
    static constexpr int kSet = 1082;
    static constexpr int kShowStatus = 1474;
    static constexpr int kGraph = 1089;
    static constexpr int kCancel = 2;

    // Makes the graph window for a control panel (its owner): the graph window of the panel's
    // state, unless a test sets another; an empty factory brings that default back.
    using GraphFactory = std::function<QWidget*(CMonitorControlDlg& owner)>;
    static void setGraphFactory(GraphFactory factory);

    // `ownedByMonitor`: the modeless instance of a status monitor, which Cancel only hides.
    CMonitorControlDlg(AppState& state, Prompter& prompter, int stationIndex = 0,
                       QWidget* parent = nullptr, bool ownedByMonitor = false);
    ~CMonitorControlDlg() override;

    // One timer tick; tests call it directly.
    void tick();
    bool isPolling() const { return timer_.isActive(); }

    void command(PanelCommand c);
    void jog(JogDirection d);
    void setFrequency();
    void showStatus();
    void showGraph();

    const ControlPanel& panel() const { return panel_; }
    int station() const { return station_; }
    int stationIndex() const { return stationIndex_; }
    QPushButton* button(int id) const;
    QLineEdit* frequencyEdit() const { return edit_; }
    QComboBox* stationList() const { return combo_; }
    CMonitorStatusDlg* statusMonitor() const { return status_; }
    QWidget* graphWindow() const { return graph_; }
    AppState& state() { return state_; }
    Prompter& prompter() { return prompter_; }

public slots:
    void reject() override;

private:
    void chooseStation(int index);
    void frequencyEdited(const QString& text);
    void showJogTexts();

    AppState& state_;
    Prompter& prompter_;
    ControlPanel panel_;
    bool ownedByMonitor_;
    int stationIndex_;
    int station_ = 0;
    QString frequency_ = QStringLiteral("50.00"); // the text last accepted
    QComboBox* combo_;
    QLineEdit* edit_;
    QTimer timer_;
    CMonitorStatusDlg* status_ = nullptr;
    QPointer<QWidget> graph_;
};

} // namespace kvd
