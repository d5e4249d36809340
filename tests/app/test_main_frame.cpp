#include "app/ui/MainFrame.h"
#include "app/ui/ProgressWindow.h"
#include "core/ResourceLibrary.h"
#include "drive-sim/Simulator.h"
#include "monitor/OscillographModel.h"
#include "monitor/ui/GraphWindow.h"
#include "reports/ui/CQ770View.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/ScriptedPrompter.h"
#include "support/Timeouts.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace kvd;

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

class MainFrameTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(kvdtest::startGuiTestApp()); }
    void SetUp() override {
        state.programFolder = QStringLiteral(KVD_BIN_DIR) + u'/';
        state.tempFolder = temp.path();
    }
    QTemporaryDir temp;
    AppState state;
    RecentFileList recent;
    kvdtest::ScriptedPrompter prompter;
};

} // namespace

TEST_F(MainFrameTest, StatusPanesShareTheWidthAsSevenFourteenths) {
    CMainFrame frame(state, recent, &prompter);
    frame.resize(1400, 800);
    frame.show();
    QApplication::processEvents();
    const int expected[5] = {300, 200, 400, 200, 100};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(frame.paneWidth(i), expected[i]) << "pane " << i;
    EXPECT_EQ(frame.statusText(0), "File name:");
    EXPECT_EQ(frame.statusText(4), "Unlink");
    frame.ShowStatus(2, "3");
    EXPECT_EQ(frame.statusText(2), "Station Num:3");
}

TEST_F(MainFrameTest, NewOnlineProjectOpensTheProjectWindowAndTree) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    EXPECT_FALSE(frame.hasProject());
    EXPECT_EQ(frame.projectTree()->topLevelItemCount(), 0);

    frame.newOnlineProject();
    ASSERT_TRUE(frame.hasProject());
    EXPECT_EQ(frame.projectWindow()->windowTitle(), "New Project");
    EXPECT_TRUE(frame.projectWindow()->isMaximized());
    QTreeWidgetItem* root = frame.projectTree()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Project");
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem* params = root->child(0);
    ASSERT_EQ(params->childCount(), 14);
    EXPECT_EQ(params->child(0)->text(0), "00-XX");
    EXPECT_EQ(params->child(13)->data(0, Qt::UserRole).toInt(), 2028);
    // With a project open the full menu is shown, including the group commands.
    EXPECT_NE(frame.action(ids::CmdGroup13), nullptr);

    state.fullParameterSet = false;
    frame.RebuildProjectTree();
    params = frame.projectTree()->topLevelItem(0)->child(0);
    ASSERT_EQ(params->childCount(), 1);
    EXPECT_EQ(params->child(0)->text(0), "F-XX");
    EXPECT_EQ(params->child(0)->data(0, Qt::UserRole).toInt(), 2030);

    frame.projectWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(frame.hasProject());
    EXPECT_EQ(frame.projectTree()->topLevelItemCount(), 0); // closing empties the tree
}

TEST_F(MainFrameTest, ToolBarFollowsTheResource) {
    CMainFrame frame(state, recent, &prompter);
    QToolBar* bar = frame.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> actions = bar->actions();
    ASSERT_EQ(actions.size(), 18);
    EXPECT_EQ(actions[0], frame.action(ids::CmdNew));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions.last(), frame.action(ids::CmdAbout));
    EXPECT_EQ(frame.action(ids::CmdSave)->shortcuts().value(0), QKeySequence("Ctrl+S"));
}

