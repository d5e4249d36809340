// The tabbed parameter window: its tabs, OK and Cancel, "Transmit Group" against the drive
// simulator, the small keyboard, and how the main window opens it.
#include "app/RecentFiles.h"
#include "app/ui/MainFrame.h"
#include "params/PagesTestSupport.h"
#include "reports/ui/CQ770View.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace kvd;
using namespace kvdtest;
using Frames = std::vector<std::string>;

namespace {

// The fixture adds small readers of the open window and the project. redRows returns the rows
// whose label is drawn in pure red, which marks the item the window was opened for.
class ParameterWindowTest : public PagesFixture {
protected:
    static std::vector<int> redRows(const GroupPage& p) {
        std::vector<int> rows;
        for (int r = 0; r < p.rowCount(); ++r)
            if (p.rowLabel(r)->palette().color(QPalette::WindowText) == QColor(255, 0, 0))
                rows.push_back(r);
        return rows;
    }
    // The group name prefixes the text of the first tab, as the tab checks below expect.
    QString groupName(int g) { return QString::fromStdString(project().groups()[g].name); }
    // Takes a snapshot of the group's edit values, used to prove that Cancel and Transmit leave
    // the project alone.
    std::vector<std::string> editValues(int g) {
        std::vector<std::string> v;
        for (const ParamItem& it : project().groups()[g].items)
            v.push_back(it.editValue);
        return v;
    }
    // Tells whether any of the group's kMarksPerGroup modified marks is set.
    bool anyMarked(int g) {
        for (int p = 0; p < kMarksPerGroup; ++p)
            if (project().modifiedMark(g, p))
                return true;
        return false;
    }
};

} // namespace

// Position 11 of group 5 lies on the second tab, which covers positions 10 to 19, as its row 1.
// Only that row is red. The transmit button stays disabled because no line was started.
TEST_F(ParameterWindowTest, OpensOnTheTabOfTheHighlightedItem) {
    auto w = window(5, 11); // 05-19, from the list view
    EXPECT_EQ(w->windowTitle(), "Q770 Parameter");
    ASSERT_EQ(w->pageCount(), 3);
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    EXPECT_EQ(w->page(1)->entry().dialogId, 264);
    EXPECT_EQ(redRows(*w->page(1)), std::vector<int>{1});
    EXPECT_TRUE(redRows(*w->page(0)).empty());
    EXPECT_TRUE(redRows(*w->page(2)).empty());
    EXPECT_EQ(w->tabs()->tabText(0), groupName(5) + "-> 05-00 - 05-17 ");
    EXPECT_EQ(w->tabs()->tabText(1), "    05-18 - 05-27    ");
    EXPECT_EQ(w->tabs()->tabText(2), "    05-28 - 05-32    ");
    EXPECT_FALSE(w->transmitButton()->isEnabled()); // not connected
}

// Long descriptions must not widen the window beyond a laptop's screen: every page of every
// group fits in 1280 x 800 and all its controls and buttons lie inside the window as shown.
TEST_F(ParameterWindowTest, EveryPageFitsTheScreenWithItsControlsInside) {
    // A 400-character label on 03-00 tries to force the window wider. For every group and every
    // tab, both the size hint and the shown size must fit 1280 by 800. Every control, mapped into
    // window coordinates, must be non-empty and lie inside the window.
    const std::string longLabel = "03-00 " + std::string(400, 'x');
    item("03-00").label = longLabel;
    const QRect screen(0, 0, 1280, 800);
    for (int g = 0; g < 15; ++g) {
        auto w = window(g);
        w->show();
        const auto inside = [&](const QWidget* c, const char* what, int page, int row) {
            if (!c)
                return;
            const QRect r(c->mapTo(w.get(), QPoint(0, 0)), c->size());
            EXPECT_TRUE(w->rect().contains(r) && !r.isEmpty())
                << "group " << g << " page " << page << " row " << row << " " << what;
        };
        for (int i = 0; i < w->pageCount(); ++i) {
            w->tabs()->setCurrentIndex(i);
            QApplication::processEvents();
            EXPECT_TRUE(screen.contains(QRect(QPoint(0, 0), w->sizeHint())))
                << "group " << g << " page " << i << " asks for " << w->sizeHint().width() << " x "
                << w->sizeHint().height();
            EXPECT_TRUE(screen.contains(QRect(QPoint(0, 0), w->size()))) << "group " << g;
            const GroupPage* p = w->page(i);
            for (int r = 0; r < p->rowCount(); ++r) {
                inside(p->rowButton(r), "button", i, r);
                inside(p->rowControl(r), "control", i, r);
                inside(p->rangeLabel(r), "range", i, r);
                for (const QComboBox* d : p->digitLists(r))
                    inside(d, "digit", i, r);
            }
            for (const QPushButton* b :
                 {w->okButton(), w->cancelButton(), w->transmitButton(), w->keyboardButton()})
                inside(b, "button", i, -1);
        }
        // In group 3, the label of 03-00 keeps its full text and tooltip, but the text shown is
        // cut off and ends in an ellipsis.
        if (g == 3) {
            w->tabs()->setCurrentIndex(0);
            QApplication::processEvents();
            const GroupPage* p = w->page(0);
            const int r = PagesFixture::rowOf(*p, "03-00");
            EXPECT_EQ(p->rowLabel(r)->toolTip().toStdString(), longLabel);
            EXPECT_EQ(p->rowLabel(r)->text().toStdString(), longLabel);
            const QString shown = p->shownLabelText(r);
            EXPECT_TRUE(shown.startsWith("03-00 xxx") && shown.endsWith(QChar(0x2026)))
                << shown.toStdString();
        }
    }
}

