/*
 * Implements the write rules: version checks, the two pairs that must differ, the order of 02-00
 * and 02-01, and the run-source lock on 00-01. Partners are matched by code and fetched from the
 * catalogue. A writer first asks distinctPartner or motorCurrentPartner which drive word it must
 * read, then passes that word to the matching check. Values are compared as parsed words wherever
 * parseText succeeds.
 */
#include "params/ParamRules.h"

#include "params/ValueText.h"

#include <cmath>

namespace kvd {
namespace {

// Versions are compared in thousandths, so 1.1 from the word 1100, 110 or 11 matches exactly.
long thousandths(double version) {
    // Rounding to the nearest integer absorbs binary error: 1.1 may be held as 1.0999999..., and
    // times 1000 it still rounds to 1100.
    return std::lround(version * 1000);
}

RuleViolation distinctViolation(const ParamSpec& entry) {
    // Callers reach this only after distinctPartner matched, so group 0 means 00-05/00-06 and any
    // other group means 10-00/10-01.
    return entry.group == 0 ? RuleViolation::Equal0005And0006 : RuleViolation::Equal1000And1001;
}

} // namespace

// Example: 1100 gives 1.1, 110 gives 1.1 and 11 gives 1.1. A word of 0 gives 0.0, which meets only
// entries whose minVersion rounds to 0 thousandths.
double driveVersion(std::uint16_t word) {
    // Division, not multiplication by 0.001: it yields the double nearest to the decimal.
    if (word > 999)
        return word / 1000.0;
    if (word > 99)
        return word / 100.0;
    return word / 10.0;
}

bool existsOnDrive(const ParamSpec& entry, double version) {
    return thousandths(version) >= thousandths(entry.minVersion);
}

RuleViolation checkVersion(const ParamSpec& entry, double version) {
    return existsOnDrive(entry, version) ? RuleViolation::None : RuleViolation::NotOnThisVersion;
}

const ParamSpec* distinctPartner(const ParamSpec& entry) {
    if (entry.code == "00-05")
        return findSpec("00-06");
    if (entry.code == "00-06")
        return findSpec("00-05");
    if (entry.code == "10-00")
        return findSpec("10-01");
    if (entry.code == "10-01")
        return findSpec("10-00");
    return nullptr;
}

RuleViolation checkDistinct(const ParamSpec& entry, std::string_view value,
                            std::string_view partnerValue) {
    if (!distinctPartner(entry))
        return RuleViolation::None;
    const auto a = parseText(entry, value);
    const auto b = parseText(entry, partnerValue);
    // When either text fails to parse, the raw texts decide: "abc" equals "abc" but differs from
    // "2".
    const bool equal = (a && b) ? *a == *b : value == partnerValue;
    return equal ? distinctViolation(entry) : RuleViolation::None;
}

RuleViolation checkDistinct(const ParamSpec& entry, std::string_view value,
                            std::uint16_t partnerWord) {
    if (!distinctPartner(entry))
        return RuleViolation::None;
    const auto a = parseText(entry, value);
    // A value that does not parse never matches the drive word, so it passes this check.
    return (a && *a == partnerWord) ? distinctViolation(entry) : RuleViolation::None;
}

const ParamSpec* motorCurrentPartner(const ParamSpec& entry) {
    if (entry.code == "02-00")
        return findSpec("02-01");
    if (entry.code == "02-01")
        return findSpec("02-00");
    return nullptr;
}

RuleViolation checkMotorCurrents(const ParamSpec& entry, std::string_view value,
                                 std::uint16_t partnerWord) {
    if (!motorCurrentPartner(entry))
        return RuleViolation::None;
    const auto w = parseText(entry, value);
    if (!w)
        return RuleViolation::MotorCurrentOrder;
    // For 02-00 the parsed word must be below the drive's 02-01. For 02-01 it must be at least the
    // drive's 02-00. Equal words are refused for 02-00 and accepted for 02-01.
    const bool ok = entry.code == "02-00" ? *w < partnerWord : *w >= partnerWord;
    return ok ? RuleViolation::None : RuleViolation::MotorCurrentOrder;
}

RuleViolation checkRunSource(const ParamSpec& entry, int cachedRunSource) {
    // Only 00-01 is affected; any nonzero cached 00-02 makes it read-only.
    return (entry.code == "00-01" && cachedRunSource != 0) ? RuleViolation::ReadOnly
                                                           : RuleViolation::None;
}

std::optional<int> runSourceAfterWrite(const ParamSpec& entry, std::string_view text) {
    if (entry.code != "00-02")
        return std::nullopt;
    // A text that does not parse leaves the cached run source unchanged.
    const auto w = parseText(entry, text);
    if (!w)
        return std::nullopt;
    return static_cast<int>(*w);
}

} // namespace kvd