namespace {

// When a command is enabled, by the program's command-state table.
enum class When { Always, Project, View, ViewOnline, ViewOnlineIdle, Online, FullSet, BasicSet };

const std::map<int, When> kEnabledWhen = {
    {ids::CmdNew, When::Always},           {ids::CmdOpen, When::Always},
    {ids::CmdExit, When::Always},          {ids::CmdConnect, When::Always},
    {ids::CmdToolBar, When::Always},       {ids::CmdStatusBar, When::Always},
    {ids::CmdProjectWindow, When::Always}, {ids::CmdHelp, When::Always},
    {ids::CmdAbout, When::Always},         {ids::CmdClose, When::Project},
    {ids::CmdSave, When::Project},         {ids::CmdSaveAs, When::Project},
    {ids::CmdPrint, When::Project},        {ids::CmdPrintPreview, When::Project},
    {ids::CmdPrintSetup, When::Project},   {ids::CmdPrintTitle, When::Project},
    {ids::CmdImportParams, When::Project}, {ids::CmdExportParams, When::Project},
    {ids::CmdGroup00, When::FullSet},      {ids::CmdGroup01, When::FullSet},
    {ids::CmdGroup02, When::FullSet},      {ids::CmdGroup02 + 1, When::FullSet},
    {ids::CmdGroup02 + 2, When::FullSet},  {ids::CmdGroup02 + 3, When::FullSet},
    {ids::CmdGroup02 + 4, When::FullSet},  {ids::CmdGroup02 + 5, When::FullSet},
    {ids::CmdGroup02 + 6, When::FullSet},  {ids::CmdGroup02 + 7, When::FullSet},
    {ids::CmdGroup02 + 8, When::FullSet},  {ids::CmdGroup02 + 9, When::FullSet},
    {ids::CmdGroup02 + 10, When::FullSet}, {ids::CmdGroup13, When::FullSet},
    {ids::CmdGroupF, When::BasicSet},      {ids::CmdRead, When::ViewOnline},
    {ids::CmdWrite, When::ViewOnline},     {ids::CmdStatus, When::ViewOnline},
    {ids::CmdControl, When::ViewOnline},   {ids::CmdKeyPad, When::ViewOnline},
    {ids::CmdCompare, When::View},         {ids::CmdGraphWatch, When::View},
    {ids::CmdParameterSelect, When::View}, {ids::CmdAutoUpdate, When::ViewOnlineIdle},
    {ids::CmdPasswordSet, When::Online},   {ids::CmdPasswordRemove, When::Online},
};

struct Situation {
    const char* what;
    bool hadProject = false; // opened and closed again: the reduced menu is built a second time
    bool project = false;
    bool connected = false;
    bool fullSet = true;
    bool reading = false;
    bool writing = false;
    bool autoUpdate = false;
    bool barsOff = false; // the view menu's three switches chosen once
};

bool enabledIn(When when, const Situation& s) {
    // The project window always holds the list view, so "a project" and "a project view" meet.
    switch (when) {
    case When::Always:
        return true;
    case When::Project:
    case When::View:
        return s.project;
    case When::ViewOnline:
        return s.project && s.connected;
    case When::ViewOnlineIdle:
        return s.project && s.connected && !s.reading && !s.writing;
    case When::Online:
        return s.connected;
    case When::FullSet:
        return s.fullSet;
    case When::BasicSet:
        return !s.fullSet;
    }
    return false;
}

// The menu bar's entries in document order with their depth, as a menu resource lists them.
void flatten(const QList<QAction*>& actions, int depth,
             std::vector<std::pair<int, QAction*>>& out) {
    for (QAction* a : actions) {
        out.emplace_back(depth, a);
        if (QMenu* m = a->menu())
            flatten(m->actions(), depth + 1, out);
    }
}

} // namespace