TEST_F(ParameterWindowTest, FromTheMenuTheFirstTabWithoutHighlight) {
    auto w = window(13);
    ASSERT_EQ(w->pageCount(), 1);
    EXPECT_EQ(w->tabs()->tabText(0), groupName(13) + "-> 13-00 - 13-08 ");
    EXPECT_TRUE(redRows(*w->page(0)).empty());

    // Position 25 of group 14 falls on page 2 as row 5, so that tab opens and that row is red.
    auto basic = window(14, 25); // F_26
    EXPECT_EQ(basic->tabs()->currentIndex(), 2);
    EXPECT_EQ(redRows(*basic->page(2)), std::vector<int>{5});
}

// OK stores every page, not just the current one. The read-only field is ignored. "3" is stored as
// "3.00", in the row's hundredths format. Only changed items are marked, and the group is reported
// as changed once.
TEST_F(ParameterWindowTest, OkStoresEveryPageAndRefreshesTheGroup) {
    auto w = window(0);
    w->show();
    edit(*w->page(0), "00-08")->setText("1.00"); // read-only: not taken
    list(*w->page(0), "00-04")->setCurrentIndex(2);
    edit(*w->page(1), "00-18")->setText("3");
    const std::string readOnly = item("00-08").editValue;

    w->okButton()->click();

    EXPECT_EQ(w->result(), QDialog::Accepted);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(item("00-04").editValue, "2");
    EXPECT_EQ(item("00-18").editValue, "3.00");
    EXPECT_EQ(item("00-08").editValue, readOnly);
    EXPECT_TRUE(marked("00-04"));
    EXPECT_TRUE(marked("00-18"));
    EXPECT_FALSE(marked("00-05"));
    EXPECT_TRUE(project().isModified());
    EXPECT_EQ(changedGroups, std::vector<int>{0});
}

// One page failing its check blocks the whole OK. The window switches to that tab, puts the focus
// on the failing field and shows BeyondRange. Nothing is stored, not even the valid change on page
// 0.
TEST_F(ParameterWindowTest, OkWithAFailingPageStaysOpenOnItsTab) {
    auto w = window(0);
    w->show();
    list(*w->page(0), "00-04")->setCurrentIndex(2);
    edit(*w->page(1), "00-19")->setText("30.0"); // above 25.5

    w->okButton()->click();

    EXPECT_TRUE(w->isVisible());
    EXPECT_NE(w->result(), QDialog::Accepted);
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    EXPECT_EQ(w->page(1)->focusWidget(), edit(*w->page(1), "00-19"));
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::BeyondRange});
    EXPECT_NE(item("00-04").editValue, "2"); // nothing stored
    EXPECT_TRUE(changedGroups.empty());
}

