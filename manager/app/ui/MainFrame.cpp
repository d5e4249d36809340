#include "app/ui/MainFrame.h"

#include "app/DataFolder.h"
#include "app/ui/ExchangeCommands.h"
#include "app/ui/ProgressWindow.h"
#include "app/ui/TransferCommands.h"
#include "core/ResourceLibrary.h"
#include "link/ui/ConnectDialog.h"
#include "monitor/ui/GraphWindow.h"
#include "monitor/ui/KeyPadDlg.h"
#include "monitor/ui/MonitorControlDlg.h"
#include "monitor/ui/MonitorStatusDlg.h"
#include "params/Password.h"
#include "params/ui/ParameterWindow.h"
#include "reports/GraphExchange.h"
#include "params/ui/PasswordDialogs.h"
#include "reports/ParamTableModel.h"
#include "reports/ui/GraphExchangeCommands.h"
#include "reports/ui/CQ770View.h"
#include "resources/StringIds.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace kvd {
namespace {

constexpr int kPaneIds[5] = {ids::PaneFileName, ids::PaneVersion, ids::PaneStation, ids::PaneModel,
                             ids::PaneUnlink};

} // namespace

CMainFrame::CMainFrame(AppState& state, RecentFileList& recent, Prompter* prompter)
    : state_(state), recent_(recent), boxes_(this), prompter_(prompter ? prompter : &boxes_),
      files_(this), models_(this), connector_(state_, *prompter_, *this) {
    ops_ = std::make_unique<ProjectOps>(state_, *prompter_, files_, *this, models_);
    transfers_ = std::make_unique<TransferCommands>(*this);
    exchange_ = std::make_unique<ExchangeCommands>(*this);
    graphExchange_ = std::make_unique<GraphExchangeCommands>([this] {
        const QString folder = state_.programFolder.isEmpty()
                                   ? QCoreApplication::applicationDirPath() + u'/'
                                   : state_.programFolder;
        return findDataFile(folder, QString::fromLatin1(kGraphTemplate));
    });
    setGraphExchangeHook(graphExchange_.get());
    connect(&keepAlive_, &QTimer::timeout, this, [this] { connector_.poll(); });
    progress_ = new ProgressWindow(this);
    boxes_.setProgressWindow(progress_);
    connect(&commandStates_, &QTimer::timeout, this, [this] { updateCommandStates(); });
    commandStates_.start(250);
    setWindowTitle(resText(ids::MainTitle));
    // A maximised project window puts the frame's title back as it found it when it is
    // deleted, which comes after its successor has shown: the frame keeps its own title.
    connect(this, &QWidget::windowTitleChanged, this, [this] { updateFrameTitle(); });
    setAcceptDrops(true);
    // No pop-up of bars on a right click: the bars' switches are in the view menu, with texts
    // from the resources (the pop-up would show the tool bar without a name).
    setContextMenuPolicy(Qt::NoContextMenu);
    mdi_ = new QMdiArea(this);
    setCentralWidget(mdi_);
    buildMenu(ids::MenuNoProject);
    buildToolBar();
    buildStatusBar();
    buildProjectWindow();
    for (const auto& [keys, command] :
         ResourceLibrary::instance().accelerators(ids::Accelerators)) {
        QAction* a = ensureAction(static_cast<int>(command));
        a->setShortcuts(a->shortcuts() << QKeySequence(keys));
    }
    updateCommandStates();
}

CMainFrame::~CMainFrame() {
    if (graphExchangeHook() == graphExchange_.get())
        setGraphExchangeHook(nullptr);
    // Children outlive this object's members during destruction; their signals must not
    // reach handlers that use those members.
    disconnect(this, &QWidget::windowTitleChanged, this, nullptr);
    if (dock_)
        dock_->disconnect(this);
    if (tree_)
        tree_->disconnect(this);
    // A closed project window may still wait for its deferred deletion.
    for (QMdiSubWindow* w : findChildren<QMdiSubWindow*>())
        w->disconnect(this);
}

// One action per command, whichever of the menus, the tool bar and the accelerators asks first.
// Each of them sets only what it shows: the menu the text, the tool bar the icon and its text.
QAction* CMainFrame::ensureAction(int command) {
    if (QAction* a = actions_.value(command))
        return a;
    auto* a = new QAction(this);
    // Fly-by help: "prompt\ntip" under the command's own string id.
    const QStringList help = resText(command).split(u'\n');
    a->setStatusTip(help.value(0));
    a->setToolTip(help.value(1, help.value(0)));
    addAction(a); // shortcuts work without a menu entry too
    connect(a, &QAction::triggered, this, [this, command] { onCommand(command); });
    actions_.insert(command, a);
    return a;
}

