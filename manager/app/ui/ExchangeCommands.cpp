/*
 * Runs the main window's Compare, Export and Import commands. Each takes the open document from
 * the frame, gets its choices from a dialog or a test hook, and hands the work to the reports
 * functions. Compare modes other than FactoryEdit first read the drive at a chosen station, which
 * needs a connection. The compare window is made once per view and shown centred over the frame.
 * Export writes CSV for format 1 and otherwise an xlsx workbook built from a template.
 */
#include "app/ui/ExchangeCommands.h"

#include "app/DataFolder.h"
#include "app/ui/MainFrame.h"
#include "app/ui/ProgressWindow.h"
#include "core/ResourceLibrary.h"
#include "params/Catalogue.h"
#include "reports/ParamExchange.h"
#include "reports/ui/CQ770View.h"
#include "reports/ui/ExchangeDialogs.h"
#include "resources/StringIds.h"

namespace kvd {

ExchangeCommands::ExchangeCommands(CMainFrame& frame)
    : frame_(frame), dialogs_(&frame), files_(&dialogs_), stationDialogs_(&frame),
      stations_(&stationDialogs_) {}

void ExchangeCommands::compare() {
    CQ770Doc* doc = frame_.document();
    CQ770View* view = frame_.view();
    AppState& state = frame_.state();
    // Nothing starts while a read or write runs, since Compare may read the drive itself.
    if (!doc || !view || state.reading || state.writing)
        return;
    const bool online = state.connected && state.link;
    const std::optional<CompareMode> mode =
        chooseMode_ ? chooseMode_(online) : CompareSelectDialog::choose(online, &frame_);
    if (!mode)
        return;
    // FactoryEdit compares without the drive; every other mode quietly does nothing offline.
    if (*mode != CompareMode::FactoryEdit) {
        if (!online)
            return;
        const std::optional<int> station =
            stations_->chooseStation(ids::DialogRead, state.stations);
        if (!station)
            return;
        // The progress window sits over the lower part of the view: a third into its width,
        // a fifth of its height above its bottom. Shown first, the read leaves it there.
        Prompter& prompter = frame_.prompter();
        prompter.progressStart(kGroupCount);
        prompter.progressStep(0, ResourceLibrary::instance().string(ids::ReadingParameters),
                              QString());
        if (ProgressWindow* progress = frame_.progressWindow(); progress && progress->isVisible()) {
            // For a view of 900 by 600 at global (100, 50), the window goes to (400, 530).
            const QPoint origin = view->mapToGlobal(QPoint(0, 0));
            progress->move(origin.x() + view->width() / 3,
                           origin.y() + view->height() - view->height() / 5);
        }
        // A failed read returns before the compare window is touched.
        if (!readForCompare(state, *doc, prompter, *station))
            return;
    }
    // The QPointer is null again once the view and its child window are gone, so each new view
    // gets a fresh window.
    if (!window_) {
        window_ = new CompareWindow(view);
        // The Qt::Window flag makes the view's child a separate top-level window instead of a
        // widget drawn inside the view.
        window_->setWindowFlag(Qt::Window);
        window_->setSavePathAsker([this] {
            const QString name = ResourceLibrary::instance().string(ids::CompareFileName);
            return files_->savePath(name, {ids::CompareFileFilter,
                                           {QStringLiteral("*.txt"), QStringLiteral("*.txt")},
                                           QStringLiteral("qf7")});
        });
    }
    // The window is initialised on every command, with the current mode and groups and the
    // program-wide differences in diffs_.
    window_->initialise(*mode, doc->groups(), diffs_);
    const QRect frame = frame_.frameGeometry();
    // Subtracting the window's own centre from the frame's centre places it over the middle of the
    // frame.
    window_->move(frame.center() - window_->rect().center());
    window_->show();
    window_->raise();
}

void ExchangeCommands::exportParameters() {
    CQ770Doc* doc = frame_.document();
    if (!doc)
        return;
    const std::optional<int> format =
        chooseFormat_ ? chooseFormat_() : ExportFormatDialog::choose(&frame_);
    if (!format)
        return;
    AppState& state = frame_.state();
    Prompter& prompter = frame_.prompter();
    if (*format == 1) {
        const QString path =
            files_->savePath(QString(), {ids::ExportFileFilter,
                                         {QStringLiteral("*.csv"), QStringLiteral("*.csv")},
                                         QStringLiteral("csv")});
        if (!path.isEmpty())
            exportCsv(*doc, state.driveModelCode, path, prompter);
        return;
    }
    const QString templatePath =
        findDataFile(state.programFolder, QString::fromLatin1(kParameterTemplate));
    // The workbook is built before the save path is asked for, so when it cannot be made the
    // command ends without a file dialog.
    std::optional<Workbook> book = parameterWorkbook(*doc, templatePath, prompter);
    if (!book)
        return;
    const QString path =
        files_->savePath(QString(), {ids::ExportFileFilter,
                                     {QStringLiteral("*.xlsx"), QStringLiteral("*.xlsx")},
                                     QStringLiteral("xlsx")});
    if (!path.isEmpty())
        saveParameterWorkbook(*book, path, prompter);
}

void ExchangeCommands::importParameters() {
    CQ770Doc* doc = frame_.document();
    // Import changes the document, so it is refused while a transfer runs.
    if (!doc || frame_.state().reading || frame_.state().writing)
        return;
    const QString path = files_->openPath(
        {ids::ImportFileFilter,
         {QStringLiteral("*.xls;*.xlsx"), QStringLiteral("*.xls"), QStringLiteral("*.xlsx"),
          QStringLiteral("*.csv"), QStringLiteral("*.csv")},
         QStringLiteral("xls")});
    if (path.isEmpty())
        return;
    const ImportResult result =
        kvd::importParameters(*doc, frame_.state().driveModelCode, path, frame_.prompter());
    if (importNeedsRefresh(result))
        frame_.transfers().refreshList();
}

} // namespace kvd