// A row write goes to the drive at once: 33.00 in hundredths gives 3300. It clears the mark of
// 00-11, and that mark stays cleared after Cancel, while the project's values stay as they were.
TEST_F(ParameterWindowTest, CancelAfterARowWriteKeepsTheProjectButNotTheMark) {
    startLine();
    project().setModifiedMark(0, 10, true);
    const auto before = editValues(0);
    auto w = window(0, 10);
    edit(*w->page(1), "00-11")->setText("33.00");
    ASSERT_EQ(writeRow(*w->page(1), "00-11"), RowWriteResult::Written);

    w->cancelButton()->click();

    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(editValues(0), before);
    EXPECT_FALSE(marked("00-11"));
    EXPECT_EQ(driveWord("00-11"), 3300);
}

TEST_F(ParameterWindowTest, NotConnectedTheRowButtonsStillAnswer) {
    auto w = window(0);
    EXPECT_FALSE(w->transmitButton()->isEnabled());
    // Even with no line, a row button answers with the NotConnected message rather than doing
    // nothing.
    w->page(0)->rowButton(1)->click();
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::NotConnected});
}

// All 17 marks of group 3 are set first, matching its 10 + 7 rows. The group write must produce
// exactly these frames in this order. It sends the digit row as binary 01101 = 13 and 12.5 in
// hundredths as 1250. Transmit clears every mark and reports the group as changed, but leaves the
// project's values to OK.
TEST_F(ParameterWindowTest, TransmitSendsTheGroupAsShownAndKeepsTheProject) {
    startLine();
    for (int p = 0; p < 17; ++p)
        project().setModifiedMark(3, p, true);
    const auto before = editValues(3);
    auto w = window(3);
    ASSERT_TRUE(w->transmitButton()->isEnabled());
    list(*w->page(0), "03-11")->setCurrentIndex(12); // "13: output current reached "
    list(*w->page(0), "03-01")->setCurrentIndex(6);  // 7: Jog Reverse
    const int r0309 = rowOf(*w->page(0), "03-09");
    const int digits[] = {0, 1, 1, 0, 1};
    for (int k = 0; k < 5; ++k)
        w->page(0)->digitLists(r0309)[k]->setCurrentIndex(digits[k]);
    edit(*w->page(1), "03-13")->setText("12.5");

    w->transmitButton()->click();

    EXPECT_EQ(stations.dialogs, std::vector<int>{ids::DialogStationSelect});
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::WriteSuccessful});
    EXPECT_EQ(frames(), (Frames{"R 0D07 1", "R 2520 1", "R 0D01 1", "W 0300 5", "W 0306 4",
                                "W 030B 1", "W 030D 7"}));
    EXPECT_EQ(driveWord("03-11"), 13);
    EXPECT_EQ(driveWord("03-01"), 7);
    EXPECT_EQ(driveWord("03-09"), 13);
    EXPECT_EQ(driveWord("03-13"), 1250);
    EXPECT_FALSE(anyMarked(3));
    EXPECT_EQ(changedGroups, std::vector<int>{3});
    EXPECT_EQ(editValues(3), before); // only OK changes the project

    // What went to the drive is not marked again when the window is confirmed.
    w->okButton()->click();
    EXPECT_EQ(item("03-11").editValue, "13");
    EXPECT_EQ(item("03-09").editValue, "01101");
    EXPECT_FALSE(anyMarked(3));
}

// F_18 is left out of the group write, so its drive word is unchanged. OK then marks it, while
// F_01, which did reach the drive, stays unmarked.
TEST_F(ParameterWindowTest, AfterATransmitOkMarksWhatTheGroupWriteLeftOut) {
    startLine();
    auto w = window(14);
    edit(*w->page(0), "F_01")->setText("20.0");
    edit(*w->page(1), "F_18")->setText("3.3"); // written only from its own row
    const std::uint16_t f18 = driveWord("F_18");
    ASSERT_TRUE(w->transmit());
    EXPECT_EQ(driveWord("F_01"), 200);
    EXPECT_EQ(driveWord("F_18"), f18);

    w->okButton()->click();
    EXPECT_EQ(item("F_01").editValue, "20.0");
    EXPECT_FALSE(marked("F_01"));
    EXPECT_EQ(item("F_18").editValue, "3.3");
    EXPECT_TRUE(marked("F_18"));
}