void CMainFrame::buildMenu(int menuId, bool force) {
    if (menuShown_ == menuId && !force)
        return;
    menuShown_ = menuId;
    // clear() leaves the old menus alive as the bar's children; delete them, later, as this
    // may run from one of their entries.
    for (QAction* title : menuBar()->actions())
        if (QMenu* m = title->menu())
            m->deleteLater();
    menuBar()->clear();
    QList<QMenu*> stack;
    for (const MenuLine& line : ResourceLibrary::instance().menu(menuId)) {
        while (stack.size() > line.depth)
            stack.removeLast();
        QMenu* parent = stack.isEmpty() ? nullptr : stack.last();
        if (line.depth == 0) {
            stack = {menuBar()->addMenu(line.text)};
        } else if (!parent) {
            continue;
        } else if (line.isSeparator()) {
            parent->addSeparator();
        } else if (line.id == 0) {
            stack.append(parent->addMenu(line.text));
        } else if (line.id == static_cast<unsigned>(ids::CmdRecentFirst)) {
            // The recent-project entries stand in the placeholder's place; without any, the
            // placeholder stays, greyed, so the menu shows where they will appear.
            if (recent_.paths().isEmpty())
                parent->addAction(line.text)->setEnabled(false);
            for (int i = 0; i < recent_.paths().size(); ++i) {
                QAction* a = parent->addAction(
                    QStringLiteral("&%1 %2").arg(i + 1).arg(recent_.displayName(i)));
                const int command = ids::CmdRecentFirst + i;
                connect(a, &QAction::triggered, this, [this, command] { onCommand(command); });
            }
        } else {
            // The menu line's text always: an action the tool bar made first has none, and
            // QAction::text() would fall back to the tool bar's short tip.
            QAction* a = ensureAction(static_cast<int>(line.id));
            a->setText(line.text);
            parent->addAction(a);
        }
    }
}

void CMainFrame::buildToolBar() {
    QToolBar* bar = addToolBar(QString());
    toolBar_ = bar;
    bar->setObjectName(QStringLiteral("toolbar128"));
    bar->setIconSize(QSize(21, 22));
    for (unsigned command : ResourceLibrary::instance().toolBar(ids::ToolBar)) {
        if (command == 0) {
            bar->addSeparator();
            continue;
        }
        QAction* a = ensureAction(static_cast<int>(command));
        // A button without a picture shows the short tip, not the menu text with its
        // mnemonic and shortcut; the menu keeps its own text.
        a->setIconText(a->toolTip());
        const QByteArray png = ResourceLibrary::instance().image(static_cast<int>(command));
        if (!png.isEmpty()) {
            QPixmap pm;
            pm.loadFromData(png);
            a->setIcon(QIcon(pm));
            a->setIconVisibleInMenu(false); // the picture is the button's, not the menu line's
        }
        bar->addAction(a);
    }
}

void CMainFrame::buildStatusBar() {
    for (int i = 0; i < 5; ++i) {
        panes_[i] = new QLabel(this);
        panes_[i]->setFrameShape(QFrame::Panel);
        panes_[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(panes_[i]);
        ShowStatus(i, QString());
    }
    ShowStatus(4, resText(ids::PaneUnlink));
}

void CMainFrame::buildProjectWindow() {
    dock_ = new QDockWidget(resText(ids::DockWindows), this);
    dock_->setObjectName(QStringLiteral("dock123"));
    auto* tabs = new QTabWidget(dock_);
    tree_ = new QTreeWidget(tabs);
    tree_->setHeaderHidden(true);
    tree_->setRootIsDecorated(true);
    tabs->addTab(tree_, resText(ids::ProjectTree));
    dock_->setWidget(tabs);
    dock_->resize(120, 260);
    addDockWidget(Qt::LeftDockWidgetArea, dock_);
    // An item is chosen by a click or by moving to it with the keyboard.
    auto chosen = [this](QTreeWidgetItem* item) {
        if (!view_ || !item)
            return;
        if (const auto sel = groupSelectionOfTreeData(item->data(0, Qt::UserRole).toInt()))
            view_->showGroupSelection(*sel);
    };
    connect(tree_, &QTreeWidget::itemClicked, this, chosen);
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [chosen](QTreeWidgetItem* current) { chosen(current); });
    connect(dock_, &QDockWidget::visibilityChanged, this, [this] { updateCommandStates(); });
}

void CMainFrame::ShowStatus(int pane, const QString& text) {
    if (pane < 0 || pane > 4)
        return;
    paneTexts_[pane] = pane == 4 ? text : resText(kPaneIds[pane]) + text;
    panes_[pane]->setText(paneTexts_[pane]);
    panes_[pane]->repaint();
}