// Every entry of the menu bar and every tool bar button against the resource library (text,
// mnemonic, shortcut text, separators, submenus) and the command-state table, with a project
// closed and open, offline, online and during a transfer. The tool bar makes most of its
// actions before the menus do, so its tips must not stand in for the menu texts.
TEST_F(MainFrameTest, MenusAndToolBarShowTheResourcesAndTheCommandStates) {
    const Situation situations[] = {
        {.what = "no project, offline"},
        {.what = "no project, online", .connected = true},
        {.what = "project closed again", .hadProject = true},
        {.what = "project, offline", .project = true},
        {.what = "project, offline, basic set", .project = true, .fullSet = false},
        {.what = "project, online", .project = true, .connected = true},
        {.what = "project, online, basic set",
         .project = true,
         .connected = true,
         .fullSet = false},
        {.what = "project, online, reading", .project = true, .connected = true, .reading = true},
        {.what = "project, online, writing", .project = true, .connected = true, .writing = true},
        {.what = "project, online, automatic update on",
         .project = true,
         .connected = true,
         .autoUpdate = true},
        {.what = "project, bars switched off", .project = true, .barsOff = true},
    };
    const ResourceLibrary& res = ResourceLibrary::instance();
    for (const Situation& s : situations) {
        SCOPED_TRACE(s.what);
        CMainFrame frame(state, recent, &prompter);
        frame.show();
        if (s.hadProject) {
            frame.newOnlineProject();
            ASSERT_TRUE(frame.projects().closeProject());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (s.project)
            frame.newOnlineProject();
        ASSERT_EQ(frame.hasProject(), s.project);
        state.connected = s.connected;
        state.fullParameterSet = s.fullSet;
        state.reading = s.reading;
        state.writing = s.writing;
        state.autoUpdateOn = s.autoUpdate;
        if (s.barsOff)
            for (int c : {ids::CmdToolBar, ids::CmdStatusBar, ids::CmdProjectWindow})
                frame.action(c)->trigger();
        frame.updateCommandStates();

        auto checkCommand = [&](int command, QAction* a, const QString& where) {
            SCOPED_TRACE(where.toStdString());
            const auto when = kEnabledWhen.find(command);
            ASSERT_NE(when, kEnabledWhen.end()) << "no state for command " << command;
            EXPECT_EQ(a, frame.action(command));
            EXPECT_EQ(a->isEnabled(), enabledIn(when->second, s));
            // Only the switches show a check mark, and only while their thing is on.
            const std::map<int, bool> checked = {{ids::CmdAutoUpdate, s.autoUpdate},
                                                 {ids::CmdProjectWindow, !s.barsOff},
                                                 {ids::CmdToolBar, !s.barsOff},
                                                 {ids::CmdStatusBar, !s.barsOff}};
            const auto mark = checked.find(command);
            EXPECT_EQ(a->isCheckable(), mark != checked.end());
            EXPECT_EQ(a->isChecked(), mark != checked.end() && mark->second);
        };

        const int menuId = s.project ? ids::MenuProject : ids::MenuNoProject;
        std::vector<std::pair<int, QAction*>> shown;
        flatten(frame.menuBar()->actions(), 0, shown);
        const QList<MenuLine> lines = res.menu(menuId);
        ASSERT_FALSE(lines.isEmpty());
        ASSERT_TRUE(recent.paths().isEmpty()); // the recent placeholder stays, greyed
        ASSERT_EQ(shown.size(), static_cast<std::size_t>(lines.size()));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const MenuLine& line = lines[i];
            const auto [depth, a] = shown[static_cast<std::size_t>(i)];
            const QString where = QStringLiteral("menu %1 line %2 \"%3\"")
                                      .arg(menuId)
                                      .arg(i)
                                      .arg(line.isSeparator() ? "----" : line.text);
            SCOPED_TRACE(where.toStdString());
            ASSERT_EQ(depth, line.depth);
            ASSERT_EQ(a->isSeparator(), line.isSeparator());
            if (line.isSeparator())
                continue;
            EXPECT_EQ(a->text(), line.text);
            EXPECT_TRUE(a->icon().isNull() || !a->isIconVisibleInMenu()); // no tool bar picture
            EXPECT_EQ(a->menu() != nullptr, line.id == 0);
            if (line.id == static_cast<unsigned>(ids::CmdRecentFirst))
                EXPECT_FALSE(a->isEnabled());
            else if (line.id != 0)
                checkCommand(static_cast<int>(line.id), a, where);
        }

        QToolBar* bar = frame.findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isHidden(), s.barsOff);
        EXPECT_EQ(frame.statusBar()->isHidden(), s.barsOff);
        const QList<unsigned> buttons = res.toolBar(ids::ToolBar);
        const QList<QAction*> onBar = bar->actions();
        ASSERT_EQ(onBar.size(), buttons.size());
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const int command = static_cast<int>(buttons[i]);
            QAction* a = onBar[i];
            ASSERT_EQ(a->isSeparator(), command == 0) << "button " << i;
            if (command == 0)
                continue;
            const QString where = QStringLiteral("tool bar button %1").arg(command);
            checkCommand(command, a, where);
            // The button shows its picture and, as its text and tip, the short tip.
            const QString tip = res.string(command).section(u'\n', 1);
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a));
            ASSERT_NE(button, nullptr) << where.toStdString();
            EXPECT_FALSE(button->icon().isNull()) << where.toStdString();
            EXPECT_EQ(button->text(), tip) << where.toStdString();
            EXPECT_EQ(a->toolTip(), tip) << where.toStdString();
        }
        state.connected = state.reading = state.writing = state.autoUpdateOn = false;
        state.fullParameterSet = true;
    }
}

