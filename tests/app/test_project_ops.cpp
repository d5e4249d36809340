// The project commands (New, Open, recent entries, close) and the model selection of dialog 131.
#include "support/DocTestSupport.h"

#include "params/Catalogue.h"
#include "params/ModelTable.h"

using namespace kvd;
using namespace kvdtest;

namespace {

// Wraps a name and frequency in an engaged optional, the form of a dialog-131 answer that confirms
// a choice; returning std::nullopt instead stands for a cancelled dialog.
std::optional<ModelChoice> choose(const QString& name, int frequency) {
    return ModelChoice{name, frequency};
}

// Fixture whose tests each start from one open, saved project of model KVD-401-H, stored at
// first.qf7. Its fakes are emptied after that setup, so calls, titles and prompts counted in a
// test are that test's own.
class Ops : public DocFixture {
public:
    // A saved project of model 401 with its own channel settings, and one open project.
    void SetUp() override {
        DocFixture::SetUp();
        // Frequency index 0 is the first entry of ModelSelection::frequencyItems(), "50.00".
        models.answer = [](ModelSelection&) { return choose("KVD-401-H", 0); };
        ASSERT_TRUE(ops().newProject());
        // A channel value that differs from a fresh project, so a later open of first.qf7 can be
        // told apart by channel 1.
        state.channels[1] = {4, "DC Voltage", "400.0", "0.0"};
        files.saveAnswers = {path("first.qf7")};
        // Save As takes its path from files.saveAnswers, so the project is written to first.qf7
        // and its path becomes that file.
        ASSERT_TRUE(ops().saveAs());
        // Clears the prompts, dialogs and host calls that setup caused, so tests see only their
        // own.
        prompter.clear();
        host = FakeHost();
        files = ScriptedFiles();
        models = ScriptedModels();
    }

    // The project values of the state that an open project owns.
    std::tuple<QString, QString, int, int, std::vector<ChannelSetting>> projectValues() const {
        // Snapshot of every project-owned field, compared whole to prove that a refused or failed
        // command changed none of them.
        return {state.modelName,
                state.projectPath,
                state.driveModelCode,
                state.frequencyRegion,
                {std::begin(state.channels), std::end(state.channels)}};
    }
};

} // namespace

TEST_F(Ops, NewAppliesTheChosenModelAndFrequency) {
    state.groupSelection = 3;
    // Picks row 7 of the model list and frequency index 1 inside the dialog, then confirms with
    // the dialog's own choice.
    models.answer = [](ModelSelection& s) {
        s.select(7);
        s.setFrequency(1);
        return std::optional(s.choice());
    };
    ASSERT_TRUE(ops().newProject());
    EXPECT_EQ(models.calls, 1);
    // Dialog 131 is offered one name per row of ModelTable.
    EXPECT_EQ(models.namesShown.size(), static_cast<qsizetype>(ModelTable.size()));
    EXPECT_EQ(state.modelName, "KVD230S-13F");
    EXPECT_EQ(state.frequencyRegion, 1);
    // Row 7's model code, 203, is taken from the model table, and item (13, 0) carries it as text.
    EXPECT_EQ(state.driveModelCode, 203);
    EXPECT_TRUE(state.projectPath.isEmpty());
    // A new project resets the group selection, here set to 3 beforehand, to -1.
    EXPECT_EQ(state.groupSelection, -1);
    CQ770Doc* doc = ops().document();
    ASSERT_NE(doc, nullptr);
    // Frequency index 1 picks the second frequency item, "60.00", as the project's 00-11 value.
    EXPECT_EQ(doc->item(0, 10)->editValue, "60.00"); // 00-11 for 60 Hz
    EXPECT_EQ(doc->item(13, 0)->editValue, "203");
    EXPECT_EQ(host.shownDocs, std::vector<CQ770Doc*>{doc});
    EXPECT_EQ(host.titles, QStringList{"New Project"});
    EXPECT_EQ(host.treeRebuilds, 1);
    EXPECT_EQ(host.panes[PaneFileName], "New Project");
    EXPECT_EQ(host.panes[PaneModel], "KVD230S-13F");
}