QString CMainFrame::statusText(int pane) const {
    return pane >= 0 && pane < 5 ? paneTexts_[pane] : QString();
}

int CMainFrame::paneWidth(int pane) const {
    return pane >= 0 && pane < 5 ? panes_[pane]->width() : 0;
}

void CMainFrame::layoutPanes() {
    const int w = width();
    const int widths[5] = {3 * w / 14, w / 7, 2 * w / 7, w / 7, w / 14};
    for (int i = 0; i < 5; ++i)
        panes_[i]->setFixedWidth(widths[i]);
}

void CMainFrame::resizeEvent(QResizeEvent* e) {
    QMainWindow::resizeEvent(e);
    layoutPanes();
}

void CMainFrame::RebuildProjectTree() {
    tree_->clear();
    auto* root = new QTreeWidgetItem(tree_, {resText(ids::ProjectTree)});
    root->setData(0, Qt::UserRole, kTreeRoot);
    auto* params = new QTreeWidgetItem(root, {resText(ids::ParameterTree)});
    params->setData(0, Qt::UserRole, kTreeParameters);
    if (state_.fullParameterSet) {
        for (int g = 0; g < 14; ++g) {
            auto* item =
                new QTreeWidgetItem(params, {QStringLiteral("%1-XX").arg(g, 2, 10, QChar(u'0'))});
            item->setData(0, Qt::UserRole, kTreeFirstGroup + 2 * g);
        }
    } else {
        auto* item = new QTreeWidgetItem(params, {QStringLiteral("F-XX")});
        item->setData(0, Qt::UserRole, kTreeBasicGroup);
    }
    root->setExpanded(true);
    params->setExpanded(true);
}

void CMainFrame::createProjectWindow(CQ770Doc* doc, const QString& title) {
    closeProjectWindow();
    QWidget* content = nullptr;
    CQ770View* view = nullptr;
    if (doc) {
        view = new CQ770View(*doc, state_, *this, *prompter_);
        view_ = view;
        connect(view, &CQ770View::editRequested, this,
                [this](int group, int item) { openParameterSet(*this, group, item); });
        content = view;
    } else {
        content = new QWidget;
    }
    projectWindow_ = mdi_->addSubWindow(content, Qt::SubWindow | Qt::WindowTitleHint);
    projectWindow_->setAttribute(Qt::WA_DeleteOnClose);
    projectWindow_->setWindowTitle(title);
    projectWindow_->installEventFilter(this);
    connect(projectWindow_, &QObject::destroyed, this, [this](QObject* gone) {
        updateFrameTitle();
        if (gone != projectWindow_)
            return; // an older window going after its successor came
        projectWindow_ = nullptr;
        tree_->clear(); // closing the project window empties the tree
        buildMenu(ids::MenuNoProject);
        updateCommandStates();
    });
    projectWindow_->showMaximized();
    updateFrameTitle();
    if (view)
        view->initialUpdate();
    buildMenu(ids::MenuProject);
    updateCommandStates();
}

