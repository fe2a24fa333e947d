// 下載文章 against a reader on loopback that pages like the large board's:
// the article read with the reader's keys and the reader put back, the
// reading window with its title, page line, whole-article copy and search,
// the three ways of saving it (the HTML shown in a real browser), a screen
// without a footer getting no key, and Esc halfway.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <unistd.h>

#include "app/app_article_window.h"
#include "gui_support.h"
#include "render/big5.h"
#include "session/kept_rows_export.h"

namespace {

// A reader of `Lines` lines, 23 to a page, each page starting with the last
// line of the one before and the last page aligned to the end; it draws a
// page after each key, `delayMs` later.
class ReaderHost {
public:
    // Three pages cover the 60 lines with overlaps: 1 to 23, 23 to 45 and 38 to 60. The second
    // overlap is 8 lines instead of 1, so a client that simply dropped one line per page turn
    // would end up with 67 lines.
    static constexpr int Lines = 60;
    static constexpr int Shown = 23;

    // Port 0 lets the system pick a free port, which Port() can report as soon as the constructor
    // returns. A new client gets the first page without having sent a key.
    ReaderHost() {
        server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { Take(peer->readAll()); });
            Draw();
        });
    }
    quint16 Port() const { return server.serverPort(); }

    static QString LineText(int line) {
        if (line == 1) return QString::fromUtf8(" 標題 測試的長文");
        return QString::fromUtf8("第%1行：長文測試").arg(line, 2, 10, QChar(u'0'));
    }

    // Line at the top of the page, from 1 to 38. Take() moves it as soon as a key arrives, so
    // during delayMs it is already ahead of what the client sees.
    int first = 1;
    int delayMs = 0;
    QByteArray received;

private:
    // A read counts as a key when it holds exactly one sequence. Other bytes, two keys arriving
    // together included, are kept in received but move and draw nothing, so a client has to wait
    // for each page before it sends the next key.
    void Take(const QByteArray& bytes) {
        received += bytes;
        const int top = Lines - Shown + 1;
        if (bytes == "\x1b[6~") first = std::min(first + Shown - 1, top);
        else if (bytes == "\x1b[5~") first = std::max(first - (Shown - 1), 1);
        else if (bytes == "\x1b[B") first = std::min(first + 1, top);
        else if (bytes == "\x1b[A") first = std::max(first - 1, 1);
        else return;
        // With peer as the context object the timer is dropped if the socket is destroyed during
        // the delay, so Draw() does not run for a client that is gone.
        QTimer::singleShot(delayMs, peer, [this] { Draw(); });
    }
    void Draw() {
        std::string s = "\x1b[H\x1b[2J";
        const int last = std::min(first + Shown - 1, Lines);
        for (int line = first; line <= last; ++line) {
            s += "\x1b[" + std::to_string(line - first + 1) + ";1H";
            // The title on a blue bar; the other lines in colours of their own.
            s += line == 1 ? "\x1b[1;37;44m" + UnicodeToBig5Uao(LineText(line)) + std::string(44, ' ') + "\x1b[m"
                           : "\x1b[3" + std::to_string(line % 8) + "m" + UnicodeToBig5Uao(LineText(line)) + "\x1b[m";
        }
        // Rounds (Lines - 1) / (Shown - 1) up, since neighbouring pages share a line: (60 + 23 -
        // 3) / 22 = 3.
        const int pages = (Lines + Shown - 3) / (Shown - 1);
        // The last page is not aligned to steps of 22, so it is known by its last line: with first
        // at 38 the division alone would give page 2.
        const int page = last >= Lines ? pages : (first - 1) / (Shown - 1) + 1;
        s += "\x1b[24;1H\x1b[33;45m" +
             UnicodeToBig5Uao(QString::fromUtf8("  瀏覽 第 %1/%2 頁 (%3%)  目前顯示: 第 %4~%5 行")
                                  .arg(page)
                                  .arg(pages)
                                  .arg(last * 100 / Lines, 3)
                                  .arg(first, 2, 10, QChar(u'0'))
                                  .arg(last, 2, 10, QChar(u'0'))) +
             "\x1b[m\x1b[24;80H";
        peer->write(s.data(), static_cast<qint64>(s.size()));
    }

    QTcpServer server;
    QPointer<QTcpSocket> peer;
};

class ArticleWindowTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        RunConnect(QStringLiteral("127.0.0.1"), QString::number(reader.Port()));
        // Row 23 is the footer, which Draw() writes after the text rows, so once it has a length
        // the whole first page is on the screen.
        ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[23] > 0; }));
    }
    void TearDown() override {
        // topLevelWidgets() returns a list of its own, so deleting windows inside the loop leaves
        // the iteration intact.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ArticleWindow*>(w)) delete w;
        GuiTest::TearDown();
    }
    // Null until a reading window is visible, which lets WaitFor poll it and lets the tests check
    // that no window came up.
    static ArticleWindow* Reading() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<ArticleWindow*>(w); window && window->isVisible()) return window;
        return nullptr;
    }
    static QString ExpectedText() {
        QStringList lines;
        for (int line = 1; line <= ReaderHost::Lines; ++line) lines << ReaderHost::LineText(line);
        return lines.join(u'\n');
    }
    ReaderHost reader;
};

