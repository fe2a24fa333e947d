// The session log: rows reach the file as they are written, a new day
// starts a new file, and a site's name cannot lead the file elsewhere.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "session/session_log.h"

namespace {

// A file that cannot be opened reads as empty, so a missing log fails any comparison with expected
// text.
QByteArray Contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SessionLog, EachRowIsInTheFileAsSoonAsItIsWritten) {
    QTemporaryDir home;
    // The logs folder does not exist yet; the first WriteRow has to make it.
    SessionLog log(QString::fromUtf8("批踢踢"), home.path() + "/logs");
    const QDate day(2027, 1, 1);
    ASSERT_TRUE(log.WriteRow(QString::fromUtf8("第一行"), day)) << log.Error().toStdString();
    const QString path = log.PathFor(day);
    EXPECT_EQ(path, home.path() + QString::fromUtf8("/logs/批踢踢-2027-01-01.log"));
    // Read through another handle while the log stays open: nothing waits in a buffer.
    EXPECT_EQ(Contents(path), QString::fromUtf8("第一行\n").toUtf8());
    ASSERT_TRUE(log.WriteRow("second", day));
    EXPECT_EQ(Contents(path), QString::fromUtf8("第一行\nsecond\n").toUtf8());
    // The mask keeps only the read bits of the group and of others. Both must be clear, so among
    // users only the owner can read a log.
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

TEST(SessionLog, ANewDayStartsANewFileAndAnOldOneIsAppendedTo) {
    QTemporaryDir home;
    const QString folder = home.path() + "/logs";
    {
        SessionLog log("demo", folder);
        ASSERT_TRUE(log.WriteRow("before midnight", QDate(2027, 1, 1)));
        ASSERT_TRUE(log.WriteRow("after midnight", QDate(2027, 1, 2)));
    }
    // The first log is closed by its block. A new object, given the earlier day, must add to that
    // day's file and not begin it afresh, while the other day's file stays untouched.
    SessionLog later("demo", folder);
    ASSERT_TRUE(later.WriteRow("again", QDate(2027, 1, 1)));
    EXPECT_EQ(Contents(later.PathFor(QDate(2027, 1, 1))), QByteArray("before midnight\nagain\n"));
    EXPECT_EQ(Contents(later.PathFor(QDate(2027, 1, 2))), QByteArray("after midnight\n"));
}

TEST(SessionLog, ASiteNameStaysInsideTheLogFolder) {
    QTemporaryDir home;
    const QString folder = home.path() + "/logs";
    for (const char* name : {"../../escape", ".hidden", "a/b", "tab\there"}) {
        SessionLog log(name, folder);
        ASSERT_TRUE(log.WriteRow("x", QDate(2027, 1, 1))) << name;
        const QString path = log.PathFor(QDate(2027, 1, 1));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(folder).absolutePath()) << name;
        EXPECT_FALSE(QFileInfo(path).fileName().startsWith(u'.')) << name;
    }
    // Four names must give four separate files. QDir::Files without QDir::Hidden leaves out dot
    // files, so a hidden log would be missing from the count.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
}

TEST(SessionLog, AFolderThatCannotBeMadeIsAnError) {
    QTemporaryDir home;
    QFile blocker(home.path() + "/logs");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
    SessionLog log("demo", home.path() + "/logs");
    // The failure comes back as false with a text in Error.
    EXPECT_FALSE(log.WriteRow("x", QDate(2027, 1, 1)));
    EXPECT_FALSE(log.Error().isEmpty());
}

}  // namespace
