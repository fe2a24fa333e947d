// The preferences file: what a file gives, how a broken or unreadable one is
// reported and never written over, what saving keeps; and the window taking
// it at start.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <ostream>

#include "app/app_preferences.h"
#include "gui_support.h"

namespace {

// When the file cannot be opened this gives a marker text instead of empty bytes, so a file that
// has gone missing fails a comparison and is not taken for an empty one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Makes the parent folder first, because QFile creates the file but not the folders above it.
// WriteOnly also truncates, so the file ends up holding just these bytes. The assertion leaves
// only this helper: the calling test records the failure and goes on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

struct FileCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // Sound files: what the values hold. Broken ones: what the error names
    // (the key and the value as the file has them, and why).
    std::function<void(const Preferences&)> check;
    // Null marks a sound file. When it is set, the test takes the broken path and never calls
    // check, which is why those rows can pass nullptr there.
    const char* errorNames = nullptr;
};
// GoogleTest finds this by argument type and prints the row's name in its messages rather than the
// raw bytes of the struct.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase FileCases[] = {
    {"empty_file_gives_defaults", "",
     [](const Preferences& p) {
         // Comparing with Preferences{} alone would still pass if somebody changed a default, so
         // the lines below pin some of the defaults themselves.
         EXPECT_EQ(p, Preferences{});
         EXPECT_EQ(p.cjkFamily, QString::fromUtf8("細明體"));
         EXPECT_TRUE(p.askBeforeClosing);
         EXPECT_EQ(p.pasteQuestionLines, 5);
         EXPECT_FALSE(p.reopenPages);
         EXPECT_EQ(p.Style(), ScreenStyle{});
         EXPECT_TRUE(p.images.preview);
         EXPECT_EQ(p.images.trustedHosts, DefaultTrustedHosts());
     }},
    {"screen_and_colours",
     "[screen]\ncjkFamily=AR PL UKai TW\nlatinFamily=DejaVu Sans Mono\nlineSpacing=3\ncursorShape=Block\n"
     "cursorBlinks=false\nfontSize=14\n[colours]\npalette=contrast\nminimumContrast=4.5\n",
     [](const Preferences& p) {
         EXPECT_EQ(p.cjkFamily, "AR PL UKai TW");
         EXPECT_EQ(p.fontSize, 14);
         const ScreenStyle style = p.Style();
         EXPECT_EQ(style.latinFamily, "DejaVu Sans Mono");
         EXPECT_EQ(style.lineSpacing, 3);
         EXPECT_EQ(style.cursorShape, CursorShape::Block);
         EXPECT_FALSE(style.cursorBlinks);
         // The file holds the palette's name, and Style() turns it into the colours: "contrast"
         // comes out as HighContrastPalette.
         EXPECT_EQ(style.palette, HighContrastPalette);
         EXPECT_DOUBLE_EQ(style.minimumContrast, 4.5);
     }},
    {"defaults_by_site_keys",
     "[defaults]\nantiIdleSeconds=60\nreconnect=true\npasteEscape=esc\ndoubleByteKeys=true\nmouseBrowsing=1\n"
     "pasteWrap=78\nencoding=utf-8\nantiIdleString=\\\\eOB\nscrollbackRows=500\n",
     [](const Preferences& p) {
         EXPECT_EQ(p.defaults.antiIdleSeconds, 60);
         EXPECT_TRUE(p.defaults.reconnect);
         EXPECT_EQ(p.defaults.pasteEscape, PasteEscape::Esc);
         EXPECT_TRUE(p.defaults.doubleByteKeys);
         // The file says mouseBrowsing=1, so a switch takes the digit as well as the word true.
         EXPECT_TRUE(p.defaults.mouseBrowsing);
         EXPECT_EQ(p.defaults.pasteWrap, 78);
         // Four backslashes in the C++ literal are two in the file, and reading the INI escape
         // leaves one: the value is a backslash followed by eOB. Turning \e into the ESC byte
         // happens later, not in the preferences.
         EXPECT_EQ(p.defaults.antiIdleString, "\\eOB");
         EXPECT_EQ(p.defaults.scrollbackRows, 500);
         // A key no site reads yet is kept as written.
         if (PendingDefaultKeys().contains("encoding")) {
             EXPECT_EQ(p.otherDefaults.value("encoding"), "utf-8");
         }
     }},
    {"behaviour",
     "[behaviour]\naskBeforeClosing=false\npasteQuestionLines=0\npasteQuestionControls=false\n"
     "activityUrgency=true\nactivityNotification=true\nreopenPages=true\n[session]\npages=site:ptt, 127.0.0.1:2323\n",
     [](const Preferences& p) {
         EXPECT_FALSE(p.askBeforeClosing);
         // A written 0 is a value of its own and must not be confused with a missing key, which
         // would give 5.
         EXPECT_EQ(p.pasteQuestionLines, 0);
         EXPECT_FALSE(p.pasteQuestionControls);
         EXPECT_TRUE(p.activityUrgency);
         EXPECT_TRUE(p.activityNotification);
         EXPECT_TRUE(p.reopenPages);
         // The list is split at the comma and the blank after it is dropped, while the colons
         // inside each entry stay.
         EXPECT_EQ(p.lastPages, QStringList({"site:ptt", "127.0.0.1:2323"}));
     }},
    {"images_by_hand",
     "[images]\npreview=false\ntrustedHosts=Img.Example, other.example,, img.example\n",
     [](const Preferences& p) {
         EXPECT_FALSE(p.images.preview);
         // Four items give two names: both are put in lower case, the empty item between the two
         // commas is dropped, and the last one repeats the first once the case is gone.
         EXPECT_EQ(p.images.trustedHosts, QStringList({"img.example", "other.example"}));
     }},
    {"images_list_emptied", "[images]\ntrustedHosts=\n",
     [](const Preferences& p) { EXPECT_TRUE(p.images.trustedHosts.isEmpty()); }},
    {"not_ini", "[screen\npalette=contrast\n", nullptr, "zbbs.conf 不是 INI 格式"},
    {"unknown_palette", "[colours]\npalette=Solarized\n", nullptr, "colours/palette：「Solarized」不是 default、classic、contrast 之一"},
    {"spacing_out_of_range", "[screen]\nlineSpacing=99\n", nullptr, "screen/lineSpacing：「99」不是 0 到 20 的數字"},
    {"spacing_not_whole", "[screen]\nlineSpacing=1.5\n", nullptr, "screen/lineSpacing：「1.5」"},
    {"font_size_below_nine", "[screen]\nfontSize=5.0\n", nullptr, "screen/fontSize：「5.0」不是 0，也不是 "},
    {"font_size_above_the_largest", "[screen]\nfontSize=200\n", nullptr, "screen/fontSize：「200」"},
    {"contrast_below_one", "[colours]\nminimumContrast=0.5\n", nullptr, "colours/minimumContrast：「0.5」"},
    {"cursor_shape", "[screen]\ncursorShape=Beam\n", nullptr, "screen/cursorShape：「Beam」不是 underline、block 或 bar"},
    {"not_a_bool", "[behaviour]\naskBeforeClosing=Sometimes\n", nullptr,
     "behaviour/askBeforeClosing：「Sometimes」不是 true 或 false"},
    {"site_key_value", "[defaults]\npasteEscape=ctrl-v\n", nullptr, "defaults/pasteEscape：「ctrl-v」"},
    {"trusted_host_with_scheme", "[images]\ntrustedHosts=i.imgur.com, https://evil.example\n", nullptr,
     "images/trustedHosts：「https://evil.example」不是主機名稱"},
    {"preview_not_a_bool", "[images]\npreview=maybe\n", nullptr, "images/preview：「maybe」"},
    {"anti_idle_string_not_ascii", "[defaults]\nantiIdleString=\xe4\xbd\xa0\n", nullptr,
     "defaults/antiIdleString：「\xe4\xbd\xa0」"},
    {"anti_idle_too_long", "[defaults]\nantiIdleSeconds=100000\n", nullptr, "defaults/antiIdleSeconds：「100000」"},
};

