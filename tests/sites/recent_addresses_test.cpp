// The recent addresses of the connect dialog: newest first, each with the
// encoding and size it was opened in, kept across runs, and files from
// before the encodings (an address a line) and the sizes still read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "sites/recent_addresses.h"

namespace {

// The first store goes out of scope before the second is built from the same path, so the answers
// `again` gives come from the file. The test makes no zbbs folder: the store has to create it.
TEST(RecentAddresses, KeepEachAddressesEncodingAndSizeAcrossRuns) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/zbbs/recent-addresses";
    {
        RecentAddresses recent(path);
        ASSERT_TRUE(recent.Remember("big5.example"));
        ASSERT_TRUE(recent.Remember("utf8.example", Encoding(EncodingKind::Utf8)));
        ASSERT_TRUE(recent.Remember("gb.example:2323", Encoding(EncodingKind::Gb18030)));
        ASSERT_TRUE(recent.Remember("fit.example", Encoding(), ScreenSizeChoice::Fit()));
        ASSERT_TRUE(recent.Remember("wide.example", Encoding(EncodingKind::Utf8), ScreenSizeChoice::Fixed(132, 50)));
        ASSERT_TRUE(recent.Remember("big5.example", Encoding()));  // again: first now, and still Big5-UAO
    }
    const RecentAddresses again(path);
    EXPECT_EQ(again.List(),
              QStringList({"big5.example", "wide.example", "fit.example", "gb.example:2323", "utf8.example"}));
    EXPECT_EQ(again.EncodingOf("utf8.example"), Encoding(EncodingKind::Utf8));
    EXPECT_EQ(again.EncodingOf("gb.example:2323"), Encoding(EncodingKind::Gb18030));
    EXPECT_EQ(again.EncodingOf("big5.example"), Encoding());
    // An address that was not remembered gives the default encoding and, below, the default size,
    // rather than an error.
    EXPECT_EQ(again.EncodingOf("never.example"), Encoding());
    EXPECT_EQ(again.EncodingOf("wide.example"), Encoding(EncodingKind::Utf8));
    EXPECT_EQ(again.SizeOf("wide.example"), ScreenSizeChoice::Fixed(132, 50));
    EXPECT_EQ(again.EncodingOf("fit.example"), Encoding());
    EXPECT_EQ(again.SizeOf("fit.example"), ScreenSizeChoice::Fit());
    EXPECT_EQ(again.SizeOf("utf8.example"), ScreenSizeChoice{});
    EXPECT_EQ(again.SizeOf("never.example"), ScreenSizeChoice{});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Fields are parted by tabs, and trailing ones at their default are left out, so big5.example
    // stands alone. fit.example has the default encoding too, but must write it out: its size is
    // the third field and needs the second before it.
    EXPECT_EQ(file.readAll(), QByteArray("big5.example\nwide.example\tutf-8\t132x50\nfit.example\tbig5-uao\tfit\n"
                                         "gb.example:2323\tgb18030\nutf8.example\tutf-8\n"));
}

TEST(RecentAddresses, ReadOldFilesAndIgnoreUnknownEncodingsAndSizes) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/recent-addresses";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // An address alone, an unknown encoding, a blank line that must give no entry, an encoding in
    // capitals, and an unknown size after a sound encoding.
    file.write("old.example\nodd.example\tebcdic\n\nutf.example\tUTF-8\nodd-size.example\tgb18030\thuge\n");
    // Closed here so that the text is on disk before the store reads it.
    file.close();
    const RecentAddresses recent(path);
    EXPECT_EQ(recent.List(), QStringList({"old.example", "odd.example", "utf.example", "odd-size.example"}));
    // The unknown size falls back to the default by itself; the encoding before it on the line
    // still counts.
    EXPECT_EQ(recent.EncodingOf("odd-size.example"), Encoding(EncodingKind::Gb18030));
    EXPECT_EQ(recent.SizeOf("odd-size.example"), ScreenSizeChoice{});
    EXPECT_EQ(recent.EncodingOf("old.example"), Encoding());
    EXPECT_EQ(recent.EncodingOf("odd.example"), Encoding());
    EXPECT_EQ(recent.EncodingOf("utf.example"), Encoding(EncodingKind::Utf8));
}

}  // namespace