// The keyboard reaches a command as a user would: Alt and the menu title's mnemonic open the
// menu, the entry's mnemonic runs it. Save is on the tool bar, which made its action before the
// project's menu was built; for a new project it asks, modally, for a file name.
TEST_F(MainFrameTest, MenuEntryRunsByItsMnemonic) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    frame.newOnlineProject();
    ASSERT_TRUE(frame.hasProject());
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    std::vector<int> run;
    QObject::connect(&frame, &CMainFrame::commandTriggered, [&](int c) { run.push_back(c); });

    QTest::keyClick(&frame, Qt::Key_F, Qt::AltModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "文件(&F)");
    bool askedForAName = false;
    QTimer answer; // cancels the dialog from inside its event loop
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            askedForAName = d->acceptMode() == QFileDialog::AcceptSave;
            d->reject();
        }
    });
    answer.start(10);
    QTest::keyClick(menu, Qt::Key_S);
    answer.stop();
    EXPECT_TRUE(askedForAName);
    EXPECT_EQ(run, std::vector<int>{ids::CmdSave});
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A right click on the tool bar or on the project window's title opens no menu (Qt's pop-up of
// the bars would list the tool bar without a name).
TEST_F(MainFrameTest, RightClickOnTheBarsOpensNoMenu) {
    CMainFrame frame(state, recent, &prompter);
    frame.resize(900, 600);
    frame.show();
    QToolBar* bar = frame.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    auto* dock = frame.findChild<QDockWidget*>();
    ASSERT_NE(dock, nullptr);
    const struct {
        QWidget* widget;
        QPoint at;
    } clicks[] = {{bar, {bar->width() - 3, bar->height() / 2}}, {dock, {3, 3}}};
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.widget->metaObject()->className());
        ASSERT_TRUE(c.widget->rect().contains(c.at));
        QContextMenuEvent e(QContextMenuEvent::Mouse, c.at, c.widget->mapToGlobal(c.at));
        QApplication::sendEvent(c.widget, &e);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    }
}

// The program without its resource library ends at once, silently, with a failure status.
TEST(Startup, WithoutResourceLibraryEndsSilently) {
    QTemporaryDir dir;
    const QString exe = dir.filePath("KVD-Manager");
    ASSERT_TRUE(QFile::copy(KVD_MANAGER_EXE, exe));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.path());
    p.setProcessEnvironment(env);
    p.start(exe, {});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput(), "");
    // Sanitizer builds may print to stderr at exit; a normal build prints nothing at all.
    const QByteArray err = p.readAllStandardError();
    EXPECT_TRUE(err.isEmpty() || err.contains("Sanitizer")) << err.constData();
}

TEST_F(MainFrameTest, ProjectSavedAndOpenedAgainThroughTheCommands) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    frame.newOnlineProject();
    ASSERT_NE(frame.document(), nullptr);
    ASSERT_NE(frame.view(), nullptr);
    EXPECT_GT(frame.view()->model()->rowCount(), 200); // every group, headers included
    EXPECT_TRUE(prompter.messageIds().empty());

    // Save As goes through the file chooser, which the test cannot click: save directly.
    const QString path = temp.filePath("pump.qf7");
    ASSERT_TRUE(frame.document()->OnSaveDocument(path));
    frame.projects().closeProject();
    EXPECT_FALSE(frame.hasProject());

    ASSERT_TRUE(frame.openProject(path));
    EXPECT_TRUE(frame.hasProject());
    EXPECT_EQ(frame.statusText(0), "File name:pump.qf7");
    EXPECT_EQ(frame.projectTree()->topLevelItem(0)->child(0)->childCount(), 14);
    EXPECT_FALSE(frame.openProject(temp.filePath("missing.qf7")));
    EXPECT_TRUE(frame.hasProject()); // a failed open keeps the open project
}

