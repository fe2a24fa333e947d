// Picture previews: which links get one, the fetch against hostile HTTPS
// hosts of the test's own, the decoding's bounds, and the popup on a page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include "app/app_picture_preview.h"
#include "app/app_preferences_dialog.h"
#include "app/app_session_page.h"
#include "../gui/gui_support.h"
#include "https_host.h"
#include "pictures/picture_fetch.h"
#include "pictures/picture_links.h"

namespace {

// --- which links ------------------------------------------------------------

struct UrlCase {
    const char* name;
    const char* target;
    const char* fetched;  // nullptr: no preview
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const UrlCase& c, std::ostream* out) { *out << c.name; }

class PictureUrlTest : public ::testing::TestWithParam<UrlCase> {};

// Runs one row of UrlCases against the default host list. A row without a fetched address expects
// no URL; otherwise the text must match exactly, which also checks rewritten schemes, hosts and
// extensions.
TEST_P(PictureUrlTest, FetchesOnlyTrustedPictures) {
    const UrlCase& c = GetParam();
    const std::optional<QUrl> url = PictureUrl(c.target, DefaultTrustedHosts());
    if (!c.fetched) {
        // The message is built only when the expectation fails, and then the URL exists, so the
        // dereference holds.
        EXPECT_FALSE(url) << url->toString().toStdString();
        return;
    }
    // Must be an ASSERT: it leaves the test before an empty optional is read on the next line.
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString().toStdString(), c.fetched);
}

const UrlCase UrlCases[] = {
    {"picture", "https://i.imgur.com/AbCd123.png", "https://i.imgur.com/AbCd123.png"},
    {"upper-case extension", "https://i.imgur.com/AbCd123.JPG", "https://i.imgur.com/AbCd123.JPG"},
    {"plain http asked over https", "http://i.imgur.com/AbCd123.jpg", "https://i.imgur.com/AbCd123.jpg"},
    {"imgur page", "https://imgur.com/AbCd123", "https://i.imgur.com/AbCd123.jpg"},
    {"imgur page over http", "http://imgur.com/AbCd123", "https://i.imgur.com/AbCd123.jpg"},
    {"imgur album", "https://imgur.com/a/AbCd123", nullptr},
    {"imgur gallery", "https://imgur.com/gallery/AbCd123", nullptr},
    {"query kept", "https://pbs.twimg.com/media/Fx1.jpg?name=small", "https://pbs.twimg.com/media/Fx1.jpg?name=small"},
    {"format in the query", "https://pbs.twimg.com/media/Fx1?format=png&name=small",
     "https://pbs.twimg.com/media/Fx1?format=png&name=small"},
    {"other query", "https://pbs.twimg.com/media/Fx1?name=small", nullptr},
    {"twitter picture", "https://pbs.twimg.com/media/Fx1.jpg", "https://pbs.twimg.com/media/Fx1.jpg"},
    {"not a picture", "https://i.imgur.com/index.html", nullptr},
    {"untrusted host", "https://evil.example/a.png", nullptr},
    {"trusted name as a prefix", "https://i.imgur.com.evil.example/a.png", nullptr},
    {"trusted name as a suffix", "https://evili.imgur.com/a.png", nullptr},
    {"user info", "https://i.imgur.com@evil.example/a.png", nullptr},
    {"user info before a trusted host", "https://evil@i.imgur.com/a.png", nullptr},
    {"backslash", "https://i.imgur.com\\@evil.example/a.png", nullptr},
    {"other scheme", "ftp://i.imgur.com/a.png", nullptr},
    {"telnet", "telnet://i.imgur.com/a.png", nullptr},
};
// No name generator here: the case names hold blanks and hyphens, which GoogleTest does not take
// in test names, so the tests are numbered.
INSTANTIATE_TEST_SUITE_P(Links, PictureUrlTest, ::testing::ValuesIn(UrlCases));

