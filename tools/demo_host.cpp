// demo-host: a small offline stand-in for a Big5 board, to try the client
// with. Listens on 127.0.0.1 only, negotiates as a board does, shows its own
// welcome screen and echoes what it receives. With --stdio it speaks on its
// standard input and output instead (behind sshd), without telnet commands,
// and reports the TERM and terminal size it was given, and the size again
// when it changed. With --encoding utf-8 or gb18030 it speaks as a board in
// that encoding. Knows nothing of the client.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr std::uint16_t DefaultPort = 2323;

// Telnet bytes (RFC 854).
constexpr char IAC = '\xFF';
constexpr char DONT = '\xFE';
constexpr char WILL = '\xFB';
constexpr char SB = '\xFA';
constexpr char SE = '\xF0';

// What a board sends first: it echoes, it suppresses go-ahead, and it wants
// the terminal type, asked for at once.
constexpr std::string_view Negotiation =
    "\xFF\xFB\x01"          // IAC WILL ECHO
    "\xFF\xFB\x03"          // IAC WILL SUPPRESS-GO-AHEAD
    "\xFF\xFD\x18"          // IAC DO TERMINAL-TYPE
    "\xFF\xFA\x18\x01\xFF\xF0";  // IAC SB TERMINAL-TYPE SEND IAC SE

// The Big5 texts of the welcome screen; each comment says what it reads.
constexpr std::string_view Title = "\xC5\x77\xAA\xEF\xA5\xFA\xC1\x7B zbbs \xA5\xDC\xBD\x64\xAF\xB8";  // 歡迎光臨 zbbs 示範站
constexpr std::string_view Offline =
    "\xB3\x6F\xAC\x4F\xA4\x40\xAD\xD3\xC2\xF7\xBD\x75\xAA\xBA\xA5\xDC\xBD\x64\xA5\x44\xBE\xF7";  // 這是一個離線的示範主機
constexpr std::string_view TypeSomething =
    "\xBD\xD0\xBF\xE9\xA4\x4A\xA4\xE5\xA6\x72\xA1\x41\xA5\x44\xBE\xF7\xB7\x7C\xA6\x5E\xC5\xE3";  // 請輸入文字，主機會回顯
constexpr std::string_view LocalOnly =
    "\xA5\xBB\xAF\xB8\xA5\x75\xA6\x62\xA5\xBB\xBE\xF7 127.0.0.1 \xA4\x57\xC5\xA5\xAD\xD4\xB3\x73\xBD\x75";  // 本站只在本機 127.0.0.1 上聽候連線
constexpr std::string_view HowToLeave =
    "\xAB\xF6\xA4\x75\xA8\xE3\xA6\x43\xAA\xBA\xA1\x75\xC2\x5F\xBD\x75\xA1\x76\xB5\xB2\xA7\xF4\xB3\x73\xBD\x75";  // 按工具列的「斷線」結束連線
constexpr std::string_view ColoursLabel = "\xA6\xE2\xB1\x6D\xA5\xDC\xBD\x64\xA1\x47";  // 色彩示範：
constexpr std::string_view BrightLabel = "\xAB\x47\xA6\xE2\xA1\x47";                // 亮色：
constexpr std::string_view TwoColourLabel = "\xC2\xF9\xA6\xE2\xA6\x72\xA1\x47";     // 雙色字：
constexpr std::string_view BrightWords = "\xAC\xF5\xBA\xF1\xB6\xC0\xC2\xC5\xB5\xB5\xAB\x43";  // 紅綠黃藍紫青
constexpr std::string_view TwoColourWords = "\xC2\xF9\xA6\xE2\xA6\x72";             // 雙色字
constexpr std::string_view BoxTopLeft = "\xA2\x7A";      // ┌
constexpr std::string_view BoxTopRight = "\xA2\x7B";     // ┐
constexpr std::string_view BoxBottomLeft = "\xA2\x7C";   // └
constexpr std::string_view BoxBottomRight = "\xA2\x7D";  // ┘
constexpr std::string_view BoxHorizontal = "\xA2\x77";   // ─
constexpr std::string_view BoxVertical = "\xA2\x78";     // │
constexpr std::string_view Prompt = "\xA1\xD6";          // ＞
// Links among Chinese text; the full-width brackets' second bytes are "]" and "^".
constexpr std::string_view WebLinks =
    "\xBA\xF4\xAF\xB8\xA1\x47http://zbbs.example.org/\xAC\xDD\xAA\x4F\xA1\x5Dwww.example.org/news\xA1\x5E";  // 網站：http://zbbs.example.org/看板（www.example.org/news）