// The frame's title names the project shown, also when one project replaces another; Close
// asks with the information icon and leaves no trace of the closed project in the panes.
TEST_F(MainFrameTest, TitleAndPanesFollowTheProjectThroughReplaceAndClose) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    const QString main = resText(ids::MainTitle);
    EXPECT_EQ(frame.windowTitle(), main);
    state.modelName = "2P5";

    frame.newOnlineProject();
    EXPECT_EQ(frame.windowTitle(), main + " - [New Project]");
    frame.newOnlineProject(); // replaces the first
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.windowTitle(), main + " - [New Project]");

    const QString path = temp.filePath("pump.qf7");
    ASSERT_TRUE(frame.document()->OnSaveDocument(path));
    ASSERT_TRUE(frame.openProject(path)); // replaces the new one
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.windowTitle(), main + " - [pump.qf7]");
    EXPECT_EQ(frame.statusText(0), "File name:pump.qf7");
    EXPECT_EQ(frame.statusText(3), "Model:2P5");

    frame.document()->setModified();
    prompter.plan({Answer::No});
    frame.runCommand(ids::CmdClose);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(prompter.questions[0].id, ids::SaveModifiedQuestion);
    EXPECT_EQ(prompter.questions[0].icon, Icon::Information);
    EXPECT_FALSE(frame.hasProject());
    EXPECT_EQ(frame.windowTitle(), main);
    EXPECT_EQ(frame.statusText(0), "File name:");
    EXPECT_EQ(frame.statusText(3), "Model:");
    EXPECT_TRUE(state.projectPath.isEmpty());
}

TEST_F(MainFrameTest, CommandsFollowProjectConnectionAndParameterSet) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    auto enabled = [&](int command) {
        QAction* a = frame.action(command);
        return a && a->isEnabled();
    };
    EXPECT_FALSE(enabled(ids::CmdSave));
    EXPECT_TRUE(enabled(ids::CmdConnect));

    frame.newOnlineProject();
    frame.updateCommandStates();
    const int online[] = {ids::CmdRead,   ids::CmdWrite,      ids::CmdStatus,     ids::CmdControl,
                          ids::CmdKeyPad, ids::CmdAutoUpdate, ids::CmdPasswordSet};
    for (int c : online)
        EXPECT_FALSE(enabled(c)) << c; // a project alone does not make the program online
    EXPECT_TRUE(enabled(ids::CmdSave));
    EXPECT_TRUE(enabled(ids::CmdGraphWatch));
    EXPECT_TRUE(enabled(ids::CmdGroup13));
    EXPECT_FALSE(enabled(ids::CmdGroupF));

    state.connected = true;
    state.fullParameterSet = false;
    frame.updateCommandStates();
    for (int c : online)
        EXPECT_TRUE(enabled(c)) << c;
    EXPECT_FALSE(enabled(ids::CmdGroup00));
    EXPECT_FALSE(enabled(ids::CmdGroup13));
    EXPECT_TRUE(enabled(ids::CmdGroupF));

    state.reading = true; // no automatic update while a transfer runs
    frame.updateCommandStates();
    EXPECT_FALSE(enabled(ids::CmdAutoUpdate));
    state.connected = false;
}

