// The parameter values of the open project: fifteen groups with their items and modified
// marks, the drive's software version and the modified flag. The project document builds,
// loads and saves them; the transfers, pages and reports work on them alone.
#pragma once

#include "params/ParamGroup.h"

#include <vector>

namespace kvd {

inline constexpr int kMarksPerGroup = 100; // no group has more items

class ProjectParams {
public:
    ProjectParams() = default;
    ProjectParams(const ProjectParams&) = delete;
    ProjectParams& operator=(const ProjectParams&) = delete;

    std::vector<ParamGroup>& groups() { return groups_; }
    const std::vector<ParamGroup>& groups() const { return groups_; }
    // The item at a position; nullptr outside the groups.
    ParamItem* item(int group, int position);
    const ParamItem* item(int group, int position) const;

    // True while ApplyInitialValues may set edit values as well as factory values: a new
    // project. Cleared once a project file or a drive has supplied the values.
    bool valuesFromFile() const { return valuesFromFile_; }
    void setValuesFromFile(bool on) { valuesFromFile_ = on; }

    // Modified marks, one per (group, position) with 100 positions per group. They are the
    // items' own `modified` flags: positions without an item read false and ignore changes.
    bool modifiedMark(int group, int position) const;
    void setModifiedMark(int group, int position, bool on);
    void clearModifiedMarks();

    double driveVersion() const { return driveVersion_; }
    void setDriveVersion(double version) { driveVersion_ = version; }

    // The framework's modified flag: set when a page changes a value.
    bool isModified() const { return modified_; }
    void setModified(bool on = true) { modified_ = on; }

    // After a successful read of all groups: every edit value becomes the read value, except
    // for the parameters the group read leaves out (13-09, F_31). The drive has supplied the
    // values, so a following ApplyInitialValues sets factory values only.
    void adoptReadValues();

protected:
    ~ProjectParams() = default;

    std::vector<ParamGroup> groups_;
    bool valuesFromFile_ = true;
    double driveVersion_ = 0;
    bool modified_ = false;
};

} // namespace kvd