constexpr std::string_view BoardLinks =
    "\xAF\xB8\xA5\x78\xA1\x47telnet://127.0.0.1:2323\xA1\x41\xA4\xE5\xB3\xB9\xA1\x47https://example.org/a?b=1.";  // 站台：telnet://127.0.0.1:2323，文章：https://example.org/a?b=1.

// The Big5-UAO symbols a board draws that code page 950 lacks.
constexpr std::string_view UaoLabel = "UAO\xA1\x47";  // UAO：
constexpr std::string_view UaoSymbols =
    "\x9D\xDE\x9D\xDD \xC6\xF9\xC7\x7A\xC7\x52\xC7\x48\xC7\x56 \x8A\xE9\xCA\x5E \xC6\xA1\xC6\xA2 \xA1\xB3\xA1\xB0";  // ♥♡ こんにちは 简体 ①② ○※

// The board's encoding: the texts above are Big5-UAO, said again in it.
Encoding BoardEncoding;

std::string Say(std::string_view big5) {
    return BoardEncoding.Encode(Encoding().Decode(big5)).bytes;
}

std::string At(int row, int col) { return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H"; }
std::string Sgr(std::string_view codes) { return "\x1b[" + std::string(codes) + "m"; }

std::string Repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Where typing starts: after the prompt's two columns and a blank.
constexpr int PromptRow = 21;
constexpr int PromptColumn = 8;

std::string WelcomeScreen() {
    constexpr int BoxLeft = 5;
    constexpr int BoxTop = 7;
    constexpr int BoxInner = 36;  // columns between the two borders
    const std::string border = Sgr("0;1;36;40");
    const std::string inside = Sgr("0;37;44");

    std::string s = "\x1b[H\x1b[2J";

    // Title bar across the whole top row.
    s += At(1, 1) + Sgr("1;37;44") + std::string(80, ' ');
    s += At(1, 31) + Say(Title) + Sgr("0");

    s += At(3, BoxLeft) + Sgr("1;33") + Say(Offline) + Sgr("0");
    s += At(4, BoxLeft) + Sgr("32") + Say(TypeSomething) + Sgr("0");

    // A box on a blue ground: borders first, then the lines inside it.
    s += At(BoxTop, BoxLeft) + border + Say(BoxTopLeft) + Repeat(Say(BoxHorizontal), BoxInner / 2) +
         Say(BoxTopRight);
    for (int row = BoxTop + 1; row <= BoxTop + 5; ++row) {
        s += At(row, BoxLeft) + border + Say(BoxVertical) + inside + std::string(BoxInner, ' ') + border +
             Say(BoxVertical);
    }
    s += At(BoxTop + 6, BoxLeft) + border + Say(BoxBottomLeft) + Repeat(Say(BoxHorizontal), BoxInner / 2) +
         Say(BoxBottomRight);

    s += At(BoxTop + 2, BoxLeft + 4) + inside + Say(ColoursLabel);
    for (int colour = 0; colour < 8; ++colour) {
        s += Sgr("4" + std::to_string(colour)) + "  ";
    }

    s += At(BoxTop + 3, BoxLeft + 4) + inside + Say(BrightLabel);
    for (std::size_t i = 0; i < BrightWords.size(); i += 2) {
        s += Sgr("1;3" + std::to_string(1 + i / 2)) + Say(BrightWords.substr(i, 2)) + " ";
    }

    // Each character's two bytes in different colours: the left and right
    // halves of one glyph are painted apart.
    s += At(BoxTop + 4, BoxLeft + 4) + inside + Say(TwoColourLabel);
    static constexpr std::string_view Halves[][2] = {{"1;33", "1;31"}, {"1;32", "1;36"}, {"1;35", "1;37"}};
    for (std::size_t i = 0; i < TwoColourWords.size(); i += 2) {
        const std::string word = Say(TwoColourWords.substr(i, 2));
        if (BoardEncoding.KeepsBytes() && word.size() == 2)
            s += Sgr(Halves[i / 2][0]) + word[0] + Sgr(Halves[i / 2][1]) + word[1] + " ";
        else  // one character, not bytes in cells: drawn in the first colour
            s += Sgr(Halves[i / 2][0]) + word + " ";
    }
    s += At(BoxTop + 5, BoxLeft + 2) + inside + Say(UaoLabel) + Sgr("1;35") + Say(UaoSymbols);

    s += At(15, BoxLeft) + Sgr("0;37") + Say(LocalOnly);
    s += At(16, BoxLeft) + Sgr("0;37") + Say(HowToLeave);
    s += At(18, BoxLeft) + Sgr("0;36") + Say(WebLinks);
    s += At(19, BoxLeft) + Sgr("0;33") + Say(BoardLinks);
    s += At(PromptRow, PromptColumn - 3) + Sgr("1;32") + Say(Prompt) + " " + Sgr("0");
    return s;
}

// Takes the client's telnet answers out of what it sends (when the stream
// carries telnet) and echoes the rest; Enter moves to a new line.
class Echo {
public:
    explicit Echo(bool telnet) : telnet(telnet) {}

    std::string Take(std::string_view received) {
        std::string echo;
        for (const char c : received) {
            switch (state) {
            case State::Data:
                if (telnet && c == IAC) {
                    state = State::Iac;
                } else if ((c == '\n' || c == '\0') && afterCr) {
                    // the second byte of a telnet end of line: already echoed
                } else if (c == '\r') {
                    echo += "\r\n";
                } else if (c == '\x08' || c == '\x7F') {
                    echo += "\x08 \x08";
                } else {
                    echo += c;
                }
                afterCr = c == '\r';
                break;
            case State::Iac:
                if (c == IAC) {
                    echo += "\xFF\xFF";  // a data byte 0xFF, sent back as it came
                    state = State::Data;
                } else if (c == SB) {
                    state = State::Sb;
                } else if (c >= WILL && c <= DONT) {
                    state = State::Option;
                } else {
                    state = State::Data;
                }
                afterCr = false;
                break;
            case State::Option:
                state = State::Data;
                break;
            case State::Sb:
                state = c == IAC ? State::SbIac : State::Sb;
                break;
            case State::SbIac:
                state = c == SE ? State::Data : State::Sb;
                break;
            }
        }
        return echo;
    }

private:
    enum class State { Data, Iac, Option, Sb, SbIac };
    const bool telnet;
    State state = State::Data;
    bool afterCr = false;
};

void Send(QTcpSocket* socket, std::string_view bytes) {
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The board on standard input and output: a terminal the way sshd gives it
// (raw, so every byte arrives as typed and the echo is ours).
int ServeStdio() {
    termios mode{};
    winsize size{};
    if (::tcgetattr(STDIN_FILENO, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    ::ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
    const char* term = std::getenv("TERM");
    std::string screen = WelcomeScreen();
    screen += At(23, 5) + "TERM=" + (term != nullptr ? term : "") + " rows=" + std::to_string(size.ws_row) +
              " cols=" + std::to_string(size.ws_col);
    screen += At(PromptRow, PromptColumn);
    WriteAll(STDOUT_FILENO, screen);

    Echo echo(false);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            return 0;
        }
        winsize now{};
        if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &now) == 0 && (now.ws_row != size.ws_row || now.ws_col != size.ws_col)) {
            size = now;
            WriteAll(STDOUT_FILENO, At(23, 5) + "rows=" + std::to_string(size.ws_row) + " cols=" +
                                        std::to_string(size.ws_col) + "\x1b[K" + At(PromptRow, PromptColumn));
        }
        WriteAll(STDOUT_FILENO, echo.Take(std::string_view(buffer, static_cast<std::size_t>(n))));
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    // --encoding NAME first, whatever follows.
    if (argc >= 3 && std::string_view(argv[1]) == "--encoding") {
        const std::optional<Encoding> named = Encoding::Named(argv[2]);
        if (!named) {
            std::fprintf(stderr, "demo-host: --encoding takes big5-uao, utf-8 or gb18030\n");
            return 2;
        }
        BoardEncoding = *named;
        argv[2] = argv[0];
        argv += 2;
        argc -= 2;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--stdio") {
        return ServeStdio();
    }
    QCoreApplication app(argc, argv);

    quint16 port = DefaultPort;
    if (argc > 2) {
        std::fprintf(stderr, "usage: demo-host [--encoding NAME] [PORT | --stdio]\n");
        return 2;
    }
    if (argc == 2) {
        bool ok = false;
        const int value = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        // 0 lets the system pick a free port; the line below names it.
        if (!ok || value < 0 || value > 65535) {
            std::fprintf(stderr, "usage: demo-host [PORT]  (PORT is 0..65535, default %d)\n", DefaultPort);
            return 2;
        }
        port = static_cast<quint16>(value);
    }

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, port)) {
        std::fprintf(stderr, "demo-host: cannot listen on 127.0.0.1:%d: %s\n", port,
                     server.errorString().toLocal8Bit().constData());
        return 1;
    }
    std::printf("demo-host: listening on 127.0.0.1:%d (Ctrl+C stops it)\n", server.serverPort());
    std::fflush(stdout);

    const std::string welcome = WelcomeScreen();
    QObject::connect(&server, &QTcpServer::newConnection, [&server, &welcome] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto echo = std::make_shared<Echo>(true);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, echo] {
                const QByteArray received = socket->readAll();
                Send(socket, echo->Take(std::string_view(received.constData(), static_cast<std::size_t>(received.size()))));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            Send(socket, Negotiation);
            Send(socket, welcome);
        }
    });
    return app.exec();
}
