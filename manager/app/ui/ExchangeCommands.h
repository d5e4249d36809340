// The main window's side of Compare (32821), Export (32800) and Import (32799): the dialogs,
// the file dialogs and the compare window around the logic of reports/.
#pragma once

#include "app/DocumentHost.h"
#include "app/ui/ProjectDialogs.h"
#include "app/ui/TransferCommands.h"
#include "reports/Compare.h"
#include "reports/ui/ExchangeDialogs.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

namespace kvd {

class CMainFrame;

class ExchangeCommands {
public:
    explicit ExchangeCommands(CMainFrame& frame);

    void compare();          // 32821
    void exportParameters(); // 32800
    void importParameters(); // 32799

    // The differences of the last comparison, program-wide.
    std::vector<DiffGroup>& diffGroups() { return diffs_; }
    // The compare window of the current view; null before its first comparison.
    CompareWindow* compareWindow() const { return window_; }

    // Tests answer the dialogs: null restores the real ones.
    using ModeChooser = std::function<std::optional<CompareMode>(bool connected)>;
    using FormatChooser = std::function<std::optional<int>()>;
    void setModeChooser(ModeChooser chooser) { chooseMode_ = std::move(chooser); }
    void setFormatChooser(FormatChooser chooser) { chooseFormat_ = std::move(chooser); }
    void setFileChooser(FileChooser* files) { files_ = files ? files : &dialogs_; }
    void setStationChooser(StationChooser* stations) {
        stations_ = stations ? stations : &stationDialogs_;
    }

private:
    CMainFrame& frame_;
    QtFileChooser dialogs_;
    FileChooser* files_;
    DialogStationChooser stationDialogs_;
    StationChooser* stations_;
    ModeChooser chooseMode_;
    FormatChooser chooseFormat_;
    std::vector<DiffGroup> diffs_;
    QPointer<CompareWindow> window_; // a child of the view: goes with it
};

} // namespace kvd