TEST_F(Ops, CancelledOrRefusedCommandsLeaveTheOpenProject) {
    // The document each case must find still open after its command.
    CQ770Doc* const open = ops().document();
    // A marker edit that must survive every refused command.
    open->item(0, 0)->editValue = "1";
    const auto before = projectValues();
    struct Case {
        const char* name;
        bool autoUpdate;
        bool modified;
        std::optional<Answer> answer;
        std::function<bool(ProjectOps&)> command;
        // For each case this is compared with models.calls plus files.opens, the dialogs actually
        // shown.
        int expectDialogs; // dialog 131 or file dialogs shown
    };
    const auto newCmd = [](ProjectOps& o) { return o.newProject(); };
    const auto openCmd = [](ProjectOps& o) { return o.openProject(); };
    const QString first = path("first.qf7");
    const auto recentCmd = [first](ProjectOps& o) { return o.openRecent(first); };
    const Case cases[] = {
        {"new, dialog 131 cancelled", false, false, std::nullopt, newCmd, 1},
        {"open, dialog cancelled", false, false, std::nullopt, openCmd, 1},
        {"new, save question cancelled", false, true, Answer::Cancel, newCmd, 0},
        {"open, save question cancelled", false, true, Answer::Cancel, openCmd, 0},
        {"recent, save question cancelled", false, true, Answer::Cancel, recentCmd, 0},
        {"new during the automatic update", true, true, std::nullopt, newCmd, 0},
        {"open during the automatic update", true, true, std::nullopt, openCmd, 0},
        {"recent during the automatic update", true, true, std::nullopt, recentCmd, 0},
        {"empty recent entry", false, true, std::nullopt,
         [](ProjectOps& o) { return o.openRecent({}); }, 0},
    };
    // Each case resets the fakes but keeps the same open document, so a leak from one case would
    // show in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompter.clear();
        host = FakeHost();
        files = ScriptedFiles();
        models = ScriptedModels();
        // With the automatic update on, every project command is refused before any question or
        // dialog, with only the AutoUpdateBlocksProject message.
        state.autoUpdateOn = c.autoUpdate;
        // Only a modified project raises the save question; the unmodified cases reach the dialog
        // directly.
        open->setModified(c.modified);
        if (c.answer)
            prompter.plan({*c.answer});

        // Each command reports false when cancelled or refused.
        EXPECT_FALSE(c.command(ops()));
        EXPECT_EQ(ops().document(), open);
        EXPECT_EQ(open->item(0, 0)->editValue, "1");
        EXPECT_EQ(projectValues(), before);
        EXPECT_EQ(models.calls + files.opens, c.expectDialogs);
        EXPECT_EQ(prompter.messageIds(), c.autoUpdate
                                             ? std::vector<int>{ids::AutoUpdateBlocksProject}
                                             : std::vector<int>{});
        // No prompt beyond the planned answer was raised.
        EXPECT_EQ(prompter.unplanned, 0);
        EXPECT_TRUE(host.shownDocs.empty());
        EXPECT_TRUE(host.recentRemoved.isEmpty());
        if (c.answer) {
            // The save question of a modified project is asked with the information icon.
            EXPECT_EQ(prompter.questions.at(0).icon, Icon::Information);
        }
    }
    // Leaves the flag off after the loop, since the last cases switched it on.
    state.autoUpdateOn = false;
}

TEST_F(Ops, ModifiedProjectIsSavedOrDiscardedBeforeAnother) {
    struct Case {
        Answer answer;
        bool expectSaved;
    };
    // Yes must write the project to first.qf7 before the new one replaces it; No must leave the
    // file untouched.
    for (const Case c : {Case{Answer::Yes, true}, Case{Answer::No, false}}) {
        SCOPED_TRACE(c.expectSaved);
        // Gives the Yes case a value to write, so a save alters the file bytes and the comparison
        // below can see it.
        ops().document()->item(0, 0)->editValue = c.expectSaved ? "1" : "0";
        ops().document()->setModified();
        const QByteArray onDisk = readFile(path("first.qf7"));
        prompter.plan({c.answer});
        // A model other than KVD-401-H, so the state proves the new project took over.
        models.answer = [](ModelSelection&) { return choose("KVD-402-H", 0); };
        ASSERT_TRUE(ops().newProject());
        // The file differs from its earlier bytes exactly when the answer was Yes.
        EXPECT_EQ(readFile(path("first.qf7")) != onDisk, c.expectSaved);
        EXPECT_EQ(state.modelName, "KVD-402-H");
        // Back to the saved project for the next case.
        ASSERT_TRUE(ops().openFile(path("first.qf7")));
    }
}

