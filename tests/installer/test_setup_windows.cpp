// The progress window and the licence window under the offscreen platform.
#include "ui/SetupWindows.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace kvdsetup;

namespace {

// Creates the one QApplication the tests share, and only if none exists yet, because Qt allows a
// single application object per process. The argument count and array are static because
// QApplication keeps a reference to argc and uses argv for as long as it lives, so locals would
// dangle once this function returns.
void startApp() {
    static int argc = 1;
    static char name[] = "setup-test";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

} // namespace

// The sequence lambda counts its runs and returns 1603, a nonzero result that the window treats as
// a failure. The second lambda supplies the text that opens the failure message. Replacing
// showMessage records the title and then the text, so the real box never appears and the test does
// not block.
TEST(SetupProgressWindow, TimerRunsSequenceOnceAndShowsFailure) {
    startApp();
    QStringList shown;
    int runs = 0;
    ProgressWindow window(
        [&](InstallUi& ui) -> unsigned {
            ++runs;
            ui.showStep(QStringLiteral("Check files..."));
            return 1603;
        },
        [] { return QStringLiteral("It failed."); });
    window.stepPauseMs = 0;
    window.showMessage = [&](const QString& text, const QString& title) { shown << title << text; };
    EXPECT_EQ(window.statusText(), "Preparing Install. Please wait...");
    // The widget named control1002 must be drawn with blue text.
    EXPECT_EQ(window.findChild<QWidget*>("control1002")->palette().color(QPalette::WindowText),
              QColor(Qt::blue));
    EXPECT_TRUE(window.timer()->isSingleShot());
    EXPECT_EQ(window.timer()->interval(), 1000);

    // Showing the window starts the single-shot timer. The test calls onTimer directly instead of
    // waiting the 1000 ms, and a single-shot timer does not fire again after that.
    window.show();
    EXPECT_TRUE(window.timer()->isActive());
    window.onTimer();
    EXPECT_FALSE(window.timer()->isActive());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window.statusText(), "Check files...");
    // The sequence never moved the bar, so it is still 0 after the failure.
    EXPECT_EQ(window.barValue(), 0);
    // The message is the second callback's text, a blank line, "Error:", another blank line and a
    // fixed sentence, with "Error" as the title.
    EXPECT_EQ(shown, (QStringList{"Error", "It failed.\n\nError:\n\nA fatal error occurred during "
                                           "installation."}));
    EXPECT_FALSE(window.isVisible());
    // The window's result is the sequence's return code, passed on unchanged.
    EXPECT_EQ(window.result(), 1603u);
}

// A zero return counts as success. No message is shown, but the window still hides after the
// single run.
TEST(SetupProgressWindow, SuccessShowsNoBox) {
    startApp();
    int boxes = 0;
    ProgressWindow window([](InstallUi&) -> unsigned { return 0; }, [] { return QString(); });
    window.showMessage = [&](const QString&, const QString&) { ++boxes; };
    window.show();
    window.onTimer();
    EXPECT_EQ(boxes, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST(SetupLicenceWindow, DeclineIsTheDefaultAcceptEndsWith1003) {
    startApp();
    const struct {
        const char* action;
        int result;
    } cases[] = {{"return", LicenceDialog::kDecline},
                 {"accept", LicenceDialog::kAccept},
                 {"decline", LicenceDialog::kDecline}};
    for (const auto& c : cases) {
        LicenceDialog dialog(QStringLiteral("Terms\nMore terms"));
        EXPECT_EQ(dialog.windowTitle(), "Please accept the following licence agreement");
        EXPECT_EQ(dialog.objectName(), "dialog130");
        auto* text = dialog.findChild<QPlainTextEdit*>("control1004");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_EQ(text->toPlainText(), "Terms\nMore terms");
        EXPECT_EQ(dialog.findChild<QPushButton*>("control1003")->text(), "I accept");
        EXPECT_EQ(dialog.findChild<QPushButton*>("control2")->text(), "I don't accept");
        EXPECT_TRUE(dialog.declineButton()->isDefault());
        dialog.show();
        // Waiting until the window is exposed makes sure the dialog is on screen before a key
        // event is sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const std::string action = c.action;
        if (action == "return")
            QTest::keyClick(&dialog, Qt::Key_Return);
        else if (action == "accept")
            dialog.acceptButton()->click();
        else
            dialog.declineButton()->click();
        // The result is the dialog's own kAccept or kDecline constant. Each of the three ways of
        // closing also hides the dialog.
        EXPECT_EQ(dialog.result(), c.result) << c.action;
        EXPECT_FALSE(dialog.isVisible()) << c.action;
    }
}
