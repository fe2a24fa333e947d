// The site file against shapes that are no site file (a device, a named
// pipe, a huge file), a long file's read, the read kept until the file
// changes, and saves from two processes that must not lose each other's sites.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>

#include "sites/site_file.h"

namespace {

// Each test gets its own temporary folder, with zbbs already made in it, since symlink, mkfifo and
// a plain open for writing all need the parent folder to exist.
class SiteFileLimitsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QDir().mkpath(folder.path() + "/zbbs");
    }

public:  // for the tables' cases
    QString Path() const { return folder.path() + "/zbbs/sites.ini"; }
    // The POSIX calls take the path as bytes in the file system's encoding. Callers use
    // constData() within the same full expression, while the returned array is still alive.
    QByteArray NativePath() const { return QFile::encodeName(Path()); }
    // Opening for writing empties an existing file in place, so its inode stays the same; the
    // cases about changes between two reads count on that. A failed ASSERT leaves this method, not
    // the test that called it.
    void Write(const QByteArray& text) const {
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    // Sets the file's modification time `secondsAgo` seconds back.
    void SetAge(int secondsAgo) const {
        // The access time is left alone, and the modification time is set to a whole second.
        timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - secondsAgo, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, NativePath().constData(), times, 0), 0);
    }
    static Site Named(const QString& name) {
        Site site;
        site.name = name;
        site.address = name + ".example";
        return site;
    }

    QTemporaryDir folder;
};

// What stands where the file should be, and what reading it must say.
struct ShapeCase {
    const char* name;
    std::function<void(const SiteFileLimitsTest&)> make;
    const char* says;  // nullptr: read as a site file
};

// A site and a comment, `bytes` long in all.
QByteArray Sized(qint64 bytes) {
    QByteArray text = "[a]\naddress=a.example\n;";
    // The opening text is 23 bytes and the newline one more, so 100 bytes take 76 further
    // semicolons. `bytes` must be at least 24. The filler is one long comment and adds no site.
    text += QByteArray(bytes - text.size() - 1, ';') + '\n';
    return text;
}