TEST_F(Ops, OpenReplacesTheProjectAndAFailedOpenKeepsIt) {
    // Frequency index 1, so the open project differs from first.qf7, which was saved with index 0.
    models.answer = [](ModelSelection&) { return choose("KVD-1P2-H", 1); };
    ASSERT_TRUE(ops().newProject());
    CQ770Doc* const open = ops().document();
    state.channels[2] = {2, "Output Frequency", "60.00", "0.00"};
    state.projectPath = path("current.qf7");
    const auto before = projectValues();

    // A damaged file: the project that is open stays, with its channels and path.
    writeFile("bad.qf7", std::string("\x05\0\0\0garbage", 11));
    // The open dialog answers with the damaged file's path.
    files.openAnswers = {path("bad.qf7")};
    host = FakeHost();
    EXPECT_FALSE(ops().openProject());
    // A damaged file is reported once with ProjectDamaged, and the command returns false.
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ProjectDamaged});
    EXPECT_EQ(ops().document(), open);
    EXPECT_EQ(projectValues(), before);
    EXPECT_TRUE(host.shownDocs.empty());

    files.openAnswers = {path("first.qf7")};
    // A good file replaces the open document with a new one, shown once and titled with the file
    // name.
    ASSERT_TRUE(ops().openProject());
    ASSERT_NE(ops().document(), open);
    EXPECT_EQ(host.shownDocs, std::vector<CQ770Doc*>{ops().document()});
    EXPECT_EQ(host.titles, QStringList{"first.qf7"});
    EXPECT_EQ(state.projectPath, path("first.qf7"));
    EXPECT_EQ(state.modelName, "KVD-401-H");
    // The model code is restored from the file, 401, as saved in SetUp.
    EXPECT_EQ(state.driveModelCode, 401);
    EXPECT_EQ(state.channels[1], (ChannelSetting{4, "DC Voltage", "400.0", "0.0"}));
    EXPECT_EQ(state.groupSelection, -1);
    // The open dialog's last filter is the project file filter.
    EXPECT_EQ(files.filters.back().stringId, ids::ProjectFileFilter);
}

TEST_F(Ops, RecentEntryMovesUpWhenItOpensAndGoesWhenItFails) {
    // Opening a recent entry that loads puts it back on the recent list.
    ASSERT_TRUE(ops().openRecent(path("first.qf7")));
    EXPECT_EQ(host.recentAdded, QStringList{path("first.qf7")});
    EXPECT_TRUE(host.recentRemoved.isEmpty());

    CQ770Doc* const open = ops().document();
    host = FakeHost();
    // A path with no file fails with ProjectCannotOpen, drops the entry from the recent list and
    // keeps the open project and its path.
    EXPECT_FALSE(ops().openRecent(path("gone.qf7")));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::ProjectCannotOpen});
    EXPECT_EQ(host.recentRemoved, QStringList{path("gone.qf7")});
    EXPECT_TRUE(host.recentAdded.isEmpty());
    EXPECT_EQ(ops().document(), open);
    EXPECT_EQ(state.projectPath, path("first.qf7"));
}

