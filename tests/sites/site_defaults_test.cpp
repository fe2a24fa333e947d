// Sites over the preferences' defaults: a key a site names is its own, a key
// it leaves out comes from the defaults, and saving writes only what differs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "sites/site_file.h"

namespace {

// Each case below names a value other than the one set here, such as 0 against 120 seconds, so a
// site's key that was ignored would show in the comparison.
Site Defaults() {
    Site d;
    d.antiIdleSeconds = 120;
    d.reconnect = true;
    d.pasteEscape = PasteEscape::Esc;
    d.doubleByteKeys = true;
    d.mouseBrowsing = true;
    d.pasteWrap = 78;
    d.antiIdleString = "\\eOB";
    d.scrollbackRows = 5000;
    d.encoding = EncodingKind::Utf8;
    d.ambiguousWide = false;
    d.size = ScreenSizeChoice::Fit();
    return d;
}

// A row ties a piece of file text to its effect: `keys` goes into the file, and `change`, applied
// to Defaults(), gives the site expected from it.
struct OverrideCase {
    const char* name;
    const char* keys;  // the site's own lines after address=
    void (*change)(Site&);  // from the defaults to what the site holds (name and address aside)
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const OverrideCase& c, std::ostream* os) { *os << c.name; }

// Several rows name an "off" value: 0, false or nothing after the equals sign. A key that is
// present with such a value must win over the default: `antiIdleString=` empties the string, while
// the first row, without the key, keeps the default one.
const OverrideCase OverrideCases[] = {
    {"nothing_named_takes_every_default", "", [](Site&) {}},
    {"own_anti_idle", "antiIdleSeconds=0\n", [](Site& s) { s.antiIdleSeconds = 0; }},
    {"own_reconnect_and_escape", "reconnect=false\npasteEscape=strip\n",
     [](Site& s) { s.reconnect = false; s.pasteEscape = PasteEscape::Strip; }},
    {"own_keys_and_mouse", "doubleByteKeys=false\nmouseBrowsing=0\n",
     [](Site& s) { s.doubleByteKeys = false; s.mouseBrowsing = false; }},
    {"own_wrap", "pasteWrap=0\n", [](Site& s) { s.pasteWrap = 0; }},
    {"own_anti_idle_string", "antiIdleString=^L\n", [](Site& s) { s.antiIdleString = "^L"; }},
    {"own_nuls_over_a_default_string", "antiIdleString=\n", [](Site& s) { s.antiIdleString.clear(); }},
    {"own_scrollback", "scrollbackRows=100\n", [](Site& s) { s.scrollbackRows = 100; }},
    {"own_encoding", "encoding=big5-uao\n", [](Site& s) { s.encoding = EncodingKind::Big5Uao; }},
    {"own_ambiguous_width", "ambiguousWide=true\n", [](Site& s) { s.ambiguousWide = true; }},
    {"ambiguous_width_as_the_encoding_has_it", "ambiguousWide=\n", [](Site& s) { s.ambiguousWide.reset(); }},
    {"own_size", "size=100x40\n", [](Site& s) { s.size = ScreenSizeChoice::Fixed(100, 40); }},
    {"no_size_over_a_default_one", "size=\n", [](Site& s) { s.size = ScreenSizeChoice{}; }},
};

class SiteDefaultsTest : public testing::TestWithParam<OverrideCase> {};

TEST_P(SiteDefaultsTest, ASitesOwnKeyOverridesTheDefault) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/sites.ini";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("[board]\naddress=bbs.example\n") + GetParam().keys);
    file.close();
    SiteFile sites(path);
    // Set before Load, so that the defaults are there when the site's keys are read over them.
    sites.SetDefaults(Defaults());
    ASSERT_TRUE(sites.Load()) << sites.Error().toStdString();
    ASSERT_EQ(sites.Sites().size(), 1u);
    Site got = sites.Sites().front();
    // Defaults() has no name or address. With both cleared, the whole site can be compared at
    // once, which also catches a key that changed some other field.
    got.name.clear();
    got.address.clear();
    Site expected = Defaults();
    GetParam().change(expected);
    EXPECT_EQ(got, expected);
}

// The row's name becomes part of the test's name, where GoogleTest takes letters, digits and
// underscores, so the rows must keep to those and stay distinct.
INSTANTIATE_TEST_SUITE_P(Keys, SiteDefaultsTest, testing::ValuesIn(OverrideCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SiteDefaults, SavingWritesOnlyWhatDiffersFromTheDefaults) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/sites.ini";
    SiteFile sites(path);
    sites.SetDefaults(Defaults());
    // Starting from a copy of the defaults leaves 30 seconds against 120 as the one defaultable
    // value that differs.
    Site site = Defaults();
    site.name = "board";
    site.address = "bbs.example";
    site.antiIdleSeconds = 30;
    // An empty old name adds a site. Nothing was loaded first, and the file does not exist yet.
    ASSERT_TRUE(sites.Save({}, site)) << sites.Error().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[board]\naddress=bbs.example\nantiIdleSeconds=30\n"));
    ASSERT_EQ(sites.Sites().size(), 1u);
    // The keys left out of the file still hold the defaults in the list, so the site comes back
    // whole.
    EXPECT_EQ(sites.Sites().front(), site);
}

// ReadSiteKey has three answers: an empty text when the value was read, a message when the value
// is bad, and no value at all when the key is not one that can have a default.
TEST(SiteDefaults, TheDefaultableKeysReadAsASiteReadsThem) {
    Site site;
    EXPECT_EQ(ReadSiteKey("pasteWrap", "78", site), QString());
    EXPECT_EQ(site.pasteWrap, 78);
    EXPECT_FALSE(ReadSiteKey("pasteWrap", "-1", site)->isEmpty());
    EXPECT_FALSE(ReadSiteKey("pasteWrap", "1001", site)->isEmpty());
    EXPECT_FALSE(ReadSiteKey("reconnect", "maybe", site)->isEmpty());
    // A site's own place is never a default.
    EXPECT_FALSE(ReadSiteKey("address", "bbs.example", site).has_value());
    EXPECT_FALSE(ReadSiteKey("user", "guest", site).has_value());
    EXPECT_FALSE(ReadSiteKey("colour", "red", site).has_value());
    // Text to field and back to text, for each key on offer. A fresh probe each time keeps a value
    // set by one key from hiding another key's failure.
    for (const QString& key : DefaultableSiteKeys()) {
        Site probe;
        EXPECT_EQ(ReadSiteKey(key, SiteKeyText(key, Defaults()), probe), QString()) << key.toStdString();
        EXPECT_EQ(SiteKeyText(key, probe), SiteKeyText(key, Defaults())) << key.toStdString();
    }
}

}  // namespace