// The mark preset at group 10, position 2 was cleared by the transmit, and Cancel neither restores
// it nor changes the project.
TEST_F(ParameterWindowTest, CancelAfterATransmitLeavesTheGroupUnmarkedAndUnchanged) {
    startLine();
    project().setModifiedMark(10, 2, true);
    const auto before = editValues(10);
    auto w = window(10);
    edit(*w->page(0), "10-02")->setText("55.5");
    w->transmitButton()->click();
    EXPECT_EQ(driveWord("10-02"), 555);
    w->cancelButton()->click();
    EXPECT_EQ(editValues(10), before);
    EXPECT_FALSE(anyMarked(10));
}

// Each case sets up one reason for Transmit to refuse. Every case must then return false, send no
// write frames and show the expected messages. It must also leave the given tab current, keep the
// mark on 00-04 and report no changed group.
TEST_F(ParameterWindowTest, TransmitRefusedOrFailing) {
    const struct Case {
        const char* what;
        std::function<void(ParameterWindowTest&, ParameterSetDialog&)> stage;
        std::vector<int> messages;
        int tab;
    } cases[] = {
        {"running drive",
         [](ParameterWindowTest& t, ParameterSetDialog&) { t.station().setRegister(0x2501, 1); },
         {ids::InverterRunning},
         0},
        {"password set",
         [](ParameterWindowTest& t, ParameterSetDialog&) { t.station().setPassword(77); },
         {ids::StationHasPassword},
         0},
        {"page check fails",
         [](ParameterWindowTest&, ParameterSetDialog& w) {
             edit(*w.page(1), "00-12")->setText("700");
         },
         {ids::BeyondRange},
         1},
        {"equal frequency sources",
         [](ParameterWindowTest&, ParameterSetDialog& w) {
             list(*w.page(0), "00-05")->setCurrentIndex(3);
             list(*w.page(0), "00-06")->setCurrentIndex(3);
         },
         {0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startLine();
        prompter.clear();
        changedGroups.clear();
        // Group 0, position 3 is the mark checked below as 00-04.
        project().setModifiedMark(0, 3, true);
        auto w = window(0);
        w->show();
        c.stage(*this, *w);

        EXPECT_FALSE(w->transmit());

        EXPECT_EQ(prompter.messageIds(), c.messages);
        EXPECT_EQ(writesOf(frames()), Frames{});
        EXPECT_EQ(w->tabs()->currentIndex(), c.tab);
        EXPECT_TRUE(marked("00-04"));
        EXPECT_TRUE(changedGroups.empty());
        // Each case runs the fixture's TearDown itself before the next one starts its own line.
        // The framework calls TearDown once more after the test body.
        TearDown();
    }
}

// A left press in a field makes it the keyboard's target, and setKeyboardTarget sets the selection
// as a start and a length. Each key passes through the same input check as typing. So 12.345 is
// cut to 12.34, and a second dot is refused. At the start, 9 would make 912.34, above 650.00, so
// it is refused. At offset 2 it makes 129.34, with the cursor after the inserted 9.
TEST_F(ParameterWindowTest, SmallKeyboardTypesIntoTheLastClickedField) {
    auto w = window(0);
    w->show();
    w->tabs()->setCurrentIndex(1);
    QLineEdit* field = edit(*w->page(1), "00-11"); // 0.00 .. 650.00
    field->setText("50.00");
    EXPECT_EQ(w->keyboardTarget(), nullptr);
    // A left button press in a field makes it the keyboard's target.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(2, field->height() / 2));
    EXPECT_EQ(w->keyboardTarget(), field);
    w->setKeyboardTarget(field, 0, 5); // as if the whole text had been selected

    w->keyboardButton()->click();
    ASSERT_NE(w->keyboard(), nullptr);
    EXPECT_TRUE(w->keyboard()->isVisible());
    // The expected title ends with an apostrophe, matching the title the window sets.
    EXPECT_EQ(w->keyboard()->windowTitle(), "Small Keyboard'");
    const auto key = [&](char c) { w->keyboard()->key(QChar(c))->click(); };

    key('1'); // replaces the selection
    EXPECT_EQ(field->text(), "1");
    EXPECT_EQ(field->cursorPosition(), 1);
    for (char c : std::string("2.345"))
        key(c);
    EXPECT_EQ(field->text(), "12.34"); // the third decimal is dropped again
    EXPECT_EQ(field->cursorPosition(), 5);
    key('.');
    EXPECT_EQ(field->text(), "12.34");

    // Typing in front: 912.34 is above the bound and refused, 129.34 is taken.
    w->setKeyboardTarget(field, 0, 0);
    key('9');
    EXPECT_EQ(field->text(), "12.34");
    w->setKeyboardTarget(field, 2, 0);
    key('9');
    EXPECT_EQ(field->text(), "129.34");
    EXPECT_EQ(field->cursorPosition(), 3);
}

// Behind the parameter window, the keyboard comes to the front again on its button.
TEST_F(ParameterWindowTest, KeyboardButtonBringsTheKeyboardBack) {
    auto w = window(0);
    w->show();
    w->keyboardButton()->click();
    ASSERT_NE(w->keyboard(), nullptr);
    // Polls until the given window is the active one, giving up after kAnswerTimeout.
    const auto activeBecomes = [](QWidget* window) {
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; },
                               static_cast<int>(kAnswerTimeout.count()));
    };
    w->activateWindow();
    ASSERT_TRUE(activeBecomes(w.get()));
    w->keyboardButton()->click();
    EXPECT_TRUE(activeBecomes(w->keyboard()));
}