TEST_F(Ops, ClosingAModifiedProjectAsksFirst) {
    ops().document()->setModified();
    // Cancel at the save question keeps the project open and asks the host to close nothing.
    prompter.plan({Answer::Cancel});
    EXPECT_FALSE(ops().closeProject());
    EXPECT_NE(ops().document(), nullptr);
    EXPECT_EQ(host.closed, 0);

    // No closes without saving.
    prompter.plan({Answer::No});
    EXPECT_TRUE(ops().closeProject());
    EXPECT_EQ(ops().document(), nullptr);
    EXPECT_EQ(host.closed, 1);
    // With no project open, Save does nothing and reports false.
    EXPECT_FALSE(ops().save());
    // Closing when nothing is open succeeds without a question.
    EXPECT_TRUE(ops().closeProject());
}

TEST_F(DocFixture, ModelSelectionListsTheModelsOfTheDescriptionFile) {
    // Reads the model description file from the program folder; its names must equal ModelTable's
    // names in order.
    ModelSelection s(state.programFolder);
    QStringList tableNames;
    for (const ModelRow& row : ModelTable)
        tableNames << QString::fromUtf8(row.name.data(), static_cast<qsizetype>(row.name.size()));
    EXPECT_EQ(s.names(), tableNames);
    // The first row is selected from the start, and its description begins with the 1-phase input
    // text.
    EXPECT_EQ(s.selected(), 0);
    EXPECT_TRUE(s.selectedDescription().startsWith("Input: 1-phase"));
    // Row 8 is selected; 99 lies beyond the list and leaves row 8 selected.
    s.select(8);
    s.select(99); // ignored
    EXPECT_TRUE(s.selectedDescription().contains("3-phase"));
    EXPECT_EQ(s.frequency(), 0);
    // Frequency index 1 is accepted; 2 lies beyond the two frequency items and is ignored.
    s.setFrequency(1);
    s.setFrequency(2); // ignored
    // Row 8 is KVD-401-H, so the choice is that name with index 1.
    EXPECT_EQ(s.choice(), (ModelChoice{"KVD-401-H", 1}));
    EXPECT_EQ(ModelSelection::frequencyItems(), (QStringList{"50.00", "60.00"}));
}

TEST_F(DocFixture, ModelChoiceWithoutAKnownModelKeepsTheModelCode) {
    // Without the description file the selection has no rows, selects -1 and offers an empty
    // description and an empty name.
    ASSERT_TRUE(QFile::remove(path(kModelFile)));
    ModelSelection empty(state.programFolder);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.selected(), -1);
    EXPECT_TRUE(empty.selectedDescription().isEmpty());

    const std::pair<ModelChoice, int> cases[] = {
        {empty.choice(), 402},                 // no description file: empty name
        {ModelChoice{"KVD-999-X", 1}, 402},    // a name the table lacks
        {ModelChoice{"KVD230S-02F", 0}, 1202}, // a table name
    };
    // applyModelChoice always copies name and frequency and clears the project path; it replaces
    // the model code only when the name is in ModelTable, as with KVD230S-02F giving 1202, and
    // otherwise keeps the earlier 402.
    for (const auto& [choice, code] : cases) {
        SCOPED_TRACE(text(choice.name));
        state.driveModelCode = 402;
        state.projectPath = "/somewhere/old.qf7";
        applyModelChoice(state, choice);
        EXPECT_EQ(state.modelName, choice.name);
        EXPECT_EQ(state.frequencyRegion, choice.frequency);
        EXPECT_EQ(state.driveModelCode, code);
        EXPECT_TRUE(state.projectPath.isEmpty());
    }
}

TEST(FileFilters, DialogFilterTextsBecomeQtNameFilters) {
    // A description that names its patterns already gets no second pair of them.
    EXPECT_EQ(qtNameFilters("Project File(*.qf7)|*.qf7||"), QStringList{"Project File(*.qf7)"});
    EXPECT_EQ(qtNameFilters("Project File|*.qf7||"), QStringList{"Project File (*.qf7)"});
    EXPECT_EQ(qtNameFilters("Import File(*.csv)|*.csv;*.xlsx|Import File(*.xls)|*.xls||"),
              (QStringList{"Import File(*.csv) (*.csv *.xlsx)", "Import File(*.xls)"}));
    // An empty filter text gives no filters.
    EXPECT_TRUE(qtNameFilters("").isEmpty());
}