TEST_F(ArticleWindowTest, ReadsTheWholeArticleIntoAReadingWindowAndPutsTheReaderBack) {
    QTest::keyClick(form->edt1(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([] { return Reading() != nullptr; }));
    ArticleWindow* window = Reading();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("文章 測試的長文"));
    EXPECT_TRUE(window->pagesLine->text().contains(QString::fromUtf8("已讀 3 頁（共 3 頁），60 行")))
        << window->pagesLine->text().toStdString();
    // Two keys are enough to read three pages, since the first is on the screen already, and two
    // more lead back.
    EXPECT_EQ(reader.received, QByteArray("\x1b[6~\x1b[6~\x1b[5~\x1b[5~")) << "the reader's keys only";
    EXPECT_EQ(reader.first, 1) << "the reader is back on its first page";

    // Ctrl+A then Ctrl+C: the whole article as plain text.
    window->view->setFocus();
    QTest::keyClick(window->view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ExpectedText());

    window->searchBox->setText(QString::fromUtf8("第3"));
    EXPECT_EQ(window->searchCount->text(), QStringLiteral("1/10"));
    QTest::keyClick(window->searchBox, Qt::Key_Return);
    EXPECT_EQ(window->searchCount->text(), QStringLiteral("2/10"));
    QTest::keyClick(window->searchBox, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(window->searchCount->text(), QStringLiteral("1/10"));
    EXPECT_EQ(window->view->textCursor().selectedText(), QString::fromUtf8("第3"));

    QTemporaryDir folder;
    const QString text = folder.filePath("a.txt"), ansi = folder.filePath("a.ans"), html = folder.filePath("a.html");
    ASSERT_EQ(window->Save(text, ArticleFormat::Text), QString());
    ASSERT_EQ(window->Save(ansi, ArticleFormat::Ansi), QString());
    ASSERT_EQ(window->Save(html, ArticleFormat::Html), QString());
    QFile textFile(text), ansiFile(ansi);
    ASSERT_TRUE(textFile.open(QIODevice::ReadOnly) && ansiFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(textFile.readAll()), ExpectedText() + u'\n');
    const QByteArray ansiBytes = ansiFile.readAll();
    // The host sent 1;37;44 for the title. The file has no 37, because white is the default
    // foreground.
    EXPECT_TRUE(ansiBytes.startsWith("\x1b[1;44m " + QByteArray::fromStdString(UnicodeToBig5Uao(QString::fromUtf8("標題")))))
        << ansiBytes.left(40).toStdString();
    EXPECT_TRUE(ansiBytes.contains("\x1b[31m" + QByteArray::fromStdString(UnicodeToBig5Uao(ReaderHost::LineText(9)))));
    EXPECT_EQ(form->Status(), QString());
}

TEST_F(ArticleWindowTest, TheSavedHtmlShowsItsColoursInABrowser) {
    QTest::keyClick(form->edt1(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([] { return Reading() != nullptr; }));
    QTemporaryDir folder;
    const QString html = folder.filePath("article.html"), shot = folder.filePath("shot.png");
    ASSERT_EQ(Reading()->Save(html, ArticleFormat::Html), QString());

    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    ASSERT_FALSE(chromium.isEmpty()) << "chromium (scripts/deps) is not installed";
    // The profile lives in the temporary folder, so the run neither reads nor changes a user's own
    // profile and is removed with the folder.
    QStringList arguments{"--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                          "--disable-component-update", "--disable-sync", "--user-data-dir=" + folder.filePath("profile"),
                          "--window-size=800,600", "--screenshot=" + shot, QUrl::fromLocalFile(html).toString()};
    if (::geteuid() == 0) arguments.prepend("--no-sandbox");  // the sandbox refuses to start as root
    QProcess browser;
    browser.start(chromium, arguments);
    ASSERT_TRUE(browser.waitForFinished(120000)) << "chromium did not finish";
    // Tells a browser that ended without a picture from one that hung, and shows its error output.
    ASSERT_TRUE(QFile::exists(shot)) << browser.readAllStandardError().toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    // The title's row: white on blue across its first 60 columns, from the page's 8-pixel margin.
    EXPECT_EQ(picture.pixelColor(200, 14), QColor(0, 0, 128));
    // x = 4 lies inside the 8-pixel margin, left of the text, so this pixel shows the page's
    // background.
    EXPECT_EQ(picture.pixelColor(4, 300), QColor(0, 0, 0)) << "the page's own black";
}

TEST_F(ArticleWindowTest, AScreenWithoutAFooterGetsNoKey) {
    LoopbackHost plain;
    ASSERT_TRUE(ConnectTo(plain));
    plain.Send("\x1b[H\x1b[2Jjust a board menu");
    // The reader's page is still on the screen from SetUp; an empty row 23 shows that its footer
    // is gone before the key is pressed.
    ASSERT_TRUE(WaitForScreen([&] { return form->screen().rowLength[23] == 0; }));
    EXPECT_EQ(SentBy(plain, form->edt1(), [&] { QTest::keyClick(form->edt1(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier); }),
              QByteArray());
    EXPECT_TRUE(form->Status().contains(QString::fromUtf8("不是文章閱讀器"))) << form->Status().toStdString();
    EXPECT_EQ(Reading(), nullptr);
}

TEST_F(ArticleWindowTest, EscHalfwayStopsAndPutsTheReaderBack) {
    reader.delayMs = 200;  // Esc comes while the host is still drawing the next page
    QTest::keyClick(form->edt1(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    // The next key waits for the delayed page, so for those 200 ms received holds this single page
    // down.
    ASSERT_TRUE(WaitFor([&] { return reader.received == QByteArray("\x1b[6~"); }));
    QTest::keyClick(form->edt1(), Qt::Key_X);  // other keys wait: the reader is not the user's now
    QTest::keyClick(form->edt1(), Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !form->CurrentSession()->ReadingArticle(); }));
    EXPECT_EQ(reader.received, QByteArray("\x1b[6~\x1b[5~"));
    EXPECT_EQ(reader.first, 1);
    // Longer than delayMs, so a page still due has been drawn before the check that no window
    // opened.
    QTest::qWait(300);
    EXPECT_EQ(Reading(), nullptr) << "a stopped reading opens no window";
}

}  // namespace
