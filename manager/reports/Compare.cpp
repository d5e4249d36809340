/*
 * Compares two value columns of every parameter item, chosen by the mode, and turns the differing
 * items into result-window rows, a tab-separated text and the file that text is saved to.
 * compareGroups produces the DiffGroup list that the other functions here consume. readForCompare
 * fills the read values from a drive beforehand and always ends the progress display.
 */
#include "reports/Compare.h"

#include "params/GroupReader.h"
#include "params/ProjectParams.h"
#include "resources/StringIds.h"

#include <QSaveFile>

namespace kvd {

// FactoryEdit and FactoryRead start from the factory value, and EditRead starts from the edit
// value.
const std::string& firstValue(const ParamItem& item, CompareMode mode) {
    return mode == CompareMode::EditRead ? item.editValue : item.factoryValue;
}

// FactoryEdit ends with the edit value; the other two modes end with the read value.
const std::string& secondValue(const ParamItem& item, CompareMode mode) {
    return mode == CompareMode::FactoryEdit ? item.editValue : item.readValue;
}

std::vector<DiffGroup> compareGroups(const std::vector<ParamGroup>& groups, CompareMode mode) {
    std::vector<DiffGroup> diffs;
    for (const ParamGroup& group : groups) {
        DiffGroup diff{group.name, {}};
        for (const ParamItem& item : group.items)
            if (firstValue(item, mode) != secondValue(item, mode))
                diff.items.push_back(item);
        // Groups with no differing item are left out.
        if (!diff.items.empty())
            diffs.push_back(std::move(diff));
    }
    return diffs;
}

std::string labelCode(const std::string& label) {
    // With no blank, find gives npos and substr keeps the whole label: "P01 Speed limit" gives
    // "P01", and "P01" alone stays "P01".
    return label.substr(0, label.find(' '));
}

std::string labelDescription(const std::string& label) {
    auto blank = label.find(' ');
    return blank == std::string::npos ? std::string() : label.substr(blank + 1);
}

std::vector<CompareRow> compareRows(const std::vector<DiffGroup>& diffs, CompareMode mode) {
    std::vector<CompareRow> rows;
    for (const DiffGroup& group : diffs)
        for (const ParamItem& item : group.items)
            rows.push_back({labelCode(item.label), labelDescription(item.label),
                            firstValue(item, mode), secondValue(item, mode)});
    return rows;
}

int differenceCount(const std::vector<DiffGroup>& diffs) {
    int count = 0;
    for (const DiffGroup& group : diffs)
        count += static_cast<int>(group.items.size());
    return count;
}

std::array<int, 4> compareHeaderIds(CompareMode mode) {
    return {ids::ColumnCode, ids::ColumnDescription,
            mode == CompareMode::EditRead ? ids::ColumnEdit : ids::ColumnFactory,
            mode == CompareMode::FactoryEdit ? ids::ColumnEdit : ids::ColumnRead};
}

std::array<int, 4> compareColumnWidths(int listWidth) {
    // The description column takes what the three fixed columns leave: a 600-pixel list gives {50,
    // 406, 70, 85}.
    return {50, listWidth - 194, 70, 85};
}

std::string compareText(const std::vector<DiffGroup>& diffs, CompareMode mode) {
    std::string text;
    for (const DiffGroup& group : diffs) {
        text += group.name + "\r\n";
        for (const ParamItem& item : group.items)
            text += item.label + '\t' + firstValue(item, mode) + '\t' + secondValue(item, mode) +
                    "\r\n";
    }
    return text;
}

bool saveCompareText(const QString& path, const std::vector<DiffGroup>& diffs, CompareMode mode) {
    QSaveFile file(path);
    file.setDirectWriteFallback(true); // a writable file in a folder that is not
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = compareText(diffs, mode);
    // A short write returns before commit, so commit is never called.
    if (file.write(text.data(), static_cast<qint64>(text.size())) !=
        static_cast<qint64>(text.size()))
        return false;
    return file.commit();
}

bool readForCompare(AppState& state, ProjectParams& params, Prompter& prompter, int station) {
    // Set before any reading, even when the version read then fails.
    state.readStation = station;
    if (!readDriveVersion(state, prompter, params, station)) {
        prompter.progressEnd();
        return false;
    }
    // The reading flag is raised only around the group reads and is cleared before the result is
    // handled.
    state.reading = true;
    const bool ok = readAllGroups(state, params, prompter, station);
    state.reading = false;
    prompter.progressEnd();
    if (!ok)
        prompter.messageText(state.lastErrorText);
    return ok;
}

} // namespace kvd
