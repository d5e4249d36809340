// Splitting texts, and the log writer's lines, limit and rotation.
#include "InstallLog.h"
#include "SplitText.h"

#include "LogReader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kvdsetup;

TEST(SplitText, PiecesByTheRule) {
    struct Case {
        const char* text;
        const char* separator;
        QStringList pieces;
    };
    const Case cases[] = {
        {"", "|", {}},
        {"a", "|", {"a"}},
        {"a|b|c", "|", {"a", "b", "c"}},
        {"a||b", "|", {"a", "", "b"}}, // adjacent separators: an empty piece
        {"a|b|", "|", {"a", "b"}},     // trailing separator adds nothing
        {"a||", "|", {"a", ""}},       // the empty piece before the last separator stays
        {"|a|b", "|", {"|a|b"}},       // begins with the separator: one piece
        {"|", "|", {"|"}},             //
        {"key = value", "=", {"key ", " value"}},
        {"a\\b\\c.txt", "\\", {"a", "b", "c.txt"}},
        {"x::y::", "::", {"x", "y"}}, // separators longer than one character
        {"setup  update.ini", " ", {"setup", "", "update.ini"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitText(QString::fromUtf8(c.text), QString::fromUtf8(c.separator)), c.pieces)
            << c.text;
}

class InstallLogTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("Setup.LOG")); }
};

TEST_F(InstallLogTest, LinesCarryStampTagAndLevel) {
    InstallLog log(path());
    log.info("Windows version: %s", QStringLiteral("Windows XP"));
    log.error("Open file %s failed, ErrNr: %d", "/x/Setup.msi", 26);
    log.info("%u items, %ld bytes", 3u, 1234567890123L);

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], QString());
    // A date and time, then the tag directly after it.
    const QRegularExpression form(QStringLiteral("^\\S.*\\d.*INSTALL:\t"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(form.match(lines[i]).hasMatch()) << lines[i].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("INSTALL:\tWindows version: Windows XP")));
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral("INSTALL:\tERROR: Open file /x/Setup.msi failed, ErrNr: 26")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("INSTALL:\t3 items, 1234567890123 bytes")));
}

TEST_F(InstallLogTest, MessageKeepsAtMost599Characters) {
    InstallLog log(path());
    log.info("%s", QString(700, QLatin1Char('x')));
    log.info("%s", QString(599, QLatin1Char('y')));
    const QStringList messages = kvdsetuptest::logMessages(path());
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], QString(599, QLatin1Char('x')));
    EXPECT_EQ(messages[1], QString(599, QLatin1Char('y')));
}

TEST_F(InstallLogTest, RotatesAfterTheLineThatCrossedOneMebibyte) {
    // Fill the log to just below the limit, then write lines until one crosses it.
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(InstallLog::kRotateAbove - 10, 'a'));
    }
    QFile stale(dir.filePath(QStringLiteral("Setup.LO$")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("older generation");
    stale.close();

    InstallLog log(path());
    EXPECT_EQ(log.olderPath(), dir.filePath(QStringLiteral("Setup.LO$")));
    log.info("crossing");
    // The crossing line went into the old file, which replaced the older generation.
    EXPECT_FALSE(QFileInfo::exists(path()));
    const QFileInfo older(log.olderPath());
    EXPECT_GT(older.size(), InstallLog::kRotateAbove);
    EXPECT_EQ(kvdsetuptest::logMessages(log.olderPath()), QStringList{"crossing"});

    log.info("next");
    EXPECT_EQ(kvdsetuptest::logMessages(path()), QStringList{"next"});
    EXPECT_EQ(QFileInfo(log.olderPath()).size(), older.size());
}

TEST_F(InstallLogTest, UnwritableLogIsNoFailure) {
    // A folder in the log's place: the line cannot be written, nothing else happens.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Setup.LOG")));
    InstallLog log(path());
    log.error("still goes to the debugger output");
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(InstallLogTest, PathFollowsTheSetupRoot) {
    const QByteArray saved = qgetenv("KVD_SETUP_ROOT");
    qputenv("KVD_SETUP_ROOT", dir.path().toUtf8());
    EXPECT_EQ(InstallLog::defaultPath(), dir.filePath(QStringLiteral("Setup.LOG")));
    qunsetenv("KVD_SETUP_ROOT");
    EXPECT_TRUE(InstallLog::defaultPath().endsWith(QStringLiteral("/Setup.LOG")));
    if (!saved.isEmpty())
        qputenv("KVD_SETUP_ROOT", saved);
}
