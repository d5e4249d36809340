/*
 * Maps the drive's fault codes to short codes and descriptions through one constant table searched
 * front to back. The codes are not contiguous: values such as 5, 7 and 10 have no row. Row 0,
 * shown as a dash, stands for no fault.
 */
#include "monitor/FaultTable.h"

namespace kvd {
namespace {

// The texts are the drive documentation's, spelling included.
constexpr FaultRow kFaults[] = {
    {0, "-", ""},
    {1, "oH", "The inverter is overheated when stopped"},
    {2, "OC", "Over-current during stop"},
    {3, "LV", "Voltage too low when stopped"},
    {4, "oV", "Voltage too high when stopped"},
    {6, "b.b.", "External base block"},
    {8, "PdEr", "PID feedback loss"},
    {9, "EPr", "EEPROM problem"},
    {12, "oL2", "Inverter overload"},
    {13, "oL1", "Motor overload"},
    {14, "EFO", "Communication external fault"},
    {15, "E.S", "External rapid stop"},
    {16, "LoC", "Parameter locked"},
    {18, "oC-C", "Over-current at fixed speed"},
    {19, "oC-A", "Over-current at acceleration"},
    {20, "oC-d", "Over-current at deceleration"},
    {21, "oC-S", "Over-currrent at start"},
    {23, "LV-C", "Voltage too low during operation"},
    {24, "oV-C", "Excessive voltage during operation/deceleration"},
    {26, "StP0", "Zero speed at stop"},
    {27, "StP1", "Fail to start directly on power up"},
    {28, "StP2", "Keypad emergency stop operated"},
    {29, "Err1", "Keypad operation error"},
    {30, "Err2", "Parameter setting error"},
    {32, "Err5", "Modification of parameter is not vailable in communication"},
    {33, "Err6", "Communication failed"},
    {34, "Err7", "Parameter conflict"},
};
// The row count is checked at compile time, so adding or removing a row means changing this count
// too.
static_assert(std::size(kFaults) == 27);

} // namespace

std::span<const FaultRow> faultTable() {
    return kFaults;
}

FaultRow lookupFault(std::uint16_t code) {
    for (const FaultRow& row : kFaults)
        if (row.value == code)
            return row;
    // An unknown code keeps its value, so a caller can still show the number with empty texts.
    return {code, {}, {}};
}

} // namespace kvd