void CMainFrame::closeProjectWindow() {
    if (!projectWindow_)
        return;
    QMdiSubWindow* w = projectWindow_;
    projectWindow_ = nullptr;
    closingProjectWindow_ = true;
    w->close();
    closingProjectWindow_ = false;
    updateFrameTitle();
    tree_->clear();
    buildMenu(ids::MenuNoProject);
    updateCommandStates();
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* e) {
    // The user closing the project window closes the project: ask about unsaved changes.
    if (watched == projectWindow_ && e->type() == QEvent::Close && !closingProjectWindow_) {
        if (!ops_->closeProject()) {
            e->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void CMainFrame::closeEvent(QCloseEvent* e) {
    transfers_->stopAutoUpdate();
    if (!ops_->closeProject()) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

CQ770View* CMainFrame::view() const {
    return view_.data();
}

bool CMainFrame::openProject(const QString& path) {
    return ops_->openFile(path);
}

void CMainFrame::newOnlineProject() {
    ops_->newDocument();
}

QString CMainFrame::resourceText(int stringId) const {
    return resText(stringId);
}

void CMainFrame::showProject(CQ770Doc& doc, const QString& title) {
    createProjectWindow(&doc, title);
}

void CMainFrame::setKeepAlive(bool running) {
    if (running)
        keepAlive_.start(Connector::kKeepAliveMs);
    else
        keepAlive_.stop();
}

void CMainFrame::setBusy(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void CMainFrame::setProjectTitle(const QString& title) {
    if (projectWindow_)
        projectWindow_->setWindowTitle(title);
    updateFrameTitle();
}

// "Q770-Velmora V1.34 - [New Project]" while a project is shown, the program's name alone
// otherwise.
void CMainFrame::updateFrameTitle() {
    const QString main = resText(ids::MainTitle);
    setWindowTitle(projectWindow_ && !projectWindow_->windowTitle().isEmpty()
                       ? QStringLiteral("%1 - [%2]").arg(main, projectWindow_->windowTitle())
                       : main);
}

void CMainFrame::projectClosed() {
    // The automatic update reads into the document that is about to go.
    transfers_->stopAutoUpdate();
    closeProjectWindow();
}

void CMainFrame::stopAutoUpdate() {
    transfers_->stopAutoUpdate();
}

void CMainFrame::addRecentFile(const QString& path) {
    recent_.add(path);
    buildMenu(menuShown_, true);
}

void CMainFrame::removeRecentFile(const QString& path) {
    recent_.remove(static_cast<int>(recent_.paths().indexOf(path)));
    buildMenu(menuShown_, true);
}

// Modal here; the control panel keeps a modeless one of its own.
void CMainFrame::openGraphWatch() {
    if (!view())
        return;
    const std::unique_ptr<GraphWindow> window(createGraphWindow(state_, *prompter_, this));
    window->exec();
}

void CMainFrame::updateCommandStates() {
    const bool project = projectWindow_ != nullptr;
    const bool view = view_ != nullptr;
    const bool online = state_.connected;
    const bool busy = state_.reading || state_.writing;
    auto enable = [this](int command, bool on) {
        if (QAction* a = action(command))
            a->setEnabled(on);
    };
    for (int c :
         {ids::CmdSave, ids::CmdSaveAs, ids::CmdPrint, ids::CmdPrintDirect, ids::CmdPrintPreview,
          ids::CmdPrintSetup, ids::CmdPrintTitle, ids::CmdImportParams, ids::CmdExportParams})
        enable(c, project);
    enable(ids::CmdGroup00, state_.fullParameterSet);
    enable(ids::CmdGroup01, state_.fullParameterSet);
    for (int c = ids::CmdGroup02; c <= ids::CmdGroup13; ++c)
        enable(c, state_.fullParameterSet);
    enable(ids::CmdGroupF, !state_.fullParameterSet);
    for (int c : {ids::CmdRead, ids::CmdWrite, ids::CmdStatus, ids::CmdControl, ids::CmdKeyPad})
        enable(c, view && online);
    for (int c : {ids::CmdCompare, ids::CmdGraphWatch, ids::CmdParameterSelect})
        enable(c, view);
    enable(ids::CmdAutoUpdate, view && online && !busy);
    if (QAction* a = action(ids::CmdAutoUpdate)) {
        a->setCheckable(true);
        a->setChecked(state_.autoUpdateOn);
    }
    enable(ids::CmdPasswordSet, online);
    enable(ids::CmdPasswordRemove, online);
    if (QAction* a = action(ids::CmdProjectWindow)) {
        a->setCheckable(true);
        a->setChecked(dock_ && dock_->isVisible());
    }
    // The bars' own switches are checked while the bar is on (also before the frame shows).
    if (QAction* a = action(ids::CmdToolBar)) {
        a->setCheckable(true);
        a->setChecked(toolBar_ && !toolBar_->isHidden());
    }
    if (QAction* a = action(ids::CmdStatusBar)) {
        a->setCheckable(true);
        a->setChecked(!statusBar()->isHidden());
    }
}

void CMainFrame::onCommand(int command) {
    if (command >= ids::CmdRecentFirst && command < ids::CmdRecentFirst + RecentFileList::kSize) {
        ops_->openRecent(recent_.paths().value(command - ids::CmdRecentFirst));
        emit commandTriggered(command);
        return;
    }
    if (const auto group = groupOfCommand(command)) {
        openParameterSet(*this, *group, -1);
        updateCommandStates();
        emit commandTriggered(command);
        return;
    }
    switch (command) {
    case ids::CmdNew:
        ops_->newProject();
        break;
    case ids::CmdOpen:
        ops_->openProject();
        break;
    case ids::CmdClose:
        ops_->closeProject();
        break;
    case ids::CmdSave:
        ops_->save();
        break;
    case ids::CmdSaveAs:
        ops_->saveAs();
        break;
    case ids::CmdConnect:
        transfers_->connect();
        break;
    case ids::CmdRead:
        transfers_->read();
        break;
    case ids::CmdWrite:
        transfers_->write();
        break;
    case ids::CmdAutoUpdate:
        transfers_->toggleAutoUpdate();
        break;
    case ids::CmdStatus: {
        CMonitorStatusDlg monitor(state_, *prompter_, 0, this);
        monitor.exec();
        break;
    }
    case ids::CmdControl: {
        CMonitorControlDlg panel(state_, *prompter_, 0, this);
        panel.exec();
        break;
    }
    case ids::CmdKeyPad: {
        CKeyPadDlg keypad(state_, *prompter_, this);
        keypad.exec();
        break;
    }
    case ids::CmdParameterSelect:
        if (view_)
            view_->onParameterSelect();
        break;
    case ids::CmdPrintTitle:
        if (view_)
            view_->onPrintTitle();
        break;
    case ids::CmdPrint:
        if (view_)
            view_->onPrint();
        break;
    case ids::CmdPrintDirect:
        if (view_)
            view_->onPrintDirect();
        break;
    case ids::CmdPrintPreview:
        if (view_)
            view_->onPrintPreview();
        break;
    case ids::CmdPrintSetup:
        if (view_)
            view_->onPrintSetup();
        break;
    case ids::CmdCompare:
        exchange_->compare();
        break;
    case ids::CmdExportParams:
        exchange_->exportParameters();
        break;
    case ids::CmdImportParams:
        exchange_->importParameters();
        break;
    case ids::CmdAbout:
        showAboutBox(this);
        break;
    case ids::CmdGraphWatch:
        openGraphWatch();
        break;
    case ids::CmdExit:
        close();
        break;
    case ids::CmdProjectWindow:
        dock_->setVisible(!dock_->isVisible());
        break;
    case ids::CmdToolBar:
        // Only the frame's own bar: other windows' bars are children of the frame too.
        toolBar_->setVisible(toolBar_->isHidden());
        break;
    case ids::CmdStatusBar:
        statusBar()->setVisible(statusBar()->isHidden());
        break;
    case ids::CmdHelp:
        openHelp();
        break;
    case ids::CmdPasswordSet:
    case ids::CmdPasswordRemove:
        if (state_.connected) {
            DialogStationChooser stations(this);
            DialogPasswordInput input(prompter(), this);
            if (command == ids::CmdPasswordSet)
                setPasswordCommand(state_, prompter(), stations, input);
            else
                removePasswordCommand(state_, prompter(), stations, input);
        }
        break;
    default:
        break;
    }
    updateCommandStates();
    emit commandTriggered(command);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e) {
    // Only one project is open at a time: the first dropped file is the one opened.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) {
            if (openProject(url.toLocalFile()))
                addRecentFile(url.toLocalFile());
            break;
        }
    }
}

void CMainFrame::openHelp() {
    const QString manual = findDataFile(state_.programFolder, QString::fromLatin1(kHelpFile));
    if (manual.isEmpty()) {
        prompter_->message(ids::HelpMissing);
        return;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener, awaited: only its exit status tells whether a viewer took the
    // manual (it starts, and ends with a failure, where none is installed).
    if (helpLaunch_)
        return; // the last one is still opening it
    auto* launch = new QProcess(this);
    helpLaunch_ = launch;
    launch->setProgram(QStringLiteral("xdg-open"));
    launch->setArguments({manual});
    launch->setStandardOutputFile(QProcess::nullDevice());
    launch->setStandardErrorFile(QProcess::nullDevice());
    connect(launch, &QProcess::finished, this, [this, launch](int code, QProcess::ExitStatus how) {
        launch->deleteLater();
        if (code != 0 || how != QProcess::NormalExit)
            prompter_->message(ids::HelpMissing);
    });
    connect(launch, &QProcess::errorOccurred, this, [this, launch](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        launch->deleteLater();
        prompter_->message(ids::HelpMissing);
    });
    launch->start();
#else
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(manual)))
        prompter_->message(ids::HelpMissing);
#endif
}

bool CMainFrame::event(QEvent* e) {
    // Fly-by help shows in the first pane; the other panes stay as they are.
    if (e->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        panes_[0]->setText(tip.isEmpty() ? paneTexts_[0] : tip);
        return true;
    }
    return QMainWindow::event(e);
}

void showAboutBox(QWidget* parent) {
    const ResourceLibrary& r = ResourceLibrary::instance();
    QDialog box(parent);
    box.setObjectName(QStringLiteral("dialog100"));
    box.setWindowTitle(r.dialogText(ids::DialogAbout, 0));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(r.dialogText(ids::DialogAbout, 1001), &box));
    layout->addWidget(new QLabel(r.dialogText(ids::DialogAbout, 1002), &box));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(r.dialogText(ids::DialogAbout, 1));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.exec();
}

} // namespace kvd