TEST(PictureUrl, NumericHostMustBeWrittenAsAsked) {
    const QStringList loopback{QStringLiteral("127.0.0.1")};
    EXPECT_TRUE(PictureUrl("https://127.0.0.1:8443/a.png", loopback));
    EXPECT_FALSE(PictureUrl("https://0x7f.1/a.png", loopback));
    EXPECT_FALSE(PictureUrl("https://2130706433/a.png", loopback));
}

// A trusted host is typed by hand: what the list keeps of it.
struct HostCase {
    const char* name;
    const char* typed;
    const char* kept;  // nullptr: refused
};
void PrintTo(const HostCase& c, std::ostream* out) { *out << c.name; }

const HostCase HostCases[] = {
    {"plain", "i.imgur.com", "i.imgur.com"},
    {"case_and_blanks", "  Pics.Example.COM ", "pics.example.com"},
    {"one_label", "localhost", "localhost"},
    {"four_decimals", "127.0.0.1", "127.0.0.1"},
    {"hyphen", "img-cdn.example", "img-cdn.example"},
    {"empty", "   ", nullptr},
    {"scheme", "https://i.imgur.com", nullptr},
    {"path", "i.imgur.com/a", nullptr},
    {"port", "i.imgur.com:443", nullptr},
    {"user", "me@i.imgur.com", nullptr},
    {"wildcard", "*.imgur.com", nullptr},
    {"leading_dot", ".imgur.com", nullptr},
    {"trailing_dot", "imgur.com.", nullptr},
    {"empty_label", "i..imgur.com", nullptr},
    {"inner_blank", "i imgur.com", nullptr},
    {"hex_number", "0x7f.1", nullptr},
    {"whole_number", "2130706433", nullptr},
    {"short_dotted_number", "127.1", nullptr},
};

class TrustedHostNameTest : public ::testing::TestWithParam<HostCase> {};

