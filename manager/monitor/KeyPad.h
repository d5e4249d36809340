// The drive's operator keypad over the link, apart from its window: the 100 ms poll, the
// keys, the knob and the frequency edit. The window paints what this holds and forwards the
// mouse, the keys and the edit; its timer calls poll(). Everything the user learns goes
// through the Prompter.
#pragma once

#include "core/Prompter.h"
#include "link/AppState.h"
#include "monitor/SevenSegment.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kvd {

// One quantity of the monitor block, for the display and the four monitor lines.
struct KeyPadQuantity {
    const char* item;          // the selector's text
    std::uint16_t reg;         // in the monitor block read at 0x2523
    double scale;              // 1: shown as a whole number
    const char* monitorFormat; // printf format of the monitor line
    const char* displayFormat; // printf format of the display
};

std::span<const KeyPadQuantity> keyPadQuantities();

// What a click on the picture hits.
enum class KeyPadArea { None, Knob, Run, StopReset, Up, Down };

// The picture's mouse areas, tested in this order.
KeyPadArea keyPadAreaAt(QPoint p);

class KeyPad {
public:
    static constexpr std::uint16_t kSourcesRegister = 0x0002; // 00-02 .. 00-06
    static constexpr int kSourcesCount = 5;
    static constexpr std::uint16_t kBlockRegister = 0x2523;
    static constexpr int kBlockCount = 11;
    static constexpr int kQuantityCount = 9;
    static constexpr int kMonitorLines = 4;

    // What a key or click leaves for the poll timer.
    enum class Polling { Continue, Stop };

    KeyPad(AppState& state, Prompter& prompter);

    // The window opens: edit "0.00", first station, the knob to be placed from the drive.
    void open();

    const QList<int>& stations() const { return state_.stations; }
    int stationIndex() const { return stationIndex_; }
    int station() const { return station_; }
    void selectStation(int index);

    // One timer tick. Stop when the timer must end (a message was shown).
    Polling poll(bool leftButtonDown);

    // The picture: a press acts on the area it hits (a double click acts the same). A move
    // while turning the knob turns it.
    Polling press(QPoint p);
    void move(QPoint p);
    bool turning() const { return dragging_; }

    // The keys behind the picture.
    void up();
    void down();
    Polling run();
    Polling stopReset();

    int displayQuantity() const { return display_; }
    void setDisplayQuantity(int index);
    int monitorQuantity(int line) const { return monitors_[static_cast<std::size_t>(line)]; }
    void setMonitorQuantity(int line, int index);

    // The frequency edit.
    enum class Commit { Enter, FocusLoss };
    const QString& frequencyText() const { return frequencyText_; }
    void setFrequencyText(const QString& text) { frequencyText_ = text; }
    bool frequencyEditEnabled() const { return display_ == 0; }
    void commitFrequency(Commit how);

    // What the window draws.
    bool hasBlock() const { return !block_.empty(); }
    bool runByComm() const { return runByComm_; }
    bool frequencyByComm() const { return frequencyByComm_; }
    bool reverse() const;
    std::uint16_t statusWord() const { return status_; }
    int upperLimit() const { return upper_; }
    int lowerLimit() const { return lower_; }
    // Empty before the first monitor block arrived.
    QString displayText() const;
    QString monitorText(int line) const;
    std::vector<segments::Lit> displayCells() const { return segments::layout(displayText()); }
    const std::array<QPoint, 3>& pointer() const { return pointer_; }

private:
    double quantityValue(int index) const;
    QString formatted(int index, const char* format) const;
    enum class Sent { Done, Refused, LinkFailed };
    Sent sendKnobValue();
    void placeKnob(double value);
    Polling readCommand(std::uint16_t& word);
    // Shows a message of the edit; the focus loss the box causes is not handled again.
    void editMessage(int id);

    AppState& state_;
    Prompter& prompter_;
    int stationIndex_ = 0;
    int station_ = 0;
    int display_ = 0;
    std::array<int, kMonitorLines> monitors_{1, 2, 3, 4};

    std::uint16_t status_ = 0;
    int runSource_ = 0;
    int frequencySource_ = 0;
    bool runByComm_ = false;
    bool frequencyByComm_ = false;
    int upper_ = 0;
    int lower_ = 0;
    std::vector<std::uint16_t> block_;

    std::array<QPoint, 3> pointer_;
    bool dragging_ = false;
    bool placeFromDrive_ = false;

    QString frequencyText_;
    bool valueSent_ = false;
    bool messageShown_ = false;
};

} // namespace kvd