class PreferencesFileTest : public testing::TestWithParam<FileCase> {};

// One body serves both kinds of row. A sound file must load and pass its check; a broken one must
// fail to load, leave the defaults in force, refuse a save and keep its bytes.
TEST_P(PreferencesFileTest, ReadsValuesOrReportsAndLeavesTheFileAlone) {
    const FileCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.path() + "/zbbs/zbbs.conf";
    WriteAll(path, c.text);
    PreferencesFile file(path);
    const bool sound = file.Load();
    if (!c.errorNames) {
        ASSERT_TRUE(sound) << file.Error().toStdString();
        c.check(file.Values());
        return;
    }
    EXPECT_FALSE(sound);
    // What happened first, then the file and what is wrong in it.
    const QString said = QString::fromUtf8("設定檔有誤，修好之前不會寫入：\n") + path + u' ';
    // The heading, a line break, the path and a blank must open the message in that order, so the
    // path is pinned as the first thing on the second line.
    EXPECT_TRUE(file.Error().startsWith(said)) << file.Error().toStdString();
    // Searched for anywhere in the message, so a row may give just the key and the value, as
    // spacing_not_whole does, and leave out the wording of the reason.
    EXPECT_TRUE(file.Error().contains(QString::fromUtf8(c.errorNames))) << file.Error().toStdString();
    // Section 1 onward is everything after the first line break, so Detail() is the same message
    // without its heading.
    EXPECT_EQ(file.Error().section(u'\n', 1), file.Detail());
    EXPECT_EQ(file.Values(), Preferences{});  // the program goes on with the defaults
    // Not even a change of mind writes over it.
    Preferences changed;
    // Must differ from the defaults, or the check of Values() below could not tell the refused
    // change from the defaults already in force.
    changed.palette = "classic";
    EXPECT_FALSE(file.Save(changed));
    EXPECT_TRUE(file.Error().startsWith(said)) << file.Error().toStdString();
    EXPECT_TRUE(file.Error().contains(QString::fromUtf8(c.errorNames))) << file.Error().toStdString();
    EXPECT_EQ(file.Values(), changed);  // in force for this run all the same
    // Compares bytes and not values, so a rewrite that meant the same would fail too.
    EXPECT_EQ(ReadAll(path), QByteArray(c.text));
}