// Checks the cleaned name and then uses it as the sole trusted host for a link, so the two
// functions cannot drift apart in how they write a host.
TEST_P(TrustedHostNameTest, KeepsOneExactHostInLowerCase) {
    const HostCase& c = GetParam();
    const std::optional<QString> kept = TrustedHostName(QString::fromUtf8(c.typed));
    if (!c.kept) {
        EXPECT_FALSE(kept) << kept->toStdString();
        return;
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, QString::fromUtf8(c.kept));
    // What the list keeps is what a link's host is compared with.
    EXPECT_TRUE(PictureUrl("https://" + std::string(c.kept) + "/a.png", {*kept}));
}
INSTANTIATE_TEST_SUITE_P(Hosts, TrustedHostNameTest, ::testing::ValuesIn(HostCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- pictures as a host sends them -------------------------------------------

QByteArray Png(QSize size, QColor colour) {
    // A format without alpha, saved as PNG without loss, lets the tests compare decoded colours
    // exactly.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: start with all ones, shift right,
// invert at the end. Readers check it, so a changed header needs a new one.
quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A few hundred bytes that say they are a picture of width x height.
QByteArray PngClaiming(quint32 width, quint32 height) {
    QByteArray png = Png({4, 4}, Qt::red);
    // The header chunk follows the 8-byte signature: length, "IHDR", width, height, ..., CRC.
    qToBigEndian(width, png.data() + 16);
    // 8 bytes of signature, 4 of length and 4 of type put the width at 16 and the height at 20.
    qToBigEndian(height, png.data() + 20);
    // The checksum covers the chunk's type and its 13 data bytes, 4 + 13 = 17 from offset 12, and
    // is stored right behind them at 12 + 17 = 29. With the old value a decoder could reject the
    // file as damaged before it looks at the size.
    qToBigEndian(Crc32(png.mid(12, 17)), png.data() + 29);
    return png;
}

// A 1 x 1 animation of two frames, red then blue, 100 ms each.
QByteArray TwoFrameGif() {
    return QByteArray::fromHex(
        "474946383961" "01000100" "800000" "ff0000" "0000ff"
        "21ff0b4e45545343415045322e300301000000"
        "21f904000a000000" "2c00000000010001000002024401" "00"
        "21f904000a000000" "2c0000000001000100" "0002024c01" "00"
        "3b");
}

// Takes the decoder through fitting, small, oversized, foreign, truncated and animated input.
// Failures are expected as an empty frame list, with the reason in the error text.
TEST(PictureDecode, BoundsAndErrors) {
    // 400 x 200 in a box of 100 x 100: the width needs the factor 1/4, the height 1/2, and the
    // smaller one wins, giving 100 x 50.
    const DecodedPicture red = DecodePicture(Png({400, 200}, Qt::red), {100, 100});
    ASSERT_EQ(red.frames.size(), 1u);
    EXPECT_EQ(red.frames[0].image.size(), QSize(100, 50));  // scaled to fit, shape kept
    EXPECT_EQ(red.fullSize, QSize(400, 200));
    EXPECT_EQ(red.frames[0].image.pixelColor(50, 25), QColor(Qt::red));

    const DecodedPicture small = DecodePicture(Png({10, 10}, Qt::red), {100, 100});
    ASSERT_EQ(small.frames.size(), 1u);
    EXPECT_EQ(small.frames[0].image.size(), QSize(10, 10));  // never scaled up

    // 30000 x 30000 is 900 million pixels, about 3.6 GB at four bytes each, claimed by a tiny
    // file. The error has to speak of the size ("太大", too large), which tells a check of the
    // header from a failed decode.
    const DecodedPicture bomb = DecodePicture(PngClaiming(30000, 30000), {100, 100});
    EXPECT_TRUE(bomb.frames.empty());
    EXPECT_TRUE(bomb.error.contains(QString::fromUtf8("太大"))) << bomb.error.toStdString();

    const DecodedPicture text = DecodePicture("<html>not a picture</html>", {100, 100});
    EXPECT_TRUE(text.frames.empty());
    EXPECT_FALSE(text.error.isEmpty());

    // Signature and header chunk end at byte 33, so the first 60 bytes still give a valid size but
    // not the whole picture. No partly filled frame may come out.
    const DecodedPicture cut = DecodePicture(Png({50, 50}, Qt::red).left(60), {100, 100});
    EXPECT_TRUE(cut.frames.empty());

    const DecodedPicture animation = DecodePicture(TwoFrameGif(), {100, 100});
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_EQ(animation.frames[0].image.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(animation.frames[1].image.pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(animation.frames[0].delayMs, 100);
}

// --- the fetch against hosts of the test's own --------------------------------

class PictureFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Certificates().ok) << "openssl could not make the test's certificates";
        ASSERT_TRUE(host.isListening());
        fetcher.SetCaCertificates({Certificates().ca});
        fetcher.SetTrustedHosts({QStringLiteral("127.0.0.1")});
    }
    // The answer to one fetch: the picture, or why it failed.
    struct Answer {
        std::shared_ptr<const DecodedPicture> picture;
        QString failure;
    };
    // Turns the fetcher's signals into a return value by running the event loop until one arrives.
    // After 30 seconds without either, the expectation fails and the answer comes back with
    // neither picture nor reason.
    Answer FetchAndWait(const QByteArray& url) {
        Answer answer;
        bool done = false;
        // Context object of both connections. Declared last, it is destroyed first and cuts them,
        // so a late signal cannot write to locals that are gone.
        QObject guard;
        QObject::connect(&fetcher, &PictureFetcher::Loaded, &guard,
                         [&](const QUrl&, std::shared_ptr<const DecodedPicture> picture) {
                             answer.picture = std::move(picture);
                             done = true;
                         });
        QObject::connect(&fetcher, &PictureFetcher::Failed, &guard, [&](const QUrl&, const QString& why) {
            answer.failure = why;
            done = true;
        });
        // Asked after connecting, so that even an answer given within the call would be noticed.
        fetcher.Fetch(QUrl(QString::fromLatin1(url)), {200, 200});
        EXPECT_TRUE(WaitFor([&] { return done; }, 30000)) << url.toStdString();
        return answer;
    }

    // Made anew for each test. The fetcher, declared second, is destroyed first, so the client
    // goes before its server.
    HttpsHost host;
    PictureFetcher fetcher;
};

// Loads one picture, reads the request as the host recorded it, then loads the same address again
// and expects the host's count to stay at one.
TEST_F(PictureFetch, LoadsAPictureQuietlyAndCachesIt) {
    host.answers["/red.png"] = Picture(Png({40, 30}, Qt::red));
    const Answer answer = FetchAndWait(host.Url("/red.png"));
    ASSERT_TRUE(answer.picture) << answer.failure.toStdString();
    EXPECT_EQ(answer.picture->frames.at(0).image.pixelColor(20, 15), QColor(Qt::red));
    ASSERT_EQ(host.requests.size(), 1);
    // Header names may come in any case, so the search is done in lower case.
    const QByteArray headers = host.requests[0].headers.toLower();
    EXPECT_FALSE(headers.contains("cookie:"));
    EXPECT_FALSE(headers.contains("referer:"));
    EXPECT_TRUE(headers.contains("user-agent: zbbs/")) << headers.toStdString();
    // Something was kept, within the limit; the second fetch below relies on it.
    EXPECT_GT(fetcher.CacheBytes(), 0);
    EXPECT_LE(fetcher.CacheBytes(), PictureFetcher::CacheLimitBytes);

    // Again: from the cache, the host is not asked twice.
    ASSERT_TRUE(FetchAndWait(host.Url("/red.png")).picture);
    EXPECT_EQ(host.requests.size(), 1);
}

TEST_F(PictureFetch, HostileAnswersFailWithTheirReason) {
    struct Case {
        const char* path;
        HttpsAnswer answer;
        const char* reason;
    };
    // The reason is a piece of the expected message: the status, "不是圖片" (not a picture) or "太大"
    // (too large). The two 200 MiB streams differ in what the client can know: the first announces
    // its length and can be refused from the headers, the second does not, so the received bytes
    // must be counted.
    const Case cases[] = {
        {"/missing.png", Page(404, "no"), "404"},
        {"/page.png", Page(200, "<html><script>alert(1)</script></html>", "text/html"), "不是圖片"},
        {"/bomb.png", Picture(PngClaiming(30000, 30000)), "太大"},
        {"/declared-huge.png", Stream(200 * 1024 * 1024, true), "太大"},
        {"/endless.png", Stream(200 * 1024 * 1024, false), "太大"},
    };
    for (const Case& c : cases) {
        host.answers[c.path] = c.answer;
        // The host serves the whole loop, so the count starts again for each case.
        host.streamed = 0;
        const Answer answer = FetchAndWait(host.Url(c.path));
        EXPECT_FALSE(answer.picture) << c.path;
        EXPECT_TRUE(answer.failure.contains(QString::fromUtf8(c.reason)))
            << c.path << ": " << answer.failure.toStdString();
        // The download stops at the bound, far from the host's end: what the
        // host wrote past it sat in the sockets' buffers when the client left.
        EXPECT_TRUE(WaitFor([&] { return host.findChildren<QSslSocket*>().isEmpty(); })) << c.path;
        // With the sockets gone the count is final. The factor of four leaves room for buffered
        // bytes and is still a check on how early the client left.
        EXPECT_LT(host.streamed, 4 * MaxPictureBytes) << c.path;
    }
}

// The host takes the request and keeps the connection open, so the fetcher's own limit of 300 ms
// has to end the wait. A timer firing every 10 ms shows that the event loop turned meanwhile; one
// tick is enough, which keeps a loaded machine from failing the test.
TEST_F(PictureFetch, SilentHostTimesOutWhileEventsGoOn) {
    host.answers["/silent.png"] = Silence();
    fetcher.SetTimeout(300);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    const Answer answer = FetchAndWait(host.Url("/silent.png"));
    EXPECT_FALSE(answer.picture);
    // "逾時" means timed out, which tells this failure from a refused or broken connection.
    EXPECT_TRUE(answer.failure.contains(QString::fromUtf8("逾時"))) << answer.failure.toStdString();
    EXPECT_GT(ticks, 0) << "the event loop was held up while the host kept silent";
}

// The test's certificate also names localhost and both hosts share the CA, so TLS would accept the
// second host. What refuses the redirect is the list of trusted hosts, applied to the target as
// well as to the first address.
TEST_F(PictureFetch, RedirectOnlyToTrustedHosts) {
    HttpsHost other;  // reached by the name localhost, which is not trusted
    other.answers["/red.png"] = Picture(Png({8, 8}, Qt::red));
    host.answers["/away.png"] = Redirect(other.Url("/red.png", "localhost"));
    host.answers["/here.png"] = Redirect(host.Url("/red.png"));
    host.answers["/red.png"] = Picture(Png({8, 8}, Qt::red));

    const Answer away = FetchAndWait(host.Url("/away.png"));
    EXPECT_FALSE(away.picture);
    // The message must name the refused host, not the one that sent the redirect.
    EXPECT_TRUE(away.failure.contains(QStringLiteral("localhost"))) << away.failure.toStdString();
    // A trusted redirect is followed, after the refused one: the other host
    // would have been asked by now.
    EXPECT_TRUE(FetchAndWait(host.Url("/here.png")).picture);
    EXPECT_TRUE(other.requests.isEmpty());
}

// The address is on the trusted list but the test's CA is not given to this fetcher, so the
// certificate is the one thing left to object to.
TEST_F(PictureFetch, CertificateOfAnotherAuthorityIsAnError) {
    PictureFetcher systemTrust;  // the machine's authorities, which never signed the test's host
    systemTrust.SetTrustedHosts({QStringLiteral("127.0.0.1")});
    host.answers["/red.png"] = Picture(Png({8, 8}, Qt::red));
    // Set up before the fetch so that it records the signal; its second argument, index 1, is the
    // reason.
    QSignalSpy failed(&systemTrust, &PictureFetcher::Failed);
    systemTrust.Fetch(QUrl(QString::fromLatin1(host.Url("/red.png"))), {100, 100});
    ASSERT_TRUE(WaitFor([&] { return failed.count() > 0; }, 30000));
    EXPECT_TRUE(failed.at(0).at(1).toString().contains(QString::fromUtf8("憑證"))) << failed.at(0).at(1).toString().toStdString();
}

// --- the popup on a page -------------------------------------------------------

class PicturePopupTest : public GuiTest {
protected:
    // The shown page, connected to `board`, trusting 127.0.0.1 and the test's CA alone.
    SessionPage* PreviewingPage(LoopbackHost& board) {
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this function has
        // one to return.
        EXPECT_TRUE(Certificates().ok);
        EXPECT_TRUE(ConnectTo(board));
        SessionPage* page = form->ts1();
        PictureSettings settings;
        settings.trustedHosts = {QStringLiteral("127.0.0.1")};
        page->picturePreview->SetSettings(settings);
        // Belongs to this page's fetcher, so a test that uses another page's fetcher must set it
        // there too.
        page->picturePreview->Fetcher()->SetCaCertificates({Certificates().ca});
        return page;
    }
    // Rests the mouse on a row of the screen, at column 5.
    void Hover(SessionPage* page, int row) {
        const CellGeometry cells = form->CurrentSession()->ScreenCells();
        // Half a row is added to hit the middle of the line: with a pitch of 20, row 1 is pointed
        // at y = 30.
        QTest::mouseMove(page->PaintBox1, QPoint(5 * cells.cellWidth, row * cells.rowPitch + cells.rowPitch / 2));
    }
};

// Puts a trusted and an untrusted link on two rows and rests the mouse on both. The untrusted host
// really runs and has a picture ready, so its empty request list means that it was not asked, not
// that it could not answer.
TEST_F(PicturePopupTest, HoverShowsTrustedPictureAndAsksNoOtherHost) {
    HttpsHost pictures;
    HttpsHost untrusted;
    pictures.answers["/red.png"] = Picture(Png({60, 40}, Qt::red));
    untrusted.answers["/blue.png"] = Picture(Png({60, 40}, Qt::blue));
    LoopbackHost board;
    SessionPage* page = PreviewingPage(board);
    // The escape sequences move the cursor home and clear the screen, so the links stand on rows 0
    // and 1, where Hover looks for them.
    board.Send("\x1b[H\x1b[2J" + pictures.Url("/red.png") + "\r\n" + untrusted.Url("/blue.png", "localhost"));
    // Hovering before the links are recognised would find nothing under the mouse.
    ASSERT_TRUE(WaitForScreen([&] { return form->CurrentSession()->Links().All().size() == 2; }));

    Hover(page, 1);  // the untrusted link first
    // Twice the hover delay, long enough for a request to start if the link were taken for a
    // picture.
    QTest::qWait(PicturePreview::HoverMs * 2);
    Hover(page, 0);
    PicturePopup* popup = page->picturePreview->Popup();
    ASSERT_TRUE(WaitFor([&] { return popup->isVisible(); }, 30000));
    const QImage shown = popup->pixmap().toImage();
    // 60 x 40 is the picture's own size; the popup does not enlarge it.
    EXPECT_EQ(shown.size(), QSize(60, 40));
    EXPECT_EQ(shown.pixelColor(30, 20), QColor(Qt::red));
    EXPECT_EQ(pictures.requests.size(), 1);
    EXPECT_TRUE(untrusted.requests.isEmpty());

    // Off the link the popup goes, and the keys still reach the board.
    Hover(page, 5);
    EXPECT_TRUE(WaitFor([&] { return !popup->isVisible(); }));
    EXPECT_EQ(SentBy(board, page->edt1, [&] { QTest::keyClick(page->edt1, Qt::Key_A); }), "a");
}

// Follows one slow fetch through the status line, from loading to timed out, and types in between.
TEST_F(PicturePopupTest, SilentHostLeavesTheWindowResponsiveAndSaysSo) {
    HttpsHost pictures;
    pictures.answers["/slow.png"] = Silence();
    LoopbackHost board;
    SessionPage* page = PreviewingPage(board);
    // One second leaves time to type while the request is still open, and still ends the test
    // soon.
    page->picturePreview->Fetcher()->SetTimeout(1000);
    board.Send(pictures.Url("/slow.png"));
    ASSERT_TRUE(WaitForScreen([&] { return form->CurrentSession()->Links().All().size() == 1; }));
    Hover(page, 0);
    // "正在載入圖片" says the picture is loading. Waiting for it makes sure that the key below is
    // pressed during the fetch, not before it.
    ASSERT_TRUE(WaitFor([&] { return form->CurrentSession()->Status().contains(QString::fromUtf8("正在載入圖片")); }));
    // While the host keeps silent, typing goes on.
    EXPECT_EQ(SentBy(board, page->edt1, [&] { QTest::keyClick(page->edt1, Qt::Key_B); }), "b");
    ASSERT_TRUE(WaitFor([&] { return form->CurrentSession()->Status().contains(QString::fromUtf8("逾時")); }, 30000));
    EXPECT_FALSE(page->picturePreview->Popup()->isVisible());
}

// The 設定 window's 圖片 section decides for every page: a host added there
// is asked, and with previews off a hovered link asks nothing.
TEST_F(PicturePopupTest, ThePreferencesWindowsHostsAndSwitchReachEveryPage) {
    ASSERT_TRUE(Certificates().ok);
    HttpsHost pictures;
    pictures.answers["/red.png"] = Picture(Png({60, 40}, Qt::red));
    LoopbackHost board;
    ASSERT_TRUE(ConnectTo(board));
    SessionPage* page = form->ts1();
    // A second page that is not in front, made before the settings change, shows that the change
    // reaches pages already open.
    SessionPage* hidden = form->AddPage();
    page->picturePreview->Fetcher()->SetCaCertificates({Certificates().ca});
    const std::string link = pictures.Url("/red.png").toStdString();
    // Without this check a default list that had the address would let the rest pass for the wrong
    // reason.
    ASSERT_FALSE(page->picturePreview->PictureFor(link)) << "127.0.0.1 is not trusted by default";
    // Answers the 設定 window with `choose`, then OK.
    const auto inPreferences = [&](const std::function<void(PreferencesDialog*)>& choose) {
        // Queued before the click, so that it runs from the event loop once the window is there.
        // It holds references to this call's locals and must run before the call ends. The ASSERT
        // inside leaves this callback alone.
        QTimer::singleShot(0, form, [&] {
            auto* dialog = qobject_cast<PreferencesDialog*>(form->PreferencesWindow());
            ASSERT_NE(dialog, nullptr);
            choose(dialog);
            dialog->buttons->button(QDialogButtonBox::Ok)->click();
        });
        form->btnPreferences->click();
        // The main window has to be active again before the test goes on to use the mouse on it.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    };

    inPreferences([](PreferencesDialog* dialog) {
        // The blanks are typed on purpose: the settings below must hold the address without them.
        dialog->findChild<QLineEdit*>("newHost")->setText(" 127.0.0.1 ");
        dialog->findChild<QPushButton*>("addHost")->click();
    });
    for (SessionPage* each : {page, hidden}) {
        EXPECT_TRUE(each->picturePreview->Settings().trustedHosts.contains("127.0.0.1"));
        EXPECT_TRUE(each->picturePreview->Settings().trustedHosts.contains("i.imgur.com")) << "the others stay";
    }
    // Read back from disk, to show that OK saved the same picture settings that the page now uses.
    PreferencesFile file;
    ASSERT_TRUE(file.Load()) << file.Error().toStdString();
    EXPECT_EQ(file.Values().images, page->picturePreview->Settings());
    board.Send(QByteArray("\x1b[H\x1b[2J") + link.c_str());
    ASSERT_TRUE(WaitForScreen([&] { return form->CurrentSession()->Links().All().size() == 1; }));
    Hover(page, 0);
    ASSERT_TRUE(WaitFor([&] { return page->picturePreview->Popup()->isVisible(); }, 30000));
    EXPECT_EQ(pictures.requests.size(), 1);
    // Leaves the link so that the popup closes and the next hover is a new one.
    Hover(page, 5);
    ASSERT_TRUE(WaitFor([&] { return !page->picturePreview->Popup()->isVisible(); }));

    inPreferences([](PreferencesDialog* dialog) { dialog->findChild<QCheckBox*>("picturePreview")->setChecked(false); });
    // Asked of the page behind, which shows that the switch is not applied to the front page
    // alone.
    EXPECT_FALSE(hidden->picturePreview->PictureFor(link));
    Hover(page, 0);
    // Three hover delays give a popup or a request time to appear. The popup is checked as well as
    // the count, since a cached picture could be shown without asking the host.
    QTest::qWait(PicturePreview::HoverMs * 3);
    EXPECT_FALSE(page->picturePreview->Popup()->isVisible());
    EXPECT_EQ(pictures.requests.size(), 1) << "no request with previews off";
    ASSERT_TRUE(file.Load());
    EXPECT_FALSE(file.Values().images.preview);
    // Takes away the settings this test saved, so that they do not carry over into later tests.
    QFile::remove(PreferencesFile::DefaultPath());
}

}  // namespace
