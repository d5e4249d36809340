// The password dialogs: masked edits, the change dialog's five characters, and OK that
// shows a check's message and keeps the dialog open.
#include "params/ui/PasswordDialogs.h"
#include "resources/StringIds.h"
#include "support/GuiTestApp.h"
#include "support/ScriptedPrompter.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace kvd;

// Each case fills one dialog's edits in order and presses OK through onOk: a failing check shows
// its one message and leaves the dialog open and not accepted; message 0 means it accepts and
// closes.
TEST(PasswordDialogs, OkChecksAndStaysOpenAfterAMessage) {
    ASSERT_TRUE(kvdtest::startGuiTestApp());
    struct Case {
        int dialog;
        QStringList typed;
        int message; // 0: accepted
    };
    const Case cases[] = {
        {ids::DialogPasswordSet, {"12", "13"}, ids::RepeatPasswordDiffers},
        {ids::DialogPasswordSet, {"70000", "70000"}, ids::BeyondRange},
        {ids::DialogPasswordSet, {"", ""}, 0},
        {ids::DialogPasswordInput, {"1a"}, ids::PasswordNotDecimal},
        {ids::DialogPasswordInput, {"65535"}, 0},
        {ids::DialogChangePassword, {"x", "12", "12"}, 0}, // the old one is the drive's to judge
        {ids::DialogChangePassword, {"1", "2", "3"}, ids::RepeatPasswordDiffers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        kvdtest::ScriptedPrompter prompter;
        PasswordDialog d(c.dialog, prompter);
        d.show();
        const QList<QLineEdit*> edits = d.findChildren<QLineEdit*>();
        // The edit count must match the texts typed: two for the set dialog, one for the input
        // dialog, three for the change dialog; findChildren's order is taken as the field order.
        ASSERT_EQ(edits.size(), c.typed.size());
        for (qsizetype k = 0; k < edits.size(); ++k) {
            EXPECT_EQ(edits[k]->echoMode(), QLineEdit::Password);
            edits[k]->setText(c.typed[k]);
        }
        d.onOk();
        EXPECT_EQ(d.result() == QDialog::Accepted, c.message == 0);
        EXPECT_EQ(d.isVisible(), c.message != 0);
        EXPECT_EQ(prompter.messageIds(),
                  c.message ? std::vector<int>{c.message} : std::vector<int>{});
    }
}

// Edits 1488, 1489 and 1490 of the change dialog hold at most five characters, so a
// seven-character text keeps only its first five.
TEST(PasswordDialogs, ChangeFieldsTakeFiveCharacters) {
    ASSERT_TRUE(kvdtest::startGuiTestApp());
    kvdtest::ScriptedPrompter prompter;
    PasswordDialog d(ids::DialogChangePassword, prompter);
    for (int id : {1488, 1489, 1490}) {
        ASSERT_NE(d.edit(id), nullptr);
        d.edit(id)->setText(QStringLiteral("1234567"));
        EXPECT_EQ(d.edit(id)->text(), QStringLiteral("12345"));
    }
}