INSTANTIATE_TEST_SUITE_P(Files, PreferencesFileTest, testing::ValuesIn(FileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PreferencesFile, AMissingFileGivesDefaultsAndAFolderInItsPlaceCannotBeRead) {
    QTemporaryDir folder;
    // Neither the file nor the zbbs folder exists here, and that counts as sound: Load() gives
    // true.
    PreferencesFile missing(folder.path() + "/zbbs/zbbs.conf");
    EXPECT_TRUE(missing.Load());
    EXPECT_EQ(missing.Values(), Preferences{});
    EXPECT_FALSE(QFile::exists(missing.Path()));  // reading writes nothing

    const QString path = folder.path() + "/other/zbbs.conf";
    // A folder with the file's name is there but cannot be opened as a file. This works for every
    // user, whereas taking away read permission would not stop root.
    ASSERT_TRUE(QDir().mkpath(path));
    PreferencesFile unreadable(path);
    EXPECT_FALSE(unreadable.Load());
    EXPECT_TRUE(unreadable.Error().contains(path));
    EXPECT_TRUE(unreadable.Error().contains(path + QString::fromUtf8(" 無法讀取"))) << unreadable.Error().toStdString();
    // Even plain defaults are refused after a failed read, since what is in that place is unknown.
    EXPECT_FALSE(unreadable.Save(Preferences{}));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(PreferencesFile, SavedValuesReadBackAndOtherSectionsStay) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/zbbs/zbbs.conf";
    // A section the preferences do not use, there to show that saving merges into the file and
    // does not replace it.
    WriteAll(path, "[elsewhere]\nkey=kept\n");
    // A value equal to its default would read back even if saving lost it, so a value added here
    // should differ from its default.
    Preferences p;
    p.cjkFamily = "AR PL UKai TW";
    p.latinFamily = "DejaVu Sans Mono";
    p.lineSpacing = 2;
    p.fontSize = 16;
    p.cursorShape = CursorShape::Bar;
    p.cursorBlinks = false;
    p.palette = "classic";
    p.minimumContrast = 3;
    p.defaults.antiIdleSeconds = 90;
    p.defaults.pasteWrap = 78;
    p.defaults.pasteEscape = PasteEscape::Strip;
    p.defaults.size = ScreenSizeChoice::Fixed(100, 30);
    p.defaults.encoding = EncodingKind::Gb18030;
    p.defaults.ambiguousWide = true;
    p.askBeforeClosing = false;
    p.pasteQuestionLines = 12;
    p.activityNotification = true;
    p.reopenPages = true;
    // One name outside ASCII and one address with a scheme and a user, since both have to survive
    // the INI escaping and the splitting of the list.
    p.lastPages = {QString::fromUtf8("site:批踢踢"), "ssh://bbs@host.example"};
    p.images.preview = false;
    p.images.trustedHosts = {"127.0.0.1"};
    // Saved without a Load() first, so the section that stays must have been picked up by Save()
    // itself.
    PreferencesFile file(path);
    ASSERT_TRUE(file.Save(p)) << file.Error().toStdString();
    // A second object has nothing in memory from the save, so what it holds can only come from the
    // disk.
    PreferencesFile again(path);
    ASSERT_TRUE(again.Load()) << again.Error().toStdString();
    EXPECT_EQ(again.Values(), p);
    EXPECT_TRUE(ReadAll(path).contains("key=kept"));
    // Keys at their defaults are left out of a file that did not have them.
    EXPECT_FALSE(ReadAll(path).contains("activityUrgency"));
    // A list emptied by hand stays empty, and does not fall back to the default hosts.
    p.images.trustedHosts.clear();
    ASSERT_TRUE(file.Save(p));
    ASSERT_TRUE(again.Load()) << again.Error().toStdString();
    EXPECT_EQ(again.Values(), p);
}

// The window at start: a broken file is said with its name, the defaults
// hold, and closing the window leaves the file as it was.
class BrokenPreferencesTest : public GuiTest {
protected:
    // The file has to be in place before the base class sets up the window, because the window
    // reads its preferences at start.
    void SetUp() override {
        path = PreferencesFile::DefaultPath();
        WriteAll(path, broken);
        GuiTest::SetUp();
    }
    // In the reverse order: the window goes first, then the file. The default path is shared with
    // other tests, so a broken file left behind would reach them.
    void TearDown() override {
        GuiTest::TearDown();
        QFile::remove(path);
    }
    QString path;
    // Sound as INI and wrong only in the value, so the report has to name the key and not the
    // format.
    const QByteArray broken = "[colours]\npalette=neon\n";
};

TEST_F(BrokenPreferencesTest, IsReportedByNameAndNeverWrittenOver) {
    ASSERT_TRUE(WaitFor([] { return !ShownErrors().isEmpty(); }));
    EXPECT_TRUE(ShownErrors().front().startsWith(QString::fromUtf8("設定檔有誤"))) << ShownErrors().front().toStdString();
    EXPECT_TRUE(ShownErrors().front().contains(path + QString::fromUtf8(" colours/palette：「neon」")))
        << ShownErrors().front().toStdString();
    EXPECT_EQ(form->CurrentPreferences(), Preferences{});
    // The 設定 window says in its own words what that means, then where.
    QString note;
    // ShowPreferences() does not return until the window closes, so the reading is queued
    // beforehand and runs while the window is open. Without the reject() the test would hang
    // there.
    QTimer::singleShot(0, form, [&] {
        note = form->PreferencesWindow()->findChild<QLabel*>("preferencesFileNote")->text();
        form->PreferencesWindow()->reject();
    });
    form->ShowPreferences();
    // The note has a wording of its own, and this catches the file's heading being repeated inside
    // it.
    EXPECT_EQ(note.count(QString::fromUtf8("設定檔有誤")), 1) << note.toStdString();
    EXPECT_TRUE(note.endsWith(QString::fromUtf8("：\n") + path + QString::fromUtf8(" colours/palette：「neon」不是 default、classic、contrast 之一")))
        << note.toStdString();
    Preferences mine = form->CurrentPreferences();
    // A real change, so that both applying it and closing the window have something they would
    // want to write.
    mine.reopenPages = true;
    form->ApplyPreferences(mine);
    form->close();
    EXPECT_EQ(ReadAll(path), broken);
}

}  // namespace
