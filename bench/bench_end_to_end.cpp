// End to end: a host on loopback floods coloured Big5 text and the real main
// window (offscreen) connects with its connect command, then receives,
// interprets and paints it; twice more from new hosts. Prints throughput
// beside the interpreter's alone on the same bytes, chunks, repaints and the
// rows they covered, peak memory and whether the window's timers kept running
// meanwhile. Then a second host
// echoes letters typed one at a time, and the time from its send to the end
// of the window's paint and update is taken for each. All of it at 80x24 in
// the default window, then at 200x100 in a window that shows it whole, and
// the two sizes' costs side by side.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "app/app_input_box.h"
#include "app/app_session_page.h"
#include "render/fonts.h"
#include "connection/connection.h"
#include "terminal/interpreter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FloodBytes = 50'000'000;
constexpr int DeadlineMs = 300'000;
constexpr int Echoes = 400;
constexpr int QuietMs = 25;  // between two echoes: longer than a display frame
constexpr int Floods = 3;

// One block of board-like text: rows of Big5 characters in changing
// colours, ended by CR LF, so that the screen scrolls on every row.
std::string ColouredBig5Block() {
    std::string block;
    std::uint32_t k = 0;
    while (block.size() < 64 * 1024) {
        int columns = 0;
        while (columns < 76) {
            block += "\x1b[" + std::to_string(k % 2) + ";3" + std::to_string(k % 8) + ";4" +
                     std::to_string((k / 8) % 8) + "m";
            for (int i = 0; i < 6 && columns < 76; ++i, columns += 2, ++k) {
                block += static_cast<char>(0xA4 + k % 8);
                block += static_cast<char>(0x40 + (k * 7) % 63);
            }
        }
        block += "\x1b[m\r\n";
    }
    return block;
}

// CPU seconds the calling thread has used so far.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakResidentKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A socket listening on 127.0.0.1 at an ephemeral port, which goes to
// `port`; -1 (and `what` with the error on stderr) when there is none.
int Listen(std::uint16_t& port, const char* what) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror(what);
        if (listener >= 0) ::close(listener);
        return -1;
    }
    port = ntohs(address.sin_port);
    return listener;
}

// A plain socket host on 127.0.0.1 at an ephemeral port, on its own thread:
// takes one client, sends FloodBytes, closes its side, and waits for the
// client to close before closing the socket (no reset that could drop data).
class FloodHost {
public:
    FloodHost() {
        listener = Listen(port, "flood host");
        if (listener < 0) return;
        thread = std::thread([this] { Serve(); });
    }
    ~FloodHost() {
        if (thread.joinable()) thread.join();
        if (listener >= 0) ::close(listener);
    }

    std::uint16_t port = 0;
    std::atomic<std::int64_t> firstSendNs{0};  // steady clock, when the first byte went out
    std::atomic<std::size_t> sent{0};
    std::atomic<double> cpuSeconds{0};  // the host thread's own CPU time

private:
    void Serve() {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) return;
        const timeval wait{DeadlineMs / 1000, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        const std::string block = ColouredBig5Block();
        firstSendNs = Clock::now().time_since_epoch().count();
        std::size_t total = 0;
        while (total < FloodBytes) {
            const std::size_t want = std::min(block.size(), FloodBytes - total);
            const ssize_t n = ::send(client, block.data(), want, MSG_NOSIGNAL);
            if (n <= 0) break;
            total += static_cast<std::size_t>(n);
            sent = total;
            if (static_cast<std::size_t>(n) < want) {  // keep the pattern aligned: send the rest of this block
                std::size_t at = static_cast<std::size_t>(n);
                while (at < want) {
                    const ssize_t m = ::send(client, block.data() + at, want - at, MSG_NOSIGNAL);
                    if (m <= 0) break;
                    at += static_cast<std::size_t>(m);
                    total += static_cast<std::size_t>(m);
                    sent = total;
                }
                if (at < want) break;
            }
        }
        cpuSeconds = ThreadCpuSeconds();
        ::shutdown(client, SHUT_WR);
        char sink[4096];
        while (::recv(client, sink, sizeof sink, 0) > 0) {
        }
        ::close(client);
    }

    int listener = -1;
    std::thread thread;
};

