// The recent addresses of the connect dialog: newest first, each with the
// encoding it was opened in, kept across runs, and files from before the
// encodings (an address a line) still read.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "sites/recent_addresses.h"

namespace {

TEST(RecentAddresses, KeepEachAddressesEncodingAcrossRuns) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/zbbs/recent-addresses";
    {
        RecentAddresses recent(path);
        ASSERT_TRUE(recent.Remember("big5.example"));
        ASSERT_TRUE(recent.Remember("utf8.example", Encoding(EncodingKind::Utf8)));
        ASSERT_TRUE(recent.Remember("gb.example:2323", Encoding(EncodingKind::Gb18030)));
        ASSERT_TRUE(recent.Remember("big5.example", Encoding()));  // again: first now, and still Big5-UAO
    }
    const RecentAddresses again(path);
    EXPECT_EQ(again.List(), QStringList({"big5.example", "gb.example:2323", "utf8.example"}));
    EXPECT_EQ(again.EncodingOf("utf8.example"), Encoding(EncodingKind::Utf8));
    EXPECT_EQ(again.EncodingOf("gb.example:2323"), Encoding(EncodingKind::Gb18030));
    EXPECT_EQ(again.EncodingOf("big5.example"), Encoding());
    EXPECT_EQ(again.EncodingOf("never.example"), Encoding());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("big5.example\ngb.example:2323\tgb18030\nutf8.example\tutf-8\n"));
}

TEST(RecentAddresses, ReadOldFilesAndIgnoreUnknownEncodings) {
    QTemporaryDir folder;
    const QString path = folder.path() + "/recent-addresses";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old.example\nodd.example\tebcdic\n\nutf.example\tUTF-8\n");
    file.close();
    const RecentAddresses recent(path);
    EXPECT_EQ(recent.List(), QStringList({"old.example", "odd.example", "utf.example"}));
    EXPECT_EQ(recent.EncodingOf("old.example"), Encoding());
    EXPECT_EQ(recent.EncodingOf("odd.example"), Encoding());
    EXPECT_EQ(recent.EncodingOf("utf.example"), Encoding(EncodingKind::Utf8));
}

}  // namespace