// Opening a pipe that has no writer can block, and /dev/zero has no end, so a plain "open and read
// all" would hang here. The sizes come from MaxSiteFileBytes and stand on both sides of the limit:
// exactly at it is read, one byte more is refused.
const ShapeCase ShapeCases[] = {
    {"LinkToDevZero",
     [](const SiteFileLimitsTest& t) { ASSERT_EQ(symlink("/dev/zero", t.NativePath().constData()), 0); },
     "不是一般檔案"},
    {"NamedPipe", [](const SiteFileLimitsTest& t) { ASSERT_EQ(mkfifo(t.NativePath().constData(), 0600), 0); },
     "不是一般檔案"},
    {"Folder", [](const SiteFileLimitsTest& t) { ASSERT_TRUE(QDir().mkpath(t.Path())); }, "不是一般檔案"},
    {"TwoMebibytes", [](const SiteFileLimitsTest& t) { t.Write(Sized(2 * MaxSiteFileBytes)); }, "太大"},
    {"OneBytePastTheLimit", [](const SiteFileLimitsTest& t) { t.Write(Sized(MaxSiteFileBytes + 1)); }, "太大"},
    {"AtTheLimit", [](const SiteFileLimitsTest& t) { t.Write(Sized(MaxSiteFileBytes)); }, nullptr},
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ShapeTest : public SiteFileLimitsTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, OnlyARegularFileWithinTheLimitIsReadAndNoOtherIsWrittenOver) {
    const ShapeCase& c = GetParam();
    // An ASSERT that fails inside the case returns from its lambda alone; the lstat below then
    // stops the test if nothing was made.
    c.make(*this);
    struct stat before {};
    // lstat looks at the link itself, so a symlink replaced by an ordinary file would show.
    ASSERT_EQ(lstat(NativePath().constData(), &before), 0);
    SiteFile file(Path());
    if (!c.says) {
        ASSERT_TRUE(file.Load()) << file.Error().toStdString();
        EXPECT_EQ(file.Names(), QStringList({"a"}));
        return;
    }
    EXPECT_FALSE(file.Load());
    EXPECT_TRUE(file.Sites().empty());
    EXPECT_NE(file.Error().indexOf(QString::fromUtf8(c.says)), -1) << file.Error().toStdString();
    EXPECT_NE(file.Error().indexOf(Path()), -1) << file.Error().toStdString();
    // Saving must fail for the same reason as loading, not treat the empty list as a file without
    // sites.
    EXPECT_FALSE(file.Save({}, Named("new")));
    EXPECT_NE(file.Error().indexOf(QString::fromUtf8(c.says)), -1) << file.Error().toStdString();
    EXPECT_FALSE(file.Remove("a"));
    struct stat after {};
    ASSERT_EQ(lstat(NativePath().constData(), &after), 0);
    // A new file renamed into place would have another inode; a write into the same file would
    // show in its size.
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_size, before.st_size) << "written";
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShapeTest, ::testing::ValuesIn(ShapeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The work of reading `sections` sites, in names and keys compared.
qint64 ComparisonsToRead(const SiteFileLimitsTest& t, int sections) {
    QByteArray text;
    for (int i = 0; i < sections; ++i) text += "[s" + QByteArray::number(i) + "]\naddress=a\n";
    t.Write(text);
    SiteFile file(t.Path());
    // The counter keeps running across reads, so the work of this one is the difference.
    const qint64 before = SiteFileComparisons();
    EXPECT_TRUE(file.Load()) << file.Error().toStdString();
    EXPECT_EQ(file.Sites().size(), size_t(sections));
    return SiteFileComparisons() - before;
}

// Comparisons are counted instead of time, so a busy machine cannot change the result. If the half
// takes 100000, the whole may take 220000: double plus a tenth. Work growing with the square of
// the sites would come to about 400000.
TEST_F(SiteFileLimitsTest, ReadingTwiceTheSitesTakesTwiceTheWork) {
    const qint64 half = ComparisonsToRead(*this, 25000);
    const qint64 whole = ComparisonsToRead(*this, 50000);  // about 1 MB, within the limit
    // Without a lower bound, a counter stuck at zero would pass the check below.
    EXPECT_GE(half, 25000);  // each section's name is looked up
    EXPECT_LE(whole, 2 * half + 2 * half / 10) << half << " then " << whole;
}

// How the file changes between two reads, and whether the second must see it.
struct ChangeCase {
    const char* name;
    std::function<void(const SiteFileLimitsTest&)> change;
    QStringList names;  // what the second read gives
};

// The first read is of a site "a", so a row expecting "a" means the kept content was used, and
// another name means the file was read again. A removed file must give no sites, not the kept
// ones.
const ChangeCase ChangeCases[] = {
    // The same size, time and inode: the content kept from the first read.
    {"InPlaceWithItsTimeSetBack",
     [](const SiteFileLimitsTest& t) {
         // 14 bytes, the same as the text of site "a" that was read first.
         t.Write("[b]\naddress=b\n");
         t.SetAge(3600);
     },
     {"a"}},
    {"OtherSize",
     [](const SiteFileLimitsTest& t) {
         // One byte longer with the time set back, so the size alone gives the change away.
         t.Write("[bb]\naddress=b\n");
         t.SetAge(3600);
     },
     {"bb"}},
    {"OtherTime",
     [](const SiteFileLimitsTest& t) {
         t.Write("[b]\naddress=b\n");
         // The size and inode match the first read; two hours back instead of one is the
         // difference.
         t.SetAge(7200);
     },
     {"b"}},
    {"ReplacedByAnother",
     [](const SiteFileLimitsTest& t) {
         // The new file is made while the old one still exists, so it has its own inode. Size and
         // age are as before, which leaves the inode to tell them apart.
         const QString other = t.Path() + ".new";
         QFile file(other);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write("[b]\naddress=b\n");
         file.close();
         ASSERT_EQ(rename(QFile::encodeName(other).constData(), t.NativePath().constData()), 0);
         t.SetAge(3600);
     },
     {"b"}},
    {"Removed", [](const SiteFileLimitsTest& t) { QFile::remove(t.Path()); }, {}},
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class ChangeTest : public SiteFileLimitsTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, TheFileIsReadAgainOnlyWhenItChanged) {
    Write("[a]\naddress=a\n");
    // An hour back, because a file written just now is read again however it looks, as the next
    // test shows.
    SetAge(3600);
    SiteFile file(Path());
    ASSERT_TRUE(file.Load());
    GetParam().change(*this);
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    EXPECT_EQ(file.Names(), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangeTest, ::testing::ValuesIn(ChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteFileLimitsTest, AFileWrittenJustNowIsReadAgainEvenWhenItLooksTheSame) {
    // Written twice within the clock's tick: the same size and, possibly, time.
    Write("[a]\naddress=a\n");
    SiteFile file(Path());
    ASSERT_TRUE(file.Load());
    struct stat first {};
    ASSERT_EQ(stat(NativePath().constData(), &first), 0);
    Write("[b]\naddress=b\n");
    // The first write's time is put back to the nanosecond, so the size, time and inode match for
    // certain and not by luck of the clock.
    timespec times[2] = {{0, UTIME_OMIT}, first.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, NativePath().constData(), times, 0), 0);
    ASSERT_TRUE(file.Load());
    EXPECT_EQ(file.Names(), QStringList({"b"}));
}

// Both windows start from one, two and three, and each later step works from a list the other has
// since outdated. The file goes to one, two, three, left; then uno takes the place of one; then
// two goes; then three gets its user in place.
TEST_F(SiteFileLimitsTest, SavesInTurnFromTwoWindowsKeepEachOthersChanges) {
    Write("[one]\naddress=one\n[two]\naddress=two\n[three]\naddress=three\n");
    SiteFile left(Path()), right(Path());
    ASSERT_TRUE(left.Load());
    ASSERT_TRUE(right.Load());
    ASSERT_TRUE(left.Save({}, Named("left")));          // added
    ASSERT_TRUE(right.Save("one", Named("uno")));       // renamed, from a read without "left"
    ASSERT_TRUE(left.Remove("two"));                    // deleted, from a read with "one"
    Site three = Named("three");
    three.user = "guest";
    ASSERT_TRUE(right.Save("three", three));            // changed
    SiteFile after(Path());
    ASSERT_TRUE(after.Load());
    EXPECT_EQ(after.Names(), QStringList({"uno", "three", "left"}));
    EXPECT_EQ(after.Find("three")->user, "guest");
    // right saved last, and its own list must have taken in what left added and removed.
    EXPECT_EQ(right.Names(), after.Names());
}

// If a save read the file and wrote it back without keeping the other process out, a site added in
// between would be lost. 60 saves from each side give that many chances.
TEST_F(SiteFileLimitsTest, SavesAtOnceFromTwoProcessesLoseNoSite) {
    constexpr int Each = 60;
    // The pipe is the starting signal: the child waits in read until the parent writes a byte.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // Returns the number of failed saves, which the child passes on as its exit status. At most
    // 60, it fits in the status and cannot be taken for the 100 that means no signal came.
    const auto saveAll = [&](const char* prefix) {
        SiteFile file(Path());
        int failed = 0;
        for (int i = 0; i < Each; ++i) failed += !file.Save({}, Named(prefix + QString::number(i)));
        return failed;
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte;
        // The child gives up its own writing end, so that read ends if the parent goes away
        // instead of waiting for good.
        close(go[1]);
        if (read(go[0], &byte, 1) != 1) _exit(100);
        // _exit runs no destructors, so the child does not delete the temporary folder the parent
        // still uses, nor go on with the test run.
        _exit(saveAll("child"));
    }
    close(go[0]);
    ASSERT_EQ(write(go[1], "g", 1), 1);  // both start together
    close(go[1]);
    EXPECT_EQ(saveAll("parent"), 0);
    int status = 0;
    // The child must have ended before the file is counted.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves the child saw fail";
    SiteFile after(Path());
    ASSERT_TRUE(after.Load()) << after.Error().toStdString();
    EXPECT_EQ(after.Sites().size(), size_t(2 * Each));
    for (const char* prefix : {"child", "parent"})
        for (int i = 0; i < Each; ++i) EXPECT_TRUE(after.Find(prefix + QString::number(i))) << prefix << i;
}

}  // namespace
