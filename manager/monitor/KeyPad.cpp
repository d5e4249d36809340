/*
 * Runs the keypad picture from three UI calls: press() and move() handle the mouse, and poll() is
 * called each tick. Each poll first sends the knob's value if the button was released, then reads
 * the status word, the source settings, the limits and the monitor block. frequencyText_,
 * placeFromDrive_ and valueSent_ decide when the knob is placed from the drive or from a sent
 * value, and when dragging may rewrite the text. messageShown_ stays set around every message and
 * link read so that the focus loss they cause is not taken as a commit.
 */
#include "monitor/KeyPad.h"

#include "link/Exchange.h"
#include "link/ModbusRtu.h"
#include "monitor/FreqEdit.h"
#include "monitor/Knob.h"
#include "monitor/MonitorPoll.h"
#include "resources/StringIds.h"

#include <algorithm>

namespace kvd {
namespace {

// reg is an address inside the monitor block; quantityValue() and formatted() index block_ by reg
// minus kBlockRegister. Rows with scale 1 use "%d" formats.
constexpr KeyPadQuantity kQuantities[] = {
    {"1: Set Frequency", 0x2523, 0.01, "%.2f Hz", "%.2f"},
    {"2: Output Frequency", 0x2524, 0.01, "%.2f Hz", "%.2f"},
    {"3: Output Voltage", 0x2525, 0.1, "%.1f V", "%.1f"},
    {"4: DC Voltage", 0x2526, 1, "%d VDC", "%d"},
    {"5: Output Current", 0x2527, 0.1, "%.1f A", "%.1f"},
    {"6: PID Feedback", 0x252A, 1, "%d", "%d"},
    {"7: PID Input", 0x252B, 0.1, "%.1f %%", "%.1f"},
    {"8: AVI Input", 0x252C, 0.1, "%.1f %%", "%.1f"},
    {"9: ACI Input", 0x252D, 0.1, "%.1f %%", "%.1f"},
};
// up() and down() wrap on kQuantityCount, so the table must have exactly that many rows.
static_assert(std::size(kQuantities) == KeyPad::kQuantityCount);

// The keys of the picture, in whole pixels with both ends inside: RUN is 42 < x <= 110,
// 252 < y <= 295; STOP/RESET 112 <= x < 180 on the same rows; UP 42 < x <= 110,
// 136 < y < 180; DOWN 42 < x <= 110, 194 < y <= 237.
struct KeyArea {
    KeyPadArea area;
    int left, top, right, bottom;
};
// The bounds are inclusive, so each left and top is one more than the strict bound in the comment
// above.
constexpr KeyArea kKeyAreas[] = {
    {KeyPadArea::Run, 43, 253, 110, 295},
    {KeyPadArea::StopReset, 112, 253, 179, 295},
    {KeyPadArea::Up, 43, 137, 110, 179},
    {KeyPadArea::Down, 43, 195, 110, 237},
};

constexpr std::uint16_t kRunBit = 0x0001;
constexpr int kRunByComm = 2;       // 00-02
constexpr int kFrequencyByComm = 5; // 00-05

} // namespace

std::span<const KeyPadQuantity> keyPadQuantities() {
    return kQuantities;
}

KeyPadArea keyPadAreaAt(QPoint p) {
    // The knob is tested first, so its hit area takes precedence over the key rectangles.
    if (knob::hits(p))
        return KeyPadArea::Knob;
    for (const KeyArea& k : kKeyAreas)
        if (p.x() >= k.left && p.x() <= k.right && p.y() >= k.top && p.y() <= k.bottom)
            return k.area;
    return KeyPadArea::None;
}

KeyPad::KeyPad(AppState& state, Prompter& prompter)
    : state_(state), prompter_(prompter), pointer_(knob::kInitialPointer) {}

void KeyPad::open() {
    frequencyText_ = QStringLiteral("0.00");
    // The next poll places the knob from the drive's first block word instead of the text.
    placeFromDrive_ = true;
    selectStation(0);
}

void KeyPad::selectStation(int index) {
    stationIndex_ = index;
    // An index outside the list gives station 0, and the frequency writes send nothing to station
    // 0.
    station_ = index >= 0 && index < state_.stations.size() ? state_.stations[index] : 0;
}

void KeyPad::editMessage(int id) {
    // A message box takes the focus from the edit; that focus loss is not a commit.
    const bool was = messageShown_;
    messageShown_ = true;
    prompter_.message(id);
    messageShown_ = was;
}

KeyPad::Polling KeyPad::poll(bool leftButtonDown) {
    // The release is found by polling the button state, and the knob's value is sent before this
    // tick's reads.
    if (dragging_ && !leftButtonDown) {
        dragging_ = false;
        switch (sendKnobValue()) {
        case Sent::Done:
            break;
        case Sent::Refused:
            // A refused send skips this tick's reads but keeps the timer running; a link failure
            // stops it.
            return Polling::Continue; // its message ends this tick
        case Sent::LinkFailed:
            return Polling::Stop;
        }
    }
    const auto read = [this](std::uint16_t start, int count, std::vector<std::uint16_t>& words) {
        // The link's message box takes the focus too.
        const bool was = messageShown_;
        messageShown_ = true;
        const LinkError e = pollRegisters(state_, prompter_, station_, start, count, words);
        messageShown_ = was;
        if (e != LinkOk)
            dragging_ = false;
        return e == LinkOk;
    };
    std::vector<std::uint16_t> words;
    if (!read(runtime::StatusWord, 1, words))
        return Polling::Stop;
    status_ = words[0];
    if (!read(kSourcesRegister, kSourcesCount, words))
        return Polling::Stop;
    runSource_ = words[0];
    // Source settings are compared by value: run source 2 and frequency source 5 mean control by
    // communication.
    frequencySource_ = words[3];
    runByComm_ = runSource_ == kRunByComm;
    frequencyByComm_ = frequencySource_ == kFrequencyByComm;
    if (!read(runtime::UpperLimit, 2, words))
        return Polling::Stop;
    upper_ = words[0];
    lower_ = words[1];
    if (!read(kBlockRegister, kBlockCount, words))
        return Polling::Stop;
    block_ = words;

    // The knob is placed once after open() from the drive's raw word, or once after a commit from
    // the typed text. Example: "50.00" within the limits places it at 5000; a text outside them
    // places it at 0.
    if (placeFromDrive_ || valueSent_) {
        double value = 0;
        if (placeFromDrive_) {
            value = block_[0];
        } else if (const auto n = freq::parseNumber(frequencyText_);
                   n && freq::withinLimits(*n, lower_, upper_)) {
            value = *n * 100;
        }
        placeKnob(value);
        placeFromDrive_ = false;
        valueSent_ = false;
    }
    return Polling::Continue;
}

// The knob was let go: its value goes to the drive.
KeyPad::Sent KeyPad::sendKnobValue() {
    // The same checks as an Enter commit: the frequency source first, then a readable text within
    // the limits.
    if (!frequencyByComm_) {
        editMessage(ids::FrequencySourceError);
        return Sent::Refused;
    }
    // The knob writes only numbers within the limits; a text typed before the press that
    // the knob never replaced is refused rather than sent as something else.
    const auto n = freq::parseNumber(frequencyText_);
    if (!n || !freq::withinLimits(*n, lower_, upper_)) {
        editMessage(ids::FrequencyBeyondRange);
        return Sent::Refused;
    }
    const LinkError e =
        state_.link && station_ > 0
            ? writeRegister(*state_.link, static_cast<std::uint8_t>(station_),
                            runtime::FrequencyCommand, freq::toWord(*n), Pacing::Paced)
            : LinkCommError;
    if (e != LinkOk) {
        editMessage(rtu::linkErrorMessage(e));
        return Sent::LinkFailed;
    }
    return Sent::Done;
}

void KeyPad::placeKnob(double value) {
    // When turnTowards finds no turn, the pointer stays where it was.
    const double f = knob::fractionOf(value, lower_, upper_);
    if (const auto turn = knob::turnTowards(knob::placePoint(f)))
        pointer_ = knob::pointer(turn->direction);
}

KeyPad::Polling KeyPad::press(QPoint p) {
    switch (keyPadAreaAt(p)) {
    case KeyPadArea::Knob:
        // A press on the knob only starts a drag: move() turns it and the next poll after release
        // sends the value.
        dragging_ = true;
        break;
    case KeyPadArea::Run:
        if (!runByComm_) {
            editMessage(ids::RunSourceError);
            break;
        }
        // run() and stopReset() return Stop when the command word cannot be read, so the caller
        // ends polling.
        return run();
    case KeyPadArea::StopReset:
        if (!runByComm_) {
            editMessage(ids::RunSourceError);
            break;
        }
        return stopReset();
    case KeyPadArea::Up:
        up();
        break;
    case KeyPadArea::Down:
        down();
        break;
    case KeyPadArea::None:
        break;
    }
    return Polling::Continue;
}

void KeyPad::move(QPoint p) {
    if (!dragging_)
        return;
    const auto turn = knob::turnTowards(p);
    if (!turn)
        return;
    pointer_ = knob::pointer(turn->direction);
    // The text follows the knob only while no placement is pending, so a drag cannot overwrite a
    // value the next poll is about to place.
    if (turn->fraction && !placeFromDrive_ && !valueSent_)
        frequencyText_ =
            QString::asprintf("%.2f", knob::frequencyAt(*turn->fraction, lower_, upper_));
}

void KeyPad::up() {
    setDisplayQuantity((display_ + 1) % kQuantityCount);
}

void KeyPad::down() {
    // Adding kQuantityCount before subtracting keeps the remainder non-negative: from 0, Down goes
    // to 8.
    setDisplayQuantity((display_ + kQuantityCount - 1) % kQuantityCount);
}

void KeyPad::setDisplayQuantity(int index) {
    // Indexes outside the table are ignored, and the display stays as it was.
    if (index >= 0 && index < kQuantityCount)
        display_ = index;
}

void KeyPad::setMonitorQuantity(int line, int index) {
    if (line >= 0 && line < kMonitorLines && index >= 0 && index < kQuantityCount)
        monitors_[static_cast<std::size_t>(line)] = index;
}

KeyPad::Polling KeyPad::readCommand(std::uint16_t& word) {
    std::vector<std::uint16_t> words;
    const bool was = messageShown_;
    messageShown_ = true;
    const LinkError e = pollRegisters(state_, prompter_, station_, runtime::CommandWord, 1, words);
    messageShown_ = was;
    if (e != LinkOk) {
        dragging_ = false;
        return Polling::Stop;
    }
    word = words[0];
    return Polling::Continue;
}

KeyPad::Polling KeyPad::run() {
    std::uint16_t word = 0;
    if (readCommand(word) == Polling::Stop)
        return Polling::Stop;
    // Run is written only when the bit is clear, and the other bits of the read word are kept.
    if (word & kRunBit)
        return Polling::Continue;
    if (writeRegister(*state_.link, static_cast<std::uint8_t>(station_), runtime::CommandWord,
                      static_cast<std::uint16_t>(word | kRunBit), Pacing::Paced) != LinkOk)
        editMessage(ids::WriteRunCommandError);
    return Polling::Continue;
}

KeyPad::Polling KeyPad::stopReset() {
    std::uint16_t word = 0;
    if (readCommand(word) == Polling::Stop)
        return Polling::Stop;
    // Stop writes only when Run is set, clearing just that bit.
    if (!(word & kRunBit))
        return Polling::Continue;
    if (writeRegister(*state_.link, static_cast<std::uint8_t>(station_), runtime::CommandWord,
                      static_cast<std::uint16_t>(word & ~kRunBit), Pacing::Paced) != LinkOk)
        editMessage(ids::WriteStopCommandError);
    return Polling::Continue;
}

void KeyPad::commitFrequency(Commit how) {
    // A focus loss while a message is shown is ignored; other commits still go through.
    if (how == Commit::FocusLoss && messageShown_)
        return;
    if (!frequencyByComm_) {
        editMessage(ids::FrequencySourceError);
        return;
    }
    const auto n = freq::parseNumber(frequencyText_);
    if (!n || !freq::withinLimits(*n, lower_, upper_)) {
        editMessage(ids::FrequencyBeyondRange);
        return;
    }
    // valueSent_ is set before the write, so the next poll places the knob from the text even if
    // the write fails.
    valueSent_ = true;
    const LinkError e =
        state_.link && station_ > 0
            ? writeRegister(*state_.link, static_cast<std::uint8_t>(station_),
                            runtime::FrequencyCommand, freq::toWord(*n), Pacing::Paced)
            : LinkCommError;
    if (e != LinkOk)
        editMessage(ids::SetFrequencyError);
}

double KeyPad::quantityValue(int index) const {
    const KeyPadQuantity& q = kQuantities[index];
    // Example: a row at kBlockRegister + 2 reads block_[2] and multiplies it by its scale.
    return block_[static_cast<std::size_t>(q.reg - kBlockRegister)] * q.scale;
}

QString KeyPad::formatted(int index, const char* format) const {
    if (block_.empty())
        return {};
    const KeyPadQuantity& q = kQuantities[index];
    // "%d" formats need an int argument, so scale-1 rows pass the raw word instead of a double.
    if (q.scale == 1)
        return QString::asprintf(
            format, static_cast<int>(block_[static_cast<std::size_t>(q.reg - kBlockRegister)]));
    return QString::asprintf(format, quantityValue(index));
}

bool KeyPad::reverse() const {
    return (status_ & statusbit::Reverse) != 0;
}

QString KeyPad::displayText() const {
    return formatted(display_, kQuantities[display_].displayFormat);
}

QString KeyPad::monitorText(int line) const {
    // Each monitor line shows the quantity chosen for it through setMonitorQuantity(), in that
    // quantity's monitor format.
    const int q = monitors_[static_cast<std::size_t>(line)];
    return formatted(q, kQuantities[q].monitorFormat);
}

} // namespace kvd
