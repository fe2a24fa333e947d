// The site file: what a sound file gives, how a broken one is reported
// (file and line, nothing written over), and that saving changes only the
// lines of the site saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "sites/site_file.h"

namespace {

// SetUp makes no zbbs folder; Write does. A test that calls neither Write nor mkpath starts with
// the folder missing as well as the file.
class SiteFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString Path() const { return folder.path() + "/zbbs/sites.ini"; }
    // The file is closed on leaving this method, so a SiteFile made afterwards sees the whole
    // text. Calling it again replaces what was there.
    void Write(const QByteArray& text) const {
        QDir().mkpath(folder.path() + "/zbbs");
        QFile file(Path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file that cannot be opened reads as empty, so a comparison with expected text fails
    // instead of stopping the test.
    QByteArray Read() const {
        QFile file(Path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir folder;
};

// Holds text that a careless writer could mangle: a name and a pattern outside ASCII, backslashes,
// and a user and port inside the address. A field lost on the way to the file and back shows when
// the sites are compared.
Site FullSite() {
    Site site;
    site.name = QString::fromUtf8("批踢踢");
    site.address = "ssh://bbsu@ptt.example:2222";
    site.origin = "https://ws.example";
    site.user = "guest";
    site.autoLogin = true;
    site.loginPrompt = QString::fromUtf8("代號[:：]");
    site.passwordPrompt = "  pass;word# ";  // blanks at both ends and comment marks survive
    site.antiIdleSeconds = 180;
    site.reconnect = true;
    site.pasteEscape = PasteEscape::Strip;
    site.doubleByteKeys = true;
    site.mouseBrowsing = true;
    site.scrollbackRows = 500;
    // The pattern names the groups `first` and `last`; a footer without `(?<first>` is refused
    // when read, as the case FooterWithoutLines shows.
    site.articleReader = {QString::fromUtf8("(?<first>\\d+)-(?<last>\\d+)"), "Space", "b", "j", "k"};
    site.sessionLog = true;
    site.encoding = EncodingKind::Utf8;
    site.ambiguousWide = false;
    site.size = ScreenSizeChoice::Fixed(132, 50);
    return site;
}

// A missing file is not an error: Load succeeds with an empty list, and that is what lets the
// first site be saved. Save must make the folder too.
TEST_F(SiteFileTest, AMissingFileHoldsNoSitesAndSavingCreatesIt) {
    SiteFile file(Path());
    EXPECT_TRUE(file.Load()) << file.Error().toStdString();
    EXPECT_TRUE(file.Sites().empty());
    ASSERT_TRUE(file.Save({}, FullSite())) << file.Error().toStdString();
    // A second object, so that the site comes from the file and not from the list the first one
    // holds.
    SiteFile again(Path());
    ASSERT_TRUE(again.Load()) << again.Error().toStdString();
    ASSERT_EQ(again.Sites().size(), 1u);
    EXPECT_EQ(again.Sites()[0], FullSite());
}

// No SetDefaults here, so the keys left out must match a plainly constructed Site.
TEST_F(SiteFileTest, KeysLeftOutTakeTheirDefaults) {
    Write("[demo]\naddress=127.0.0.1:2323\n");
    SiteFile file(Path());
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    Site expected;
    expected.name = "demo";
    expected.address = "127.0.0.1:2323";
    ASSERT_EQ(file.Sites().size(), 1u);
    EXPECT_EQ(file.Sites()[0], expected);
}

TEST_F(SiteFileTest, TheEncodingAndItsAmbiguousWidthComeFromTheSite) {
    Write("[big5]\naddress=a\n"
          "[utf8]\naddress=b\nencoding=UTF-8\n"
          "[narrow]\nambiguousWide=false\naddress=c\nencoding=utf-8\n"
          "[gb]\naddress=d\nencoding=gb18030\n");
    SiteFile file(Path());
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    EXPECT_EQ(SiteEncoding(*file.Find("big5")), Encoding());
    // UTF-8 without ambiguousWide counts as wide; the site "narrow" has to say false to get the
    // other.
    EXPECT_EQ(SiteEncoding(*file.Find("utf8")), Encoding(EncodingKind::Utf8, true));
    EXPECT_EQ(SiteEncoding(*file.Find("narrow")), Encoding(EncodingKind::Utf8, false));  // whichever key comes first
    EXPECT_EQ(SiteEncoding(*file.Find("gb")), Encoding(EncodingKind::Gb18030));
    // A site saved in the default encoding writes neither key.
    Site plain = *file.Find("big5");
    plain.user = "u";
    ASSERT_TRUE(file.Save("big5", plain)) << file.Error().toStdString();
    // Looks at the text before [utf8], since the sections after it do name an encoding.
    EXPECT_FALSE(Read().left(Read().indexOf("[utf8]")).contains("encoding"));
}

// Mixes what the reader must put up with: a byte order mark, both kinds of line end, blanks around
// names and values, TRUE and ESC in capitals, 1 and 0 for booleans, an unknown key, and comments.
// None of these may stop the load or shift a key to the other site.
TEST_F(SiteFileTest, ReadsEveryKeyAmongCommentsAndKeysOfOthers) {
    Write("\xEF\xBB\xBF; my boards\n"
          "[one]\r\n"
          "address = telnet://one.example\r\n"
          "autoLogin=TRUE\n"
          "reconnect=1\n"
          "antiIdleSeconds= 60 \n"
          "pasteEscape=ESC\n"
          "fontSize=14\n"
          "# a note\n"
          "\n"
          "[ 二 ]\n"
          "address=two.example\n"
          "user=\"  spaced  \"\n"
          "doubleByteKeys=0\n"
          "mouseBrowsing=true\n"
          "antiIdleString=^@\\eOB\n"
          "loginAnswers=重複登入 -> y Enter ;; 按任意鍵 -> Space\n");
    SiteFile file(Path());
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    ASSERT_EQ(file.Names(), QStringList({"one", QString::fromUtf8("二")}));
    const Site& one = file.Sites()[0];
    EXPECT_EQ(one.address, "telnet://one.example");
    EXPECT_TRUE(one.autoLogin);
    EXPECT_TRUE(one.reconnect);
    EXPECT_EQ(one.antiIdleSeconds, 60);
    EXPECT_EQ(one.pasteEscape, PasteEscape::Esc);
    const Site* two = file.Find(QString::fromUtf8("二"));
    ASSERT_NE(two, nullptr);
    // Quotes keep the blanks at the ends. Without quotes they are dropped, as in `antiIdleSeconds=
    // 60 ` above, which reads as 60.
    EXPECT_EQ(two->user, "  spaced  ");
    EXPECT_FALSE(two->doubleByteKeys);
    EXPECT_TRUE(two->mouseBrowsing);
    // The length is given because the first byte is NUL, which would otherwise end the string at
    // once. `^@` gives that NUL and `\e` the escape byte.
    EXPECT_EQ(AntiIdleStringBytes(two->antiIdleString), std::string("\0\x1bOB", 4));
    // Answers are parted by `;;` and each is split at `->` into prompt and reply, with the blanks
    // around them dropped and the order kept.
    EXPECT_EQ(two->loginAnswers, (std::vector<LoginAnswer>{{QString::fromUtf8("重複登入"), "y Enter"},
                                                          {QString::fromUtf8("按任意鍵"), "Space"}}));
    // Leaving the key out gives the default answers, not an empty list.
    EXPECT_EQ(one.loginAnswers, DefaultLoginAnswers());
}

// No value in `bytes` means the text is refused; an empty string is a sound text that gives no
// bytes.
struct IdleStringCase {
    const char* name;
    const char* text;  // UTF-8
    std::optional<std::string> bytes;
};

void PrintTo(const IdleStringCase& c, std::ostream* out) { *out << c.name; }

// A caret and a sign stand for the sign's code with bit 0x40 flipped: `_` is 0x5f and gives 0x1f,
// `?` is 0x3f and gives 0x7f. A backslash makes a caret or another backslash plain. A lone caret,
// a lowercase letter after it, an unknown escape and a raw tab are refused.
const IdleStringCase IdleStringCases[] = {
    {"EmptyIsNothing", "", std::string()},
    {"CaretControls", "^@^A^_^?", std::string("\0\x01\x1f\x7f", 4)},
    {"EscapeAndArrow", "\\eOB", std::string("\x1bOB")},
    {"PlainAndEscapedSigns", "a\\\\b\\^c", std::string("a\\b^c")},
    {"ALoneCaret", "^", std::nullopt},
    {"CaretLowercase", "^a", std::nullopt},
    {"UnknownEscape", "\\x41", std::nullopt},
    {"NotAscii", "中", std::nullopt},
    {"ATab", "\t", std::nullopt},
};

class IdleStringTest : public ::testing::TestWithParam<IdleStringCase> {};

// One bad sign refuses the whole text, so half a string is not returned. The optionals are
// compared as they are, which keeps "nothing" apart from "empty".
TEST_P(IdleStringTest, ReadsAsBytesOrNotAtAll) {
    EXPECT_EQ(AntiIdleStringBytes(QString::fromUtf8(GetParam().text)), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Strings, IdleStringTest, ::testing::ValuesIn(IdleStringCases),
                         [](const auto& info) { return std::string(info.param.name); });

// `size` is what reading must give, while `written` is the line a save must produce, which can
// differ from the text read: 132X50 goes back as 132x50.
struct SizeCase {
    const char* name;
    const char* text;                       // the value of size=
    std::optional<ScreenSizeChoice> size;   // nothing: the file is broken at that line
    const char* written;                    // what saving the site writes back; "": no value
};

void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.name; }

// Columns run from 80 to 200 and rows from 24 to 100, both ends included. Each row just outside
// breaks one bound and keeps the other number sound, as 79x24 does, so a missing check on either
// number would show.
const SizeCase SizeCases[] = {
    {"EmptyIsDefault", "", ScreenSizeChoice{}, ""},
    {"Fixed", "100x40", ScreenSizeChoice::Fixed(100, 40), "size=100x40"},
    {"FixedCapitalX", "132X50", ScreenSizeChoice::Fixed(132, 50), "size=132x50"},
    {"Smallest", "80x24", ScreenSizeChoice::Fixed(80, 24), "size=80x24"},
    {"Largest", "200x100", ScreenSizeChoice::Fixed(200, 100), "size=200x100"},
    {"Fit", "fit", ScreenSizeChoice::Fit(), "size=fit"},
    {"TooFewColumns", "79x24", std::nullopt, ""},
    {"TooFewRows", "80x23", std::nullopt, ""},
    {"TooManyColumns", "201x100", std::nullopt, ""},
    {"TooManyRows", "200x101", std::nullopt, ""},
    {"Negative", "-80x24", std::nullopt, ""},
    {"OneNumber", "100", std::nullopt, ""},
    {"ThreeNumbers", "100x40x2", std::nullopt, ""},
    {"NotNumbers", "wide", std::nullopt, ""},
    {"FitWithMore", "fit100x40", std::nullopt, ""},
    {"OnlyAnX", "x", std::nullopt, ""},
};

// Takes the file helpers from the fixture and the row from the parameter interface.
class SizeTest : public SiteFileTest, public ::testing::WithParamInterface<SizeCase> {};

// Through the file: read as the size it names, or a broken line; saved, the
// same size comes back, and the default writes no key.
TEST_P(SizeTest, ReadsAndWritesBack) {
    const SizeCase& c = GetParam();
    Write(QByteArray("[a]\naddress=x\nsize=") + c.text + "\n");
    SiteFile file(Path());
    // Load must fail exactly for the rows without a size.
    ASSERT_EQ(file.Load(), c.size.has_value()) << file.Error().toStdString();
    // The parser is also asked directly and must agree with the file, refusals included.
    EXPECT_EQ(ScreenSizeNamed(QString::fromUtf8(c.text)), c.size);
    if (!c.size) {
        // size= is the third line written above, after the section and the address.
        EXPECT_NE(file.Error().indexOf(QString::fromUtf8("第 3 行：")), -1) << file.Error().toStdString();
        return;
    }
    ASSERT_EQ(file.Sites().size(), 1u);
    EXPECT_EQ(file.Sites()[0].size, *c.size);
    Site changed = file.Sites()[0];
    changed.user = "u";
    // Another size is saved first, so that the next save has a change to write. Saving leaves
    // unchanged values as they were typed, so 132X50 might otherwise stay in capitals; by way of
    // 90x30 it has to be written anew as 132x50.
    changed.size = ScreenSizeChoice::Fixed(90, 30);
    ASSERT_TRUE(file.Save("a", changed)) << file.Error().toStdString();
    changed.size = *c.size;
    ASSERT_TRUE(file.Save("a", changed)) << file.Error().toStdString();
    const QByteArray saved = Read();
    // For the default, a `size=` with nothing after it may remain from the earlier lines; what
    // must not be there is a value.
    if (*c.written) EXPECT_TRUE(saved.contains(QByteArray(c.written) + "\n")) << saved.toStdString();
    else EXPECT_FALSE(QString::fromUtf8(saved).contains(QRegularExpression("size=\\S"))) << saved.toStdString();
    SiteFile again(Path());
    ASSERT_TRUE(again.Load()) << again.Error().toStdString();
    EXPECT_EQ(again.Sites()[0].size, *c.size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeTest, ::testing::ValuesIn(SizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LoginAnswersText, TheDefaultsGoThroughTheFileAndBack) {
    const QString text = LoginAnswersText(DefaultLoginAnswers());
    EXPECT_EQ(LoginAnswersNamed(text), DefaultLoginAnswers());
    // An empty text is a sound list without answers, which lets a site turn the default answers
    // off.
    EXPECT_EQ(LoginAnswersNamed(QString()), std::vector<LoginAnswer>());
}

// Rows that leave out `readable` expect no site to be listed. `line` counts from 1.
struct BrokenCase {
    const char* name;
    const char* text;
    int line;
    const char* says;
    const char* readable = "";  // the sites it still lists, by name
};

void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }

const BrokenCase BrokenCases[] = {
    {"SectionWithoutBracket", "[a]\naddress=x\n[b\naddress=y\n", 3, "結尾的「]」", "a"},
    {"KeyBeforeAnySite", "; hello\naddress=x\n[a]\naddress=x\n", 2, "在第一個 [站台名稱] 之前"},
    {"LineWithoutEquals", "[a]\naddress=x\nautoLogin\n", 3, "key=value"},
    {"ValueWithoutKey", "[a]\n=x\n", 2, "沒有鍵名"},
    {"KeyTwice", "[a]\naddress=x\nuser=u\nuser=v\n", 4, "第一次在第 3 行"},
    {"SiteTwice", "[a]\naddress=x\n[b]\naddress=y\n[a]\naddress=z\n", 5, "第一次在第 1 行", "a,b"},
    {"NameWithBracket", "[a]b]\naddress=x\n", 1, "方括號"},
    {"BlankName", "[  ]\naddress=x\n", 1, "要有名稱"},
    {"NotABool", "[a]\naddress=x\nautoLogin=yes please\n", 3, "autoLogin"},
    {"NotANumber", "[a]\naddress=x\nantiIdleSeconds=soon\n", 3, "antiIdleSeconds"},
    {"NegativeSeconds", "[a]\naddress=x\nantiIdleSeconds=-5\n", 3, "antiIdleSeconds"},
    {"TooManySeconds", "[a]\naddress=x\nantiIdleSeconds=86401\n", 3, "antiIdleSeconds"},
    {"BrokenPattern", "[a]\naddress=x\nloginPrompt=(unclosed\n", 3, "loginPrompt"},
    {"EmptyPattern", "[a]\naddress=x\npasswordPrompt=\n", 3, "passwordPrompt"},
    {"UnknownPasteEscape", "[a]\naddress=x\npasteEscape=tab\n", 3, "pasteEscape"},
    {"NoAddress", "[a]\naddress=x\n\n[b]\nuser=u\n", 4, "沒有 address", "a"},
    {"OneBadSiteAmongSoundOnes", "[a]\naddress=x\n[b]\nautoLogin=maybe\naddress=y\n[c]\naddress=z\n", 4, "autoLogin", "a,c"},
    {"BrokenLineCutsItsSiteShort", "[a]\naddress=x\n[b]\naddress=y\nbroken\n", 5, "key=value", "a"},
    {"EmptyAddress", "[a]\naddress=\n", 2, "address"},
    {"TooManyScrollbackRows", "[a]\naddress=x\nscrollbackRows=50001\n", 3, "scrollbackRows"},
    {"SizeNotColsByRows", "[a]\naddress=x\nsize=100\n", 3, "80x24 到 200x100 的「欄x列」"},
    {"SizeTooSmall", "[a]\naddress=x\nsize=79x24\n", 3, "80x24 到 200x100 的「欄x列」"},
    {"SizeTooLarge", "[a]\naddress=x\nsize=200x101\n", 3, "80x24 到 200x100 的「欄x列」"},
    {"NegativeScrollbackRows", "[a]\naddress=x\nscrollbackRows=-1\n", 3, "scrollbackRows"},
    {"FooterWithoutLines", "[a]\naddress=x\narticleFooter=page (\\d+)\n", 3, "(?<first>"},
    {"BrokenFooter", "[a]\naddress=x\narticleFooter=(?<first>\n", 3, "articleFooter"},
    {"NoSuchReaderKey", "[a]\naddress=x\narticleNextPage=PageDown\n", 3, "articleNextPage"},
    {"AnswerWithoutArrow", "[a]\naddress=x\nloginAnswers=按任意鍵 Space\n", 3, "「提示 -> 回答」"},
    {"AnswerWithBrokenPrompt", "[a]\naddress=x\nloginAnswers=(unclosed -> Enter\n", 3, "不是正規表示式"},
    {"AnswerWithNoSuchKey", "[a]\naddress=x\nloginAnswers=任意鍵 -> Return\n", 3, "Return"},
    {"AnswerWithoutReply", "[a]\naddress=x\nloginAnswers=任意鍵 -> \n", 3, "loginAnswers"},
    {"IdleStringNotAscii", "[a]\naddress=x\nantiIdleString=^@中\n", 3, "antiIdleString"},
    {"NotABoolLog", "[a]\naddress=x\nsessionLog=maybe\n", 3, "sessionLog"},
    {"UnknownEncoding", "[a]\naddress=x\nencoding=latin-1\n", 3, "encoding"},
    {"NotABoolAmbiguousWide", "[a]\naddress=x\nambiguousWide=wide\n", 3, "ambiguousWide"},
    {"NotUtf8", "[a]\naddress=x\nuser=\xA7\xDA\n", 3, "UTF-8"},
};

// Each row is written as a real file, so the tests go through the same Load, Save and Remove as
// the rest.
class BrokenFileTest : public SiteFileTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenFileTest, IsReportedByFileAndLineAndNeverWrittenOver) {
    const BrokenCase& c = GetParam();
    Write(c.text);
    SiteFile file(Path());
    EXPECT_FALSE(file.Load());
    // Load reports failure and yet keeps the sound sites, so both have to be checked.
    EXPECT_EQ(file.Names().join(u',').toStdString(), c.readable);
    const std::string error = file.Error().toStdString();
    EXPECT_NE(error.find(Path().toStdString()), std::string::npos) << error;
    EXPECT_NE(error.find("第 " + std::to_string(c.line) + " 行："), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;

    // A sound site under a new name, so that the refusal comes from the state of the file and not
    // from the site.
    Site site;
    site.name = "new";
    site.address = "new.example";
    EXPECT_FALSE(file.Save({}, site));
    EXPECT_FALSE(file.Remove("a"));
    // Compared byte for byte: neither the refused save nor the refused removal may tidy the broken
    // text.
    EXPECT_EQ(Read(), QByteArray(c.text));
}

INSTANTIATE_TEST_SUITE_P(Sites, BrokenFileTest, ::testing::ValuesIn(BrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SiteFileTest, AFileThatCannotBeReadIsAnErrorNamingIt) {
    // Something is there but cannot be read as a file. That must fail, unlike a missing file,
    // which loads as no sites.
    QDir().mkpath(Path());  // a folder where the file should be
    SiteFile file(Path());
    EXPECT_FALSE(file.Load());
    EXPECT_NE(file.Error().indexOf(Path()), -1) << file.Error().toStdString();
}

// Has what a rewrite from the parsed sites would lose: comments, blanks around an equals sign,
// `autoLogin=1` in place of true, keys the program does not know, and a comment and blank line
// between the two sections.
const QByteArray Kept = "; my boards\n"
                        "[one]\n"
                        "address = one.example\n"
                        "user=alice\n"
                        "fontSize = 14\n"
                        "autoLogin=1\n"
                        "# the second\n"
                        "\n"
                        "[two]\n"
                        "address=two.example\n"
                        "colour=green\n";

TEST_F(SiteFileTest, SavingASiteChangesOnlyItsLines) {
    Write(Kept);
    SiteFile file(Path());
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    // A copy, so the edits stay out of the file's own list until Save.
    Site one = *file.Find("one");
    one.user = "bob";
    one.reconnect = true;
    ASSERT_TRUE(file.Save("one", one)) << file.Error().toStdString();
    // user changes on its own line. reconnect had no line and goes in after the section's last
    // key, ahead of the comment and blank line that lead to [two]. `autoLogin=1` and `address =
    // one.example` keep their spelling because their values did not change.
    EXPECT_EQ(Read().toStdString(),
              "; my boards\n"
              "[one]\n"
              "address = one.example\n"
              "user=bob\n"
              "fontSize = 14\n"
              "autoLogin=1\n"
              "reconnect=true\n"
              "# the second\n"
              "\n"
              "[two]\n"
              "address=two.example\n"
              "colour=green\n");
}

TEST_F(SiteFileTest, RenamingKeepsTheSitesOtherKeysAndDeletingTakesOnlyItsSection) {
    Write(Kept);
    SiteFile file(Path());
    ASSERT_TRUE(file.Load());
    Site two = *file.Find("two");
    two.name = QString::fromUtf8("第二");
    ASSERT_TRUE(file.Save("two", two)) << file.Error().toStdString();
    // The rename touches the header; `colour=green`, which Site has no field for, stays under the
    // new name.
    EXPECT_TRUE(Read().endsWith(QString::fromUtf8("[第二]\naddress=two.example\ncolour=green\n").toUtf8()));
    ASSERT_TRUE(file.Remove("one")) << file.Error().toStdString();
    // The section runs up to the next header, so "# the second" and the blank line go with it. The
    // comment above [one] lies outside and stays.
    EXPECT_EQ(Read(), "; my boards\n" + QString::fromUtf8("[第二]\naddress=two.example\ncolour=green\n").toUtf8());
    EXPECT_EQ(file.Names(), QStringList({QString::fromUtf8("第二")}));
}

// Each attempt has one fault, and the same object is used again after each refusal, so a refused
// save must leave it able to go on. The last check shows that none of them wrote anything.
TEST_F(SiteFileTest, SavingRefusesWhatWouldLoseOrBreakASite) {
    Write(Kept);
    SiteFile file(Path());
    ASSERT_TRUE(file.Load());
    Site two = *file.Find("two");
    two.name = "one";
    EXPECT_FALSE(file.Save("two", two));  // the name is taken
    EXPECT_NE(file.Error().indexOf(QString::fromUtf8("已經有名為「one」的站台")), -1) << file.Error().toStdString();
    Site fresh;
    fresh.name = "fresh";
    EXPECT_FALSE(file.Save({}, fresh));  // no address
    fresh.address = "x";
    fresh.user = "a\nb";
    EXPECT_FALSE(file.Save({}, fresh));  // would split into two lines
    // Cleared so that the brackets in the name are the one fault left; they would break the
    // section header.
    fresh.user.clear();
    fresh.name = "[x]";
    EXPECT_FALSE(file.Save({}, fresh));
    // Removing a name that is not there is a failure, not a silent success.
    EXPECT_FALSE(file.Remove("nobody"));
    EXPECT_EQ(Read(), Kept);
}

// Save has to work from the file as it is now and not from the list loaded earlier, which knows
// nothing of "other".
TEST_F(SiteFileTest, SavingKeepsWhatWasWrittenMeanwhile) {
    Write("[one]\naddress=one.example\n");
    SiteFile file(Path());
    ASSERT_TRUE(file.Load());
    Write("[one]\naddress=one.example\n[other]\naddress=other.example\n");  // another window saved
    Site added;
    added.name = "added";
    added.address = "added.example";
    ASSERT_TRUE(file.Save({}, added)) << file.Error().toStdString();
    EXPECT_EQ(file.Names(), QStringList({"one", "other", "added"}));
    // A blank line goes in front of the added section. None is put between the two older ones,
    // whose text stays as it was.
    EXPECT_EQ(Read(), "[one]\naddress=one.example\n[other]\naddress=other.example\n\n[added]\naddress=added.example\n");
}

TEST_F(SiteFileTest, TheDefaultPlaceFollowsXdgConfigHome) {
    // The setting belongs to the whole process, so it is kept here and put back for the tests that
    // run later.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
    EXPECT_EQ(SiteFile::DefaultPath(), folder.path() + "/zbbs/sites.ini");
    qunsetenv("XDG_CONFIG_HOME");
    // The second call must give another path, so the environment has to be looked at on each call
    // and the first answer not kept.
    EXPECT_EQ(SiteFile::DefaultPath(), QDir::homePath() + "/.config/zbbs/sites.ini");
    // A null array means the variable was not set, and then it stays unset; an empty one was set
    // and is put back as empty.
    if (!saved.isNull()) qputenv("XDG_CONFIG_HOME", saved);
}

}  // namespace
