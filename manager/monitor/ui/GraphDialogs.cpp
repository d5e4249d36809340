/*
 * Builds and checks the graph window's two dialogs, taking every caption and button text from the
 * resource library by dialog and control number and giving each input widget its control number as
 * object name. Each line edit is guarded as it is typed: the last accepted text is kept in the
 * edit's "previous" property, which is restored when an edit is refused. accept() checks the whole
 * form; on a fault it shows a message through the Prompter and leaves the dialog open. Only a
 * passed check closes the dialog, after which the caller reads stationIndex and settings, or
 * timePerDivision.
 */
#include "monitor/ui/GraphDialogs.h"

#include "core/Prompter.h"
#include "core/ResourceLibrary.h"
#include "monitor/GraphChannels.h"
#include "monitor/OscillographModel.h"
#include "resources/StringIds.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace kvd {
namespace {

QString dialogText(int dialog, unsigned control) {
    return ResourceLibrary::instance().dialogText(dialog, control);
}

QDialogButtonBox* okCancel(QDialog* d, int dialog) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    // Controls 1 and 2 of the dialog give the OK and Cancel captions.
    buttons->button(QDialogButtonBox::Ok)->setText(dialogText(dialog, 1));
    buttons->button(QDialogButtonBox::Cancel)->setText(dialogText(dialog, 2));
    QObject::connect(buttons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return buttons;
}

// Keeps the last accepted text of an edit so a refused edit can be undone.
void keepPrevious(QLineEdit* edit) {
    // The text is stored as a dynamic property on the edit itself, so the guard lambdas need to
    // capture only the edit.
    edit->setProperty("previous", edit->text());
}

} // namespace

GraphChannelDialog::GraphChannelDialog(const QList<int>& stations, int stationIndex,
                                       const ChannelSetting (&settings)[4], Prompter& prompter,
                                       QWidget* parent)
    : QDialog(parent), prompter_(prompter) {
    constexpr int d = ids::DialogParameterSet;
    setWindowTitle(dialogText(d, 0));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(dialogText(d, 1206), this), 0, 0);
    station_ = new QComboBox(this);
    // Object names carry the control numbers, so each widget can be found by number.
    station_->setObjectName(QStringLiteral("1476"));
    for (int s : stations)
        station_->addItem(QString::number(s));
    // An index outside the list is clamped into it; with no stations it clamps to 0.
    station_->setCurrentIndex(std::clamp(stationIndex, 0, std::max(0, int(stations.size()) - 1)));
    grid->addWidget(station_, 0, 1);
    grid->addWidget(new QLabel(dialogText(d, 1200), this), 1, 2);
    grid->addWidget(new QLabel(dialogText(d, 1201), this), 1, 3);

    QStringList names = graphChannelNames();
    // Entry 0 of the list shown takes the dialog's own text, while settings() later stores the
    // unchanged name from graphChannelNames().
    names[0] = dialogText(d, 1207);
    const int comboIds[4] = {1032, 1033, 1034, 1035};
    const int maxIds[4] = {1022, 1020, 1024, 1026};
    const int minIds[4] = {1023, 1021, 1025, 1027};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(dialogText(d, 1202 + static_cast<unsigned>(i)), this), i + 2, 0);
        channel_[i] = new QComboBox(this);
        channel_[i]->setObjectName(QString::number(comboIds[i]));
        channel_[i]->addItems(names);
        const GraphChannel* ch = graphChannelByName(settings[i].name);
        // A saved channel name that is found in the list wins; otherwise the saved index is used,
        // clamped to 0..9.
        channel_[i]->setCurrentIndex(ch ? ch->index : std::clamp(settings[i].index, 0, 9));
        maximum_[i] = new QLineEdit(settings[i].upper, this);
        maximum_[i]->setObjectName(QString::number(maxIds[i]));
        minimum_[i] = new QLineEdit(settings[i].lower, this);
        minimum_[i]->setObjectName(QString::number(minIds[i]));
        guard(maximum_[i]);
        guard(minimum_[i]);
        grid->addWidget(channel_[i], i + 2, 1);
        grid->addWidget(maximum_[i], i + 2, 2);
        grid->addWidget(minimum_[i], i + 2, 3);
    }
    grid->addWidget(okCancel(this, d), 6, 0, 1, 4);
}

