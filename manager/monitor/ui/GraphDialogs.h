// The graph window's dialogs: 261 "Parameter Set" (station and the four curves' channels and
// ranges) and 302 "Set Time" (the span of the plot).
#pragma once

#include "link/AppState.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;

namespace kvd {

class Prompter;

class GraphChannelDialog : public QDialog {
    Q_OBJECT
public:
    GraphChannelDialog(const QList<int>& stations, int stationIndex,
                       const ChannelSetting (&settings)[4], Prompter& prompter,
                       QWidget* parent = nullptr);

    int stationIndex() const;
    // The curves as the dialog holds them now.
    void settings(ChannelSetting (&out)[4]) const;

    QComboBox* stationBox() const { return station_; }
    QComboBox* channelBox(int curve) const { return channel_[curve]; }
    QLineEdit* maximumEdit(int curve) const { return maximum_[curve]; }
    QLineEdit* minimumEdit(int curve) const { return minimum_[curve]; }

    void accept() override;

private:
    void guard(QLineEdit* edit);

    Prompter& prompter_;
    QComboBox* station_ = nullptr;
    QComboBox* channel_[4] = {};
    QLineEdit* maximum_[4] = {};
    QLineEdit* minimum_[4] = {};
};

class GraphTimeDialog : public QDialog {
    Q_OBJECT
public:
    GraphTimeDialog(int timePerDivision, Prompter& prompter, QWidget* parent = nullptr);

    // The new time per division once accepted.
    int timePerDivision() const { return result_; }
    QLineEdit* minutesEdit() const { return minutes_; }
    QLineEdit* secondsEdit() const { return seconds_; }

    void accept() override;

private:
    void guard(QLineEdit* edit);

    Prompter& prompter_;
    QLineEdit* minutes_ = nullptr;
    QLineEdit* seconds_ = nullptr;
    int result_ = 0;
};

} // namespace kvd
