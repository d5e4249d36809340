// The windows of compare and of the parameter exchange: dialog 188 chooses the two value
// columns, window 193 lists the differences and saves or prints them, dialog 5779 chooses the
// file format of an export.
#pragma once

#include "reports/Compare.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QRadioButton;
class QTableWidget;

namespace kvd {

// Dialog 188: mode 2 preselected; offline only mode 0, preselected, can be chosen.
class CompareSelectDialog : public QDialog {
    Q_OBJECT
public:
    CompareSelectDialog(bool connected, QWidget* parent = nullptr);
    CompareMode mode() const;
    QRadioButton* modeButton(CompareMode mode) const { return buttons_[static_cast<int>(mode)]; }

    // Runs the dialog: the chosen mode on OK, nothing on Cancel.
    static std::optional<CompareMode> choose(bool connected, QWidget* parent);

private:
    QRadioButton* buttons_[3] = {};
};

// Dialog 5779: 0 Excel format (preselected), 1 CSV format.
class ExportFormatDialog : public QDialog {
    Q_OBJECT
public:
    explicit ExportFormatDialog(QWidget* parent = nullptr);
    int format() const;
    QRadioButton* excelButton() const { return excel_; }
    QRadioButton* csvButton() const { return csv_; }

    static std::optional<int> choose(QWidget* parent);

private:
    QRadioButton* excel_ = nullptr;
    QRadioButton* csv_ = nullptr;
};

// Window 193, one per view: created on the first comparison, hidden by Close and filled anew
// by every comparison.
class CompareWindow : public QDialog {
    Q_OBJECT
public:
    explicit CompareWindow(QWidget* parent = nullptr);

    // Columns for the mode, the differences of `groups` into `diffs` (the program-wide list,
    // emptied first) and one row per difference.
    void initialise(CompareMode mode, const std::vector<ParamGroup>& groups,
                    std::vector<DiffGroup>& diffs);
    CompareMode mode() const { return mode_; }
    QTableWidget* list() const { return list_; }

    // Asks for the path of the Save button's file (empty: cancelled).
    void setSavePathAsker(std::function<QString()> ask) { askSavePath_ = std::move(ask); }
    // Save (1096): the text file; a file that cannot be created is skipped silently.
    void onSave();
    bool saveTo(const QString& path) const;
    // Print (1097): the print dialog (no page range, no selection, no file), then the pages.
    void onPrint();
    bool printTo(QPagedPaintDevice& device) const;

private:
    QTableWidget* list_;
    CompareMode mode_ = CompareMode::FactoryEdit;
    const std::vector<DiffGroup>* diffs_ = nullptr;
    std::function<QString()> askSavePath_;
};

} // namespace kvd
