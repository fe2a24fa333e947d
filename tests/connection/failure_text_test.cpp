// The error box's wording of failed connections as tables: every failure has
// a line of its own in Chinese, the detail stands below it as plain text on
// one line, and Qt's socket errors land on the failure that describes them.
#include "connection/failure_text.h"

#include <gtest/gtest.h>

#include <QSet>

#include <ostream>
#include <string>

namespace {

// This list is kept by hand: the loop below checks only what stands here, so a new enumerator
// needs an entry or its wording goes untested.
constexpr Failure AllFailures[] = {
    Failure::BadAddress,         Failure::HostNotFound,        Failure::Refused,
    Failure::Unreachable,        Failure::NetworkProblem,      Failure::CertificateRefused,
    Failure::TlsFailed,          Failure::WebSocketRefused,    Failure::SshHandshakeFailed,
    Failure::SshHostKeyChanged,  Failure::SshHostKeyUnchecked, Failure::SshHostKeyNotSaved,
    Failure::SshLoginRefused,    Failure::SshLoginFailed,      Failure::SshShellRefused,
    Failure::SshNotStarted,
};

// Looks at UTF-16 units from U+4E00 to U+9FFF. The full stop U+3002 lies outside that range, so
// punctuation alone does not count as Chinese, nor do ideographs stored as surrogate pairs.
bool HasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

TEST(FailureText, EveryFailureHasItsOwnChineseLineAndTheDetailBelow) {
    QSet<QString> headlines;
    for (const Failure failure : AllFailures) {
        const QString alone = FailureText(failure, QString());
        // All failures share one loop, so the trace puts the headline at hand into the message of
        // a failed check.
        SCOPED_TRACE(alone.toStdString());
        EXPECT_TRUE(HasChinese(alone));
        EXPECT_FALSE(alone.contains(u'\n')) << "without a detail, one line";
        EXPECT_TRUE(alone.endsWith(QString::fromUtf8("。"))) << "a sentence the box leaves as it is";
        headlines.insert(alone);
        // Comparing the whole string also shows that a detail leaves the headline unchanged and
        // adds exactly one line break.
        EXPECT_EQ(FailureText(failure, QStringLiteral("Connection refused")), alone + QStringLiteral("\nConnection refused"));
    }
    // The set drops duplicates: with 16 failures, two that share a line would leave 15 entries.
    EXPECT_EQ(headlines.size(), qsizetype(std::size(AllFailures))) << "no two failures read alike";
}

struct DetailCase {
    const char* name;
    QString detail;
    QString shown;  // the line below the headline
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DetailCase; failures then show the case's name.
void PrintTo(const DetailCase& c, std::ostream* os) { *os << c.name; }

class DetailTest : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailTest, StandsOnOneLineAsItCame) {
    const QString text = FailureText(Failure::WebSocketRefused, GetParam().detail);
    const qsizetype lineBreak = text.indexOf(u'\n');
    // Fatal, because indexOf gives -1 when there is no break, and mid(0) below would then compare
    // the whole text. Zero fails too: the headline may not be empty.
    ASSERT_GT(lineBreak, 0) << text.toStdString();
    // Takes everything after the first break, so a second break left in the detail shows up as a
    // mismatch.
    EXPECT_EQ(text.mid(lineBreak + 1), GetParam().shown);
}

// Defined ahead of the table because dynamic initialization within a file runs in order of
// definition, and LongIsCut copies it: 400 characters in, the first 300 and an ellipsis out.
const QString Long(400, u'x');
// Line breaks, U+2028 and U+2029 among them, become blanks, while other control and format
// characters each become one U+FFFD. Of "\x1b[2J" only the escape byte is replaced; "[2J" stays as
// text.
const DetailCase DetailCases[] = {
    {"AsItCame", QStringLiteral("Unhandled http status code: 403 (Forbidden)."),
     QStringLiteral("Unhandled http status code: 403 (Forbidden).")},
    {"MarkupIsText", QStringLiteral("<b>closed</b> &amp; <a href=x>gone</a>"),
     QStringLiteral("<b>closed</b> &amp; <a href=x>gone</a>")},
    {"LineBreaksAreBlanksAndControlsReplaced", QStringLiteral("one\ntwo\rthree\x1b[2Jfour"),
     QString::fromUtf8("one two three\uFFFD[2Jfour")},
    {"FormatCharactersReplaced", QString::fromUtf8("refused \u202Eexe.doc\u00AD"), QString::fromUtf8("refused \uFFFDexe.doc\uFFFD")},
    {"UnicodeLineSeparators", QString::fromUtf8("a\u2028b\u2029c"), QStringLiteral("a b c")},
    {"BlanksAroundTrimmed", QStringLiteral("  reason \n"), QStringLiteral("reason")},
    {"ChineseKept", QString::fromUtf8("站方維修中"), QString::fromUtf8("站方維修中")},
    {"LongIsCut", Long, Long.left(300) + QString::fromUtf8("…")},
};
// The case name becomes part of the test name, so it must be unique in its table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, DetailTest, ::testing::ValuesIn(DetailCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SocketCase {
    const char* name;
    QAbstractSocket::SocketError error;
    Failure failure;
};
void PrintTo(const SocketCase& c, std::ostream* os) { *os << c.name; }

class SocketFailureTest : public ::testing::TestWithParam<SocketCase> {};

TEST_P(SocketFailureTest, SaysWhatHappened) { EXPECT_EQ(SocketFailure(GetParam().error), GetParam().failure); }

// Several errors may share a failure: proxy refusal, timeout and the unknown error all land on
// NetworkProblem.
const SocketCase SocketCases[] = {
    {"HostNotFound", QAbstractSocket::HostNotFoundError, Failure::HostNotFound},
    {"Refused", QAbstractSocket::ConnectionRefusedError, Failure::Refused},
    {"ClosedByTheHost", QAbstractSocket::RemoteHostClosedError, Failure::Unreachable},
    {"NetworkDown", QAbstractSocket::NetworkError, Failure::Unreachable},
    {"TlsHandshake", QAbstractSocket::SslHandshakeFailedError, Failure::TlsFailed},
    {"TlsInternal", QAbstractSocket::SslInternalError, Failure::TlsFailed},
    {"Proxy", QAbstractSocket::ProxyConnectionRefusedError, Failure::NetworkProblem},
    {"SocketTimeout", QAbstractSocket::SocketTimeoutError, Failure::NetworkProblem},
    {"Unknown", QAbstractSocket::UnknownSocketError, Failure::NetworkProblem},
};
INSTANTIATE_TEST_SUITE_P(Table, SocketFailureTest, ::testing::ValuesIn(SocketCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
