// End to end: a host on loopback floods coloured Big5 text and the real main
// window (offscreen) connects with its connect command, then receives,
// interprets and renders every chunk. Prints throughput, chunks, peak memory
// and whether the window's timers and repaints kept running meanwhile.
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
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "app_error_box.h"
#include "render/fonts.h"
#include "connection/connection.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t FloodBytes = 50'000'000;
constexpr int DeadlineMs = 300'000;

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

// A plain socket host on 127.0.0.1 at an ephemeral port, on its own thread:
// takes one client, sends FloodBytes, closes its side, and waits for the
// client to close before closing the socket (no reset that could drop data).
class FloodHost {
public:
    FloodHost() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::perror("flood host");
            return;
        }
        port = ntohs(address.sin_port);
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

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ZbbsApplication application(argc, argv);
    InstallFontSubstitutions();
    static int errors = 0;
    SetErrorBoxHook([](const QString& text) {
        ++errors;
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
    });

    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form3 = new TForm3(Form1);
    Form1->show();
    QCoreApplication::processEvents();
    const long residentBeforeKb = PeakResidentKb();

    FloodHost host;
    if (host.port == 0) return 1;

    // What happened during the flood: chunks after the window took them,
    // cursor-timer ticks, repaints, and the longest wait of a 10 ms timer.
    std::size_t received = 0;
    int chunks = 0;
    std::size_t largestChunk = 0;
    Clock::time_point lastChunk{};
    bool flooding = false;
    int timerTicks = 0;
    PaintCounter paintCounter;
    Form1->PaintBox1->installEventFilter(&paintCounter);
    QEventLoop loop;
    QObject::connect(Form1->idt1, &Connection::DataAvailable, &loop, [&](const QByteArray& data) {
        flooding = true;
        received += static_cast<std::size_t>(data.size());
        largestChunk = std::max(largestChunk, static_cast<std::size_t>(data.size()));
        ++chunks;
        lastChunk = Clock::now();
        if (received >= FloodBytes) loop.quit();
    });
    QObject::connect(Form1->Timer1, &QTimer::timeout, &loop, [&] {
        if (flooding) ++timerTicks;
    });
    QTimer heartbeat;
    heartbeat.setInterval(10);
    Clock::time_point lastBeat = Clock::now();
    double longestGapMs = 0;
    int beats = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        if (flooding) {
            ++beats;
            longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastBeat).count());
        }
        lastBeat = now;
    });
    heartbeat.start();
    QTimer::singleShot(DeadlineMs, &loop, &QEventLoop::quit);

    // The connect command, its dialog answered as a user would.
    QTimer::singleShot(0, Form3, [&host] {
        Form3->Edit1->setText(QStringLiteral("127.0.0.1"));
        Form3->Edit2->setText(QString::number(host.port));
        Form3->Button1->click();
    });
    Form1->btn1->click();
    while (Form1->idt1->Connecting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const int paintsBefore = paintCounter.paints;
    if (!Form1->idt1->Connected()) {
        std::fprintf(stderr, "end to end: the window did not connect\n");
        return 1;
    }
    const double guiCpuBefore = ThreadCpuSeconds();
    if (received < FloodBytes) loop.exec();
    const double guiCpu = ThreadCpuSeconds() - guiCpuBefore;
    heartbeat.stop();

    const Clock::time_point first{Clock::duration(host.firstSendNs.load())};
    const double seconds = std::chrono::duration<double>(lastChunk - first).count();
    const double mb = static_cast<double>(received) / 1e6;
    std::printf("end to end: %.1f MB received in %.3f s = %.1f MB/s, %d chunks (mean %.0f KB, largest %.0f KB)\n",
                mb, seconds, seconds > 0 ? mb / seconds : 0.0, chunks,
                chunks > 0 ? static_cast<double>(received) / chunks / 1024 : 0.0,
                static_cast<double>(largestChunk) / 1024);
    std::printf("end to end: peak resident memory %.1f MB (%.1f MB before connecting)\n",
                static_cast<double>(PeakResidentKb()) / 1024, static_cast<double>(residentBeforeKb) / 1024);
    std::printf("end to end: during the flood Timer1 ticked %d times (every 500 ms: %d expected), a 10 ms timer "
                "%d times (%d expected), %d repaints; longest event-loop stall %.0f ms\n",
                timerTicks, static_cast<int>(seconds / 0.5), beats, static_cast<int>(seconds / 0.01),
                paintCounter.paints - paintsBefore, longestGapMs);
    std::printf("end to end: CPU time of the window's thread %.3f s (%.0f%% of the flood), of the host's thread %.3f s\n",
                guiCpu, seconds > 0 ? 100 * guiCpu / seconds : 0.0, host.cpuSeconds.load());
    std::fflush(stdout);

    const bool complete = received >= FloodBytes && errors == 0;
    if (!complete) std::fprintf(stderr, "end to end: only %zu of %zu bytes arrived\n", received, FloodBytes);
    Form1->btn2->click();
    delete Form1;
    return complete ? 0 : 1;
}