TEST_F(ParameterWindowTest, KeyboardClosesWithTheWindow) {
    auto w = window(1);
    w->show();
    w->keyboardButton()->click();
    // The second click reuses the open keyboard instead of creating another one.
    w->keyboardButton()->click(); // one keyboard only
    ASSERT_NE(w->keyboard(), nullptr);
    EXPECT_EQ(w->findChildren<SmallKeyboard*>().size(), 1);
    w->okButton()->click();
    // The keyboard only disappears once posted deferred deletions are delivered, hence the flush
    // before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->keyboard(), nullptr);
}

TEST_F(ParameterWindowTest, MainWindowOpensItFromTheMenuAndTheList) {
    state.programFolder = QStringLiteral(KVD_BIN_DIR) + u'/';
    RecentFileList recent;
    CMainFrame frame(state, recent, &prompter);
    frame.show();
    frame.newOnlineProject();
    ASSERT_NE(frame.view(), nullptr);

    struct Seen {
        QString dialog;
        int tab = -1;
        int tabs = 0;
        QString firstTab;
    } seen;
    // The group dialog runs its own modal loop inside runCommand. A zero-delay timer fires within
    // that loop, records the dialog's state and rejects it, so runCommand can return.
    const auto inspectAndClose = [&seen] {
        auto* w = qobject_cast<ParameterSetDialog*>(QApplication::activeModalWidget());
        if (!w)
            return;
        seen = {w->objectName(), w->tabs()->currentIndex(), w->pageCount(), w->tabs()->tabText(0)};
        w->reject();
    };

    QTimer::singleShot(0, &frame, inspectAndClose);
    frame.runCommand(ids::CmdGroup01);
    QApplication::processEvents();
    EXPECT_EQ(seen.dialog, "dialog133");
    EXPECT_EQ(seen.tabs, 2);
    EXPECT_EQ(seen.tab, 0);
    EXPECT_TRUE(seen.firstTab.endsWith("-> 01-01 - 01-09 ")) << seen.firstTab.toStdString();

    seen = {};
    QTimer::singleShot(0, &frame, inspectAndClose);
    // Opening from the list with group 5, position 11 reaches the same dialog on the second of its
    // three tabs.
    emit frame.view()->editRequested(5, 11);
    QApplication::processEvents();
    EXPECT_EQ(seen.dialog, "dialog133");
    EXPECT_EQ(seen.tabs, 3);
    EXPECT_EQ(seen.tab, 1);
}

// A project value that is no digit string of its base never reaches the drive as its decimal
// reading, whether the page shows it or the project's own text fills the list.
TEST_F(ParameterWindowTest, TransmitRefusesADigitStringOutsideItsBase) {
    // "01201" is not a binary digit string. Transmit must refuse it with BeyondRange, send no
    // writes and leave the drive word at 0, rather than send its decimal reading.
    startLine();
    item("03-09").editValue = "01201";
    auto w = window(3);
    w->show();

    EXPECT_FALSE(w->transmit());

    EXPECT_EQ(writesOf(frames()), Frames{});
    EXPECT_EQ(driveWord("03-09"), 0);
    EXPECT_EQ(prompter.messageIds(), std::vector<int>{ids::BeyondRange});
}
