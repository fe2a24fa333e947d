// Pages: the real main window (offscreen) opens 20 pages to a host on
// loopback; each host connection sends enough full rows of coloured Big5 to
// fill the page's history to its bound, then a full screen of them. Prints
// the resident memory the window holds per page, and how many pages keep a
// picture (only the shown one should: a hidden page is not painted). The
// same at 200x100 in a second run of its own, so that neither size's memory
// is counted in the other's.
#include <QCoreApplication>
#include <QProcess>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTabWidget>
#include <cstdio>
#include <functional>
#include <string>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "app/app_session_page.h"
#include "connection/connection.h"
#include "render/fonts.h"

namespace {

constexpr int Pages = 20;
constexpr int DeadlineMs = 120'000;

int screenCols = ScreenCols, screenRows = ScreenRows;  // of every page, this run

// A full screen of Big5 characters, each run of four in its own colours,
// with the cursor left on the last row.
QByteArray FullColourScreen() {
    std::string screen = "\x1b[H\x1b[2J";
    unsigned k = 0;
    for (int row = 1; row <= screenRows; ++row) {
        screen += "\x1b[" + std::to_string(row) + ";1H";
        for (int col = 0; col < screenCols; col += 8) {
            screen += "\x1b[" + std::to_string(k % 2) + ";3" + std::to_string(k % 8) + ";4" +
                      std::to_string((k / 8) % 8) + "m";
            for (int i = 0; i < 4; ++i, ++k) {
                screen += static_cast<char>(0xA4 + k % 8);
                screen += static_cast<char>(0x40 + (k * 7) % 63);
            }
        }
    }
    screen += "\x1b[m";
    return QByteArray::fromStdString(screen);
}

// Full-width coloured rows, each ended by CR LF, enough to fill a history
// of the default bound once they have scrolled off the screen.
QByteArray HistoryFlood() {
    std::string rows = "\x1b[H\x1b[2J";
    for (int row = 0; row < DefaultScrollbackRows + screenRows; ++row) {
        for (int col = 0; col < screenCols; col += 8) {
            rows += "\x1b[" + std::to_string(row % 2) + ";3" + std::to_string(col / 8 % 8) + ";4" +
                    std::to_string(row % 8) + "m";
            for (int i = 0; i < 4; ++i) {
                rows += static_cast<char>(0xA4 + (row + i) % 8);
                rows += static_cast<char>(0x40 + (col * 7 + i) % 63);
            }
        }
        rows += "\x1b[m\r\n";
    }
    return QByteArray::fromStdString(rows);
}

// Resident memory now, from the kernel's account of this process.
long ResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

bool WaitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(DeadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A page has the whole screen once its last row is full, and its history once it holds the bound.
bool ShowsFullScreen(const SessionPage* page) {
    const ScreenBuffer& screen = page->session->screen;
    return screen.Rows() == screenRows && screen.rowLength[screenRows - 1] == screenCols &&
           page->session->History().Size() == DefaultScrollbackRows;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool largest = argc > 1 && std::string(argv[1]) == "--largest";
    if (largest) {
        screenCols = MaxScreenCols;
        screenRows = MaxScreenRows;
    }
    ZbbsApplication application(argc, argv);
    InstallFontSubstitutions();
    static int errors = 0;
    SetErrorBoxHook([](const QString& text) {
        ++errors;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    });

    const QByteArray screen = HistoryFlood() + FullColourScreen();
    QTcpServer host;
    if (!host.listen(QHostAddress::LocalHost, 0)) return 1;
    QObject::connect(&host, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = host.nextPendingConnection()) socket->write(screen);
    });
    const QString address = QStringLiteral("telnet://127.0.0.1:%1").arg(host.serverPort());

    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form1->show();
    QCoreApplication::processEvents();
    if (largest) {
        // A window that shows the largest screen whole at the smallest font
        // (once shown: the first window is fitted to the desktop).
        const QSize grid = ScreenGridSize(ScreenFontFamily, MinScreenFontSize, 0, screenCols, screenRows);
        Form1->resize(Form1->size() + grid - Form1->ts1()->size() + QSize(2, 2));
        Form1->Page(0)->session->SetScreenSize(screenCols, screenRows);
        QCoreApplication::processEvents();
    }
    Form1->ConnectToAddress(address);
    if (!WaitUntil([] { return ShowsFullScreen(Form1->Page(0)); })) {
        std::fprintf(stderr, "pages: the first page did not fill\n");
        return 1;
    }
    const long oneKb = ResidentKb();

    for (int i = 1; i < Pages; ++i) {
        SessionPage* page = Form1->AddPage();
        page->session->SetScreenSize(screenCols, screenRows);
        Form1->ConnectPageTo(page, address);
    }
    if (!WaitUntil([] {
            for (int i = 0; i < Form1->PageCount(); ++i)
                if (!ShowsFullScreen(Form1->Page(i))) return false;
            return true;
        })) {
        std::fprintf(stderr, "pages: not every page filled\n");
        return 1;
    }
    // Every page shown once, then the first again: the others let their pictures go.
    for (int i = 0; i < Pages; ++i) {
        Form1->pgc1->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    Form1->pgc1->setCurrentIndex(0);
    QCoreApplication::processEvents();
    const long allKb = ResidentKb();

    int pictures = 0;
    for (int i = 0; i < Form1->PageCount(); ++i)
        if (!Form1->Page(i)->session->screenBitmap.isNull()) ++pictures;
    const double perPageKb = static_cast<double>(allKb - oneKb) / (Pages - 1);
    const QImage& shown = Form1->Page(0)->session->screenBitmap;
    std::printf("pages %dx%d: %d pages, each a full screen of coloured Big5; resident %.1f MB with one page, "
                "%.1f MB with %d\n",
                screenCols, screenRows, Form1->PageCount(), oneKb / 1024.0, allKb / 1024.0, Pages);
    std::printf("pages %dx%d: %.0f KB (%.2f MiB) per page with a full history of %d rows, %zu KB of it the "
                "history's rows (target under 2 MiB); %d of %d pages hold a picture, the shown one's %dx%d px "
                "= %.1f MiB\n",
                screenCols, screenRows, perPageKb, perPageKb / 1024, DefaultScrollbackRows,
                Form1->Page(0)->session->History().Bytes() / 1024, pictures, Pages, shown.width(), shown.height(),
                static_cast<double>(shown.sizeInBytes()) / (1024 * 1024));
    std::fflush(stdout);
    delete Form1;
    bool ok = errors == 0 && perPageKb < 2048 && pictures == 1;
    // The largest screen in a process of its own.
    if (!largest) ok = QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--largest")}) == 0 && ok;
    return ok ? 0 : 1;
}