// The commands follow the connection the moment it changes, not at the frame's next periodic
// refresh: no event is processed between a change and the look at the commands.
TEST_F(MainFrameTest, CommandsFollowTheConnectionAtOnce) {
    // A private program folder: connecting writes the settings files there.
    QTemporaryDir program;
    for (const char* file : {"KVD PARAM.DAT", "KVD IntialParam.DAT", "KVD.SPE"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(KVD_BIN_DIR "/") + file, program.filePath(file)))
            << file;
    state.programFolder = program.path() + u'/';
    sim::Simulator drive(sim::Options{});
    ASSERT_TRUE(drive.startPty());
    const QString device = QString::fromStdString(drive.devicePath());
    QFile handOver(QDir(state.tempFolder).filePath(kHandOverFile));
    ASSERT_TRUE(handOver.open(QIODevice::WriteOnly));
    handOver.write("2\n" + device.toUtf8() + "\n9600\n802\n1\n0\n");
    handOver.close();
    ConnectRequest request;
    request.portEntry = device;
    request.stationText = QStringLiteral("1");

    CMainFrame frame(state, recent, &prompter);
    frame.show();
    // Read, Write, Status and the password: the commands that need a connection.
    auto online = [&] {
        std::vector<bool> r;
        for (int c : {ids::CmdRead, ids::CmdWrite, ids::CmdStatus, ids::CmdPasswordSet}) {
            QAction* a = frame.action(c);
            r.push_back(a && a->isEnabled());
        }
        return r;
    };
    const struct {
        const char* what;
        std::function<bool()> step; // false: the step itself went wrong
        bool connected;
    } steps[] = {
        {"hand-over connect",
         [&] {
             state.ensureLink().setReplyTimeout(kvdtest::kAnswerTimeout);
             return processHandOver(state, frame.prompter(), frame, state.tempFolder) ==
                        HandOverResult::Connected &&
                    frame.hasProject();
         },
         true},
        {"keep-alive drops the only station",
         [&] {
             drive.station(1).setFault(sim::FaultMode::Silent);
             state.link->setReplyTimeout(kvdtest::kSilenceTimeout);
             frame.connector().poll();
             return true;
         },
         false},
        {"connection dialog's connect",
         [&] {
             drive.station(1).clearFaults();
             state.ensureLink().setReplyTimeout(kvdtest::kAnswerTimeout);
             return frame.connector().connect(request) == ConnectResult::Connected;
         },
         true},
        {"disconnect",
         [&] {
             frame.connector().disconnect();
             return true;
         },
         false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        frame.updateCommandStates(); // each step starts from commands that show the state
        ASSERT_TRUE(s.step());
        ASSERT_EQ(state.connected, s.connected);
        EXPECT_EQ(online(), std::vector<bool>(4, s.connected));
    }
    EXPECT_EQ(prompter.messageIds(), (std::vector<int>{ids::StationDropped, ids::LinkSuccessful}));
}

TEST_F(MainFrameTest, HelpWithoutTheManualSaysSo) {
    QTemporaryDir empty;
    state.programFolder = empty.path() + u'/';
    CMainFrame frame(state, recent, &prompter);
    frame.runCommand(ids::CmdHelp);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::HelpMissing});
}

// Help counts the opener's result: a desktop without a viewer for the manual says so.
TEST_F(MainFrameTest, HelpReportsAViewerThatFails) {
    const QByteArray path = qgetenv("PATH");
    const struct {
        const char* opener;
        std::vector<int> messages;
    } cases[] = {{"exit 3", {ids::HelpMissing}}, {"exit 0", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        QTemporaryDir bin;
        QFile script(bin.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArray("#!/bin/sh\n") + c.opener + "\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.path().toUtf8() + ':' + path);
        prompter.clear();
        CMainFrame frame(state, recent, &prompter);
        frame.runCommand(ids::CmdHelp);
        ASSERT_NE(frame.helpLaunch(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.helpLaunch() == nullptr; },
                                    static_cast<int>(kvdtest::kAnswerTimeout.count())));
        EXPECT_EQ(prompter.messageIds(), c.messages);
    }
    qputenv("PATH", path);
}

// Fly-by help takes the first pane only; an empty tip gives the pane its text back.
TEST_F(MainFrameTest, FlyByHelpShowsInTheFirstPane) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    frame.ShowStatus(0, "pump.qf7");
    const QList<QLabel*> panes = frame.statusBar()->findChildren<QLabel*>();
    ASSERT_EQ(panes.size(), 5);
    QStatusTipEvent tip("Create a new project");
    QCoreApplication::sendEvent(&frame, &tip);
    for (const QLabel* pane : panes)
        EXPECT_TRUE(pane->isVisible());
    EXPECT_EQ(panes[0]->text(), "Create a new project");
    EXPECT_EQ(panes[4]->text(), "Unlink");
    QStatusTipEvent none{QString()};
    QCoreApplication::sendEvent(&frame, &none);
    EXPECT_EQ(panes[0]->text(), "File name:pump.qf7");
}

