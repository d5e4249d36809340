// Compare: the parameters whose two chosen value columns differ, as rows of the result window,
// as the saved text file and as printed pages. Values are compared as texts, character for
// character: "50.0" and "50.00" differ, and an empty read value differs from any other.
#pragma once

#include "params/ParamGroup.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

namespace kvd {

class ProjectParams;
class Prompter;
struct AppState;

enum class CompareMode {
    FactoryEdit = 0, // factory setting against edit value
    FactoryRead = 1, // factory setting against read value
    EditRead = 2,    // edit value against read value
};

// One group of the last comparison: its name and copies of its differing items.
struct DiffGroup {
    std::string name;
    std::vector<ParamItem> items;
};

// The two values `mode` compares, first and second.
const std::string& firstValue(const ParamItem& item, CompareMode mode);
const std::string& secondValue(const ParamItem& item, CompareMode mode);

// The groups with at least one difference, in group order, each with its differing items in
// item order.
std::vector<DiffGroup> compareGroups(const std::vector<ParamGroup>& groups, CompareMode mode);

// The code and description of a label: the text before and after its first blank. A label
// without a blank is all code.
std::string labelCode(const std::string& label);
std::string labelDescription(const std::string& label);

// One row of the result window.
struct CompareRow {
    std::string code;
    std::string description;
    std::string first;
    std::string second;
};
std::vector<CompareRow> compareRows(const std::vector<DiffGroup>& diffs, CompareMode mode);
int differenceCount(const std::vector<DiffGroup>& diffs);

// String ids of the four column headers and their widths in pixels for a list of
// `listWidth` pixels.
std::array<int, 4> compareHeaderIds(CompareMode mode);
std::array<int, 4> compareColumnWidths(int listWidth);

// The saved text: per group its name, then per item the label, TAB, the first value, TAB, the
// second value; every line ends with CR LF. Nothing at all for no difference.
std::string compareText(const std::vector<DiffGroup>& diffs, CompareMode mode);
// Writes compareText to `path`, replacing the file. False when it cannot be written.
bool saveCompareText(const QString& path, const std::vector<DiffGroup>& diffs, CompareMode mode);

// Modes 1 and 2 read the station first: 13-01 into the driveVersion, then every group into
// the read values only (the edit values stay, no reading mark). A failure of 13-01 shows its
// link message, a failure of a group the collected last-error text; the progress window is
// hidden in every case. True when everything was read.
bool readForCompare(AppState& state, ProjectParams& params, Prompter& prompter, int station);

} // namespace kvd