// A host on loopback that sends back every byte it receives, noting when
// it sent the last echo.
class EchoHost {
public:
    EchoHost() {
        listener = Listen(port, "echo host");
        if (listener < 0) return;
        thread = std::thread([this] {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) return;
            const timeval wait{DeadlineMs / 1000, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char bytes[4096];
            for (;;) {
                const ssize_t n = ::recv(client, bytes, sizeof bytes, 0);
                if (n <= 0) break;
                lastSendNs = Clock::now().time_since_epoch().count();
                if (::send(client, bytes, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
            }
            ::close(client);
        });
    }
    ~EchoHost() {
        if (thread.joinable()) thread.join();
        if (listener >= 0) ::close(listener);
    }

    std::uint16_t port = 0;
    std::atomic<std::int64_t> lastSendNs{0};

private:
    int listener = -1;
    std::thread thread;
};

// Counts the paint events the screen widget receives and the screen rows
// each covered.
class PaintCounter : public QObject {
public:
    PaintCounter(int rowPitch, int screenRows) : rowPitch(rowPitch), screenRows(screenRows) {}
    int paints = 0;
    long rows = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            const int first = std::clamp(rect.top() / rowPitch, 0, screenRows);
            const int end = std::clamp(rect.bottom() / rowPitch + 1, 0, screenRows);
            rows += std::max(0, end - first);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int rowPitch;
    int screenRows;
};

// Notes when the window has finished painting and flushing an update (its
// UpdateRequest handled whole) in which the screen widget was painted.
// The window's read event (its socket notifier firing) is when the echo's
// bytes arrive; the first after a letter was typed is kept.
class UpdateWatch : public QObject {
public:
    bool typed = false;          // a letter went out; its echo's read is still to come
    Clock::time_point arrived{};
    bool armed = false;         // set when the echo arrived
    bool screenPainted = false;  // the screen widget was painted since
    Clock::time_point done{};
    bool finished = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::SockAct && typed) {
            arrived = Clock::now();
            typed = false;
        }
        if (event->type() == QEvent::Paint && armed) screenPainted = true;
        if (event->type() == QEvent::UpdateRequest && armed && watched == Form1) {
            static_cast<QObject*>(Form1)->event(event);
            if (screenPainted) {
                done = Clock::now();
                finished = true;
                armed = false;
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The flood's bytes through ParseTerminalData alone, in chunks of the size
// the window reads at most: the best of three runs, in MB per second of
// the wall clock and of the thread's CPU time.
struct Throughput {
    double wall = 0;
    double cpu = 0;
};
Throughput InterpreterMegabytesPerSecond(int cols, int rows) {
    const std::string block = ColouredBig5Block();
    constexpr std::size_t Chunk = 256 * 1024;
    std::string stream;
    while (stream.size() < 4 * Chunk) stream += block;
    Throughput best;
    for (int run = 0; run < 3; ++run) {
        auto screen = std::make_unique<ScreenBuffer>();
        Resize(*screen, cols, rows);
        ParserState state;
        const Clock::time_point start = Clock::now();
        const double cpuStart = ThreadCpuSeconds();
        std::size_t done = 0;
        while (done < FloodBytes) {
            const std::size_t at = done % (stream.size() - Chunk);
            const std::size_t n = std::min(Chunk, FloodBytes - done);
            ParseTerminalData(*screen, state, std::string_view(stream).substr(at, n));
            done += n;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const double cpu = ThreadCpuSeconds() - cpuStart;
        best.wall = std::max(best.wall, static_cast<double>(done) / 1e6 / seconds);
        if (cpu > 0) best.cpu = std::max(best.cpu, static_cast<double>(done) / 1e6 / cpu);
    }
    return best;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// What one flood showed: throughput, chunks as the window took them, the
// repaints and rows they covered, timers, CPU time and peak memory.
struct Flood {
    double mb = 0, seconds = 0, mbps = 0, cpuMbps = 0, guiCpu = 0, hostCpu = 0, largestChunkKb = 0;
    int chunks = 0, paints = 0, timerTicks = 0, beats = 0;
    long rows = 0, residentKb = 0;
    double longestGapMs = 0;
    bool complete = false;
};

int errorBoxes = 0;
bool echoesOnly = false;  // --echoes: no floods, the echoes alone (to profile them)

// One flood from a new host. The first connects with the connect command,
// its dialog answered as a user would; the others by address.
std::optional<Flood> RunFlood(bool throughDialog) {
    FloodHost host;
    if (host.port == 0) return std::nullopt;
    Flood flood;
    std::size_t received = 0;
    std::size_t largestChunk = 0;
    Clock::time_point lastChunk{};
    bool flooding = false;
    PaintCounter paintCounter(Form1->ScreenCells().rowPitch, Form1->CurrentSession()->screen.Rows());
    Form1->PaintBox1()->installEventFilter(&paintCounter);
    QEventLoop loop;
    QObject::connect(Form1->idt1(), &Connection::DataAvailable, &loop, [&](const QByteArray& data) {
        flooding = true;
        received += static_cast<std::size_t>(data.size());
        largestChunk = std::max(largestChunk, static_cast<std::size_t>(data.size()));
        ++flood.chunks;
        lastChunk = Clock::now();
        if (received >= FloodBytes) loop.quit();
    });
    QObject::connect(Form1->Timer1(), &QTimer::timeout, &loop, [&] {
        if (flooding) ++flood.timerTicks;
    });
    QTimer heartbeat;
    heartbeat.setInterval(10);
    Clock::time_point lastBeat = Clock::now();
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        if (flooding) {
            ++flood.beats;
            flood.longestGapMs =
                std::max(flood.longestGapMs, std::chrono::duration<double, std::milli>(now - lastBeat).count());
        }
        lastBeat = now;
    });
    heartbeat.start();
    QTimer::singleShot(DeadlineMs, &loop, &QEventLoop::quit);

    if (throughDialog) {
        QTimer::singleShot(0, Form3, [&host] {
            Form3->Edit1->setText(QStringLiteral("127.0.0.1"));
            Form3->Edit2->setText(QString::number(host.port));
            Form3->Button1->click();
        });
        Form1->btn1->click();
    } else {
        Form1->ConnectToAddress(QStringLiteral("telnet://127.0.0.1:%1").arg(host.port));
    }
    while (Form1->idt1()->Connecting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const int paintsBefore = paintCounter.paints;
    const long rowsBefore = paintCounter.rows;
    if (!Form1->idt1()->Connected()) {
        std::fprintf(stderr, "end to end: the window did not connect\n");
        return std::nullopt;
    }
    const double guiCpuBefore = ThreadCpuSeconds();
    if (received < FloodBytes) loop.exec();
    flood.guiCpu = ThreadCpuSeconds() - guiCpuBefore;
    heartbeat.stop();
    Form1->PaintBox1()->removeEventFilter(&paintCounter);
    flood.paints = paintCounter.paints - paintsBefore;
    flood.rows = paintCounter.rows - rowsBefore;
    flood.residentKb = PeakResidentKb();

    const Clock::time_point firstSend{Clock::duration(host.firstSendNs.load())};
    flood.seconds = std::chrono::duration<double>(lastChunk - firstSend).count();
    flood.mb = static_cast<double>(received) / 1e6;
    flood.mbps = flood.seconds > 0 ? flood.mb / flood.seconds : 0.0;
    flood.cpuMbps = flood.guiCpu > 0 ? flood.mb / flood.guiCpu : 0.0;
    flood.largestChunkKb = static_cast<double>(largestChunk) / 1024;
    flood.complete = received >= FloodBytes && errorBoxes == 0;
    if (!flood.complete) std::fprintf(stderr, "end to end: only %zu of %zu bytes arrived\n", received, FloodBytes);
    Form1->btn2->click();
    flood.hostCpu = host.cpuSeconds.load();  // the host is done once the window has closed
    return flood;
}

// What one size showed: its floods' throughput and cost, and the echoes.
struct SizeFigures {
    int cols = 0, rows = 0;
    double bestMbps = 0, cpuUsPerKb = 0, rowsPerRepaint = 0, repaintsPerSecond = 0, echoMedianMs = 0;
};

// The floods and the echoes with the page's screen at `cols` x `rows`.
std::optional<SizeFigures> MeasureAt(int cols, int rows) {
    Form1->CurrentSession()->SetScreenSize(cols, rows);
    QCoreApplication::processEvents();
    char label[64];
    std::snprintf(label, sizeof label, "end to end %dx%d:", cols, rows);
    const QSize picture = Form1->CurrentSession()->PictureSize();
    std::printf("%s the screen drawn %dx%d px, cells %dx%d px\n", label, picture.width(), picture.height(),
                Form1->ScreenCells().cellWidth, Form1->ScreenCells().rowPitch);
    const long residentBeforeKb = PeakResidentKb();
    const Throughput interpreter = echoesOnly ? Throughput{1, 1} : InterpreterMegabytesPerSecond(cols, rows);

    // Three floods, each from a new host: the first with the glyphs and cell
    // pictures made as they come, as on a board never seen before; the best
    // of the three beside the interpreter's best of three.
    std::vector<Flood> floods;
    for (int run = 0; run < (echoesOnly ? 0 : Floods); ++run) {
        const std::optional<Flood> flood = RunFlood(run == 0);
        if (!flood) return std::nullopt;
        floods.push_back(*flood);
        std::printf("%s flood %d: %.1f MB/s, %.0f%% of the interpreter alone; %d repaints, %.1f per second\n", label,
                    run + 1, flood->mbps, 100 * flood->mbps / interpreter.wall, flood->paints,
                    flood->seconds > 0 ? flood->paints / flood->seconds : 0.0);
        std::fflush(stdout);
        if (!flood->complete) return std::nullopt;
    }
    if (echoesOnly) floods.push_back({});
    const Flood& first = floods.front();
    const Flood& best = *std::max_element(floods.begin(), floods.end(),
                                          [](const Flood& a, const Flood& b) { return a.mbps < b.mbps; });
    const Flood& cheapest = *std::min_element(floods.begin(), floods.end(), [](const Flood& a, const Flood& b) {
        return a.guiCpu / a.mb < b.guiCpu / b.mb;
    });
    std::printf("%s %.1f MB received in %.3f s = %.1f MB/s, %d chunks (mean %.0f KB, largest %.0f KB), the first flood\n",
                label, first.mb, first.seconds, first.mbps, first.chunks,
                first.chunks > 0 ? first.mb * 1e6 / first.chunks / 1024 : 0.0, first.largestChunkKb);
    std::printf("%s the interpreter alone on the same bytes %.1f MB/s (best of three); the window reaches "
                "%.0f%% of it in the first flood, %.0f%% in the best of three (%.1f MB/s)\n",
                label, interpreter.wall, 100 * first.mbps / interpreter.wall, 100 * best.mbps / interpreter.wall,
                best.mbps);
    std::printf("%s per second of its thread's CPU time, the window takes %.1f MB, the interpreter alone "
                "%.1f MB: %.0f%% (first flood)\n",
                label, first.cpuMbps, interpreter.cpu, interpreter.cpu > 0 ? 100 * first.cpuMbps / interpreter.cpu : 0.0);
    std::printf("%s %d repaints of the screen in %.3f s = %.1f per second, %.1f rows each (first flood)\n", label,
                first.paints, first.seconds, first.seconds > 0 ? first.paints / first.seconds : 0.0,
                first.paints > 0 ? static_cast<double>(first.rows) / first.paints : 0.0);
    std::printf("%s peak resident memory %.1f MB after the first flood, %.1f MB after all three (%.1f MB "
                "before)\n",
                label, static_cast<double>(first.residentKb) / 1024, static_cast<double>(PeakResidentKb()) / 1024,
                static_cast<double>(residentBeforeKb) / 1024);
    std::printf("%s during the first flood Timer1 ticked %d times (every 500 ms: %d expected), a 10 ms timer "
                "%d times (%d expected); longest event-loop stall %.0f ms\n",
                label, first.timerTicks, static_cast<int>(first.seconds / 0.5), first.beats,
                static_cast<int>(first.seconds / 0.01), first.longestGapMs);
    std::printf("%s CPU time of the window's thread %.3f s (%.0f%% of the first flood), of the host's thread %.3f s\n",
                label, first.guiCpu, first.seconds > 0 ? 100 * first.guiCpu / first.seconds : 0.0, first.hostCpu);
    std::fflush(stdout);

    SizeFigures figures{cols, rows};
    figures.bestMbps = best.mbps;
    figures.cpuUsPerKb = cheapest.guiCpu * 1e6 / (cheapest.mb * 1e3);
    figures.rowsPerRepaint = cheapest.paints > 0 ? static_cast<double>(cheapest.rows) / cheapest.paints : 0.0;
    figures.repaintsPerSecond = cheapest.seconds > 0 ? cheapest.paints / cheapest.seconds : 0.0;

    // Echoes: one letter typed after a quiet spell, sent back by the host.
    EchoHost echoHost;
    if (echoHost.port == 0) return std::nullopt;
    Form1->ConnectToAddress(QStringLiteral("telnet://127.0.0.1:%1").arg(echoHost.port));
    while (Form1->idt1()->Connecting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    UpdateWatch watch;
    Form1->installEventFilter(&watch);
    Form1->PaintBox1()->installEventFilter(&watch);
    QCoreApplication::instance()->installEventFilter(&watch);
    QObject::connect(Form1->idt1(), &Connection::DataAvailable, &watch, [&watch] {
        watch.armed = true;
        watch.screenPainted = false;
        watch.finished = false;
    });
    std::vector<double> echoMs, windowMs;
    for (int i = 0; i < Echoes && Form1->idt1()->Connected(); ++i) {
        QEventLoop quiet;
        QTimer::singleShot(QuietMs, &quiet, &QEventLoop::quit);
        quiet.exec();
        watch.finished = false;
        watch.typed = true;
        Form1->edt1()->insert(QString(QChar(u'a' + i % 26)));
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
        while (!watch.finished && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!watch.finished) break;
        const Clock::time_point sent{Clock::duration(echoHost.lastSendNs.load())};
        echoMs.push_back(std::chrono::duration<double, std::milli>(watch.done - sent).count());
        windowMs.push_back(std::chrono::duration<double, std::milli>(watch.done - watch.arrived).count());
    }
    std::printf("%s echo of a typed letter, from the host's send to the end of the window's paint and "
                "update: median %.3f ms, 99th percentile %.3f ms over %zu echoes\n",
                label, Percentile(echoMs, 0.5), Percentile(echoMs, 0.99), echoMs.size());
    std::printf("%s echo of a typed letter, from the window's read event to the end of its paint and "
                "update: median %.3f ms, 99th percentile %.3f ms\n",
                label, Percentile(windowMs, 0.5), Percentile(windowMs, 0.99));
    std::fflush(stdout);
    QCoreApplication::instance()->removeEventFilter(&watch);
    Form1->removeEventFilter(&watch);
    Form1->PaintBox1()->removeEventFilter(&watch);
    Form1->btn2->click();
    if (echoMs.size() != Echoes) return std::nullopt;
    figures.echoMedianMs = Percentile(echoMs, 0.5);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    echoesOnly = argc > 1 && std::string_view(argv[1]) == "--echoes";
    ZbbsApplication application(argc, argv);
    InstallFontSubstitutions();
    SetErrorBoxHook([](const QString& text) {
        ++errorBoxes;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    });

    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form1->show();
    QCoreApplication::processEvents();
    std::vector<SizeFigures> sizes;
    // The default screen in the default window.
    if (const std::optional<SizeFigures> figures = MeasureAt(ScreenCols, ScreenRows))
        sizes.push_back(*figures);
    else
        return 1;
    // The largest screen in a window that shows it whole at the smallest font.
    const QSize grid = ScreenGridSize(ScreenFontFamily, MinScreenFontSize, 0, MaxScreenCols, MaxScreenRows);
    Form1->resize(Form1->size() + grid - Form1->ts1()->size() + QSize(2, 2));
    QCoreApplication::processEvents();
    if (const std::optional<SizeFigures> figures = MeasureAt(MaxScreenCols, MaxScreenRows))
        sizes.push_back(*figures);
    else
        return 1;
    if (echoesOnly) {
        delete Form1;
        return 0;
    }
    for (const SizeFigures& size : sizes)
        std::printf("end to end: %3dx%-3d: flood %.1f MB/s (best of three), %.1f us of the window's CPU time per KB, "
                    "%.1f repaints per second of %.1f rows each; echo median %.3f ms\n",
                    size.cols, size.rows, size.bestMbps, size.cpuUsPerKb, size.repaintsPerSecond, size.rowsPerRepaint,
                    size.echoMedianMs);
    std::printf("end to end: a byte costs the window %.2f times as much at %dx%d as at %dx%d\n",
                sizes[1].cpuUsPerKb / sizes[0].cpuUsPerKb, sizes[1].cols, sizes[1].rows, sizes[0].cols, sizes[0].rows);
    delete Form1;
    return 0;
}