// Print Setup is the page set-up of the program's printer.
TEST_F(MainFrameTest, PrintSetupOpensThePageSetUp) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    frame.newOnlineProject();
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(ids::CmdPrintSetup)->isEnabled());
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(d->metaObject()->className());
            static_cast<QDialog*>(d)->reject();
        }
    });
    frame.runCommand(ids::CmdPrintSetup);
    EXPECT_EQ(shown, "QPageSetupDialog");
}

TEST_F(MainFrameTest, ProgressWindowSitsInTheLowerThirdAndFollowsTheTransfer) {
    CMainFrame frame(state, recent);
    frame.setGeometry(0, 0, 900, 600);
    frame.show();
    Prompter& p = frame.prompter(); // the frame's own: message boxes and dialog 167
    p.progressStart(15);
    ProgressWindow* w = frame.progressWindow();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos().x(), frame.geometry().left() + frame.geometry().width() / 3);
    p.progressStep(3, "Read Inverter function parameter...,", "03-XX --Station Num:1");
    EXPECT_EQ(w->value(), 3);
    EXPECT_EQ(w->maximum(), 15);
    EXPECT_EQ(w->statusText(), "03-XX --Station Num:1");
    // A step paints, but lets no timer in: the keep-alive and the monitors' polls would talk on
    // the line in the middle of the transfer.
    bool fired = false;
    QTimer due;
    due.setSingleShot(true);
    QObject::connect(&due, &QTimer::timeout, [&] { fired = true; });
    due.start(0);
    p.progressStep(4, QString(), "04-XX --Station Num:1");
    EXPECT_FALSE(fired);
    EXPECT_EQ(w->statusText(), "04-XX --Station Num:1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; },
                                static_cast<int>(kvdtest::kAnswerTimeout.count()))); // it works
    p.progressEnd();
    EXPECT_FALSE(w->isVisible());
}

// Status, Control and KeyPad open the status monitor, the control panel and the keypad modally.
TEST_F(MainFrameTest, StatusControlAndKeyPadOpenTheirWindowsModally) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    frame.newOnlineProject();
    state.connected = true;
    frame.updateCommandStates();
    for (const auto& [command, dialog] :
         {std::pair{ids::CmdStatus, "dialog189"}, std::pair{ids::CmdControl, "dialog171"},
          std::pair{ids::CmdKeyPad, "dialog146"}}) {
        QString opened;
        QTimer answer; // closes the window from inside its event loop
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = d->objectName();
                d->reject();
            }
        });
        answer.start(10);
        frame.action(command)->trigger();
        answer.stop();
        EXPECT_EQ(opened, QLatin1String(dialog));
    }
    state.connected = false;
}

TEST_F(MainFrameTest, GraphWatchOpensTheGraphWindowModallyWithTheProjectsChannels) {
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    EXPECT_NE(graphExchangeHook(), nullptr) << "the graph windows' Export and Import";
    frame.newOnlineProject();
    frame.updateCommandStates();
    ASSERT_TRUE(frame.action(ids::CmdGraphWatch)->isEnabled());
    state.channels[1] = {2, resText(ids::ChannelOutputFrequency), "60.00", "0.00"};
    bool modal = false;
    QString channel;
    qsizetype open = 0;
    QTimer::singleShot(0, &frame, [&] {
        const auto windows = frame.findChildren<GraphWindow*>();
        open = windows.size();
        for (GraphWindow* w : windows) {
            modal = w->isModal() && QApplication::activeModalWidget() == w;
            channel = w->model().curves[1].name;
            w->reject();
        }
    });
    frame.runCommand(ids::CmdGraphWatch);
    EXPECT_EQ(open, 1);
    EXPECT_TRUE(modal);
    EXPECT_EQ(channel, resText(ids::ChannelOutputFrequency));
    EXPECT_TRUE(frame.findChildren<GraphWindow*>().isEmpty()) << "closing ends the window";
}