void GraphChannelDialog::guard(QLineEdit* edit) {
    keepPrevious(edit);
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
        // rangeEditText either accepts the text, possibly changed, or refuses it, and a refusal
        // brings back the previous text. The cursor keeps its place but is limited to the new
        // length, and the result becomes the new previous text.
        const std::optional<QString> kept = rangeEditText(text);
        const QString now = kept.value_or(edit->property("previous").toString());
        if (now != text) {
            const int cursor = std::min<int>(edit->cursorPosition(), int(now.size()));
            edit->setText(now);
            edit->setCursorPosition(cursor);
        }
        edit->setProperty("previous", now);
    });
}

int GraphChannelDialog::stationIndex() const {
    // currentIndex is −1 when the list is empty, and 0 is returned then.
    return std::max(0, station_->currentIndex());
}

void GraphChannelDialog::settings(ChannelSetting (&out)[4]) const {
    const QStringList names = graphChannelNames();
    for (int i = 0; i < 4; ++i) {
        const int index = std::max(0, channel_[i]->currentIndex());
        // names.value gives an empty name for an index outside the list.
        out[i] = {index, names.value(index), maximum_[i]->text(), minimum_[i]->text()};
    }
}

void GraphChannelDialog::accept() {
    ChannelSetting now[4];
    settings(now);
    // bad is the first curve whose range is empty, or negative when every curve passes. On a
    // fault, that curve's maximum edit gets the focus with the cursor at the end, and the dialog
    // stays open.
    const int bad = firstCurveWithEmptyRange(now);
    if (bad >= 0) {
        maximum_[bad]->setFocus();
        maximum_[bad]->end(false);
        prompter_.message(ids::MaximumNotAboveMinimum);
        return;
    }
    QDialog::accept();
}

GraphTimeDialog::GraphTimeDialog(int timePerDivision, Prompter& prompter, QWidget* parent)
    : QDialog(parent), prompter_(prompter), result_(timePerDivision) {
    constexpr int d = ids::DialogSetTime;
    setWindowTitle(dialogText(d, 0));
    // The fields show the plot span of four divisions in minutes and seconds. For example,
    // timePerDivision 22500 ms gives 90000 ms, shown as 1 and 30; any milliseconds under a full
    // second are dropped.
    const long long span = 4LL * timePerDivision;
    minutes_ = new QLineEdit(QString::number(span / 60000), this);
    minutes_->setObjectName(QStringLiteral("1034"));
    seconds_ = new QLineEdit(QString::number(span % 60000 / 1000), this);
    seconds_->setObjectName(QStringLiteral("1035"));
    guard(minutes_);
    guard(seconds_);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(dialogText(d, 1200), this), 0, 0);
    grid->addWidget(minutes_, 0, 1);
    grid->addWidget(new QLabel(dialogText(d, 1201), this), 0, 2);
    grid->addWidget(seconds_, 1, 1);
    grid->addWidget(new QLabel(dialogText(d, 1202), this), 1, 2);
    grid->addWidget(okCancel(this, d), 2, 0, 1, 3);
}

void GraphTimeDialog::guard(QLineEdit* edit) {
    keepPrevious(edit);
    connect(edit, &QLineEdit::textEdited, this, [edit](const QString& text) {
        // An edit that timeEditValue refuses is undone whole, back to the previous text.
        if (timeEditValue(text))
            edit->setProperty("previous", text);
        else
            edit->setText(edit->property("previous").toString());
    });
}

void GraphTimeDialog::accept() {
    // An empty or refused field counts as 0. If timePerDivisionFor gives nothing, the message
    // shows and the dialog stays open; otherwise the result is kept for timePerDivision().
    const auto tpd = OscillographModel::timePerDivisionFor(
        timeEditValue(minutes_->text()).value_or(0), timeEditValue(seconds_->text()).value_or(0));
    if (!tpd) {
        prompter_.message(ids::TimeIntervalZero);
        return;
    }
    result_ = *tpd;
    QDialog::accept();
}

} // namespace kvd
