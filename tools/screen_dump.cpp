// screen-dump: applies a byte stream to a fresh ScreenBuffer and prints the
// screen (as bytes, as copied text or as cell attributes) or draws it, for
// developers and tests. Reads a file or standard input; knows
// nothing of telnet (the stream is fed to the interpreter as it is).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <QFont>
#include <QGuiApplication>
#include <QImage>

#include "session/selection.h"
#include "render/fonts.h"
#include "render/painter.h"
#include "terminal/interpreter.h"
#include "terminal/screen_buffer.h"

namespace {

struct Options {
    std::size_t chunk = 0;  // bytes per call; 0 feeds the stream in one call
    bool attrs = false;
    bool utf8 = false;
    std::string file;       // empty: standard input
    std::string png;        // non-empty: draw the screen into this PNG instead of printing it
    int fontSize = 18;      // points, as the default window's screen font
    int width = 983;        // the default window's screen area
    int height = 689;
};

const char* const Usage =
    "usage: screen-dump [--chunk N] [--attrs | --utf8] [--png OUT.png [--font-size PT] [--size WxH]] [FILE]\n";

// A whole positive number no larger than `limit`, or 0.
int ParsePositive(const char* text, const char** rest, int limit) {
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    *rest = end;
    return end != text && n > 0 && n <= limit ? static_cast<int>(n) : 0;
}

std::optional<Options> ParseArgs(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--chunk" && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long n = std::strtoull(argv[++i], &end, 10);
            if (*end != '\0' || n == 0) return std::nullopt;
            options.chunk = static_cast<std::size_t>(n);
        } else if (arg == "--attrs") {
            options.attrs = true;
        } else if (arg == "--utf8") {
            options.utf8 = true;
        } else if (arg == "--png" && i + 1 < argc) {
            options.png = argv[++i];
            if (options.png.empty()) return std::nullopt;
        } else if (arg == "--font-size" && i + 1 < argc) {
            const char* rest = nullptr;
            options.fontSize = ParsePositive(argv[++i], &rest, 500);
            if (options.fontSize == 0 || *rest != '\0') return std::nullopt;
        } else if (arg == "--size" && i + 1 < argc) {
            const char* rest = nullptr;
            options.width = ParsePositive(argv[++i], &rest, 20000);
            if (options.width == 0 || *rest != 'x') return std::nullopt;
            options.height = ParsePositive(rest + 1, &rest, 20000);
            if (options.height == 0 || *rest != '\0') return std::nullopt;
        } else if (!arg.empty() && arg[0] != '-' && options.file.empty()) {
            options.file = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.attrs && options.utf8) return std::nullopt;
    return options;
}

std::optional<std::string> ReadInput(const std::string& file) {
    std::ostringstream bytes;
    if (file.empty()) {
        bytes << std::cin.rdbuf();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        bytes << in.rdbuf();
    }
    return bytes.str();
}

void Feed(ScreenBuffer& screen, std::string_view stream, std::size_t chunk) {
    ParserState state;
    if (chunk == 0) chunk = stream.size();
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        ParseTerminalData(screen, state, stream.substr(at, chunk));
}

// Each row's bytes without trailing spaces, then the cursor.
void PrintText(const ScreenBuffer& screen, std::FILE* out) {
    for (int row = 0; row < screen.Rows(); ++row) {
        int length = screen.Cols();
        while (length > 0 && screen.text[row][length - 1] == ' ') --length;
        std::fwrite(screen.text[row], 1, static_cast<std::size_t>(length), out);
        std::fputc('\n', out);
    }
    std::fprintf(out, "cursor %d %d\n", screen.cursorRow, screen.cursorCol);
}

// The rows as copying the whole screen gives them: decoded, trailing
// blanks removed, one line per row.
void PrintUtf8(const ScreenBuffer& screen, std::FILE* out) {
    const QByteArray text = SelectionText(screen, WholeScreen(screen)).toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), out);
    std::fputc('\n', out);
}

// Each cell as byte/fg/bg/bright[/renditions], then the row's rowLength.
void PrintAttrs(const ScreenBuffer& screen, std::FILE* out) {
    for (int row = 0; row < screen.Rows(); ++row) {
        std::fprintf(out, "%d:", row);
        for (int col = 0; col < screen.Cols(); ++col) {
            const CellAttr& a = screen.attr[row][col];
            std::fprintf(out, " %02X/%d/%d/%d", screen.text[row][col], a.fg, a.bg, a.bright);
            if (a.underline || a.blink || a.reverse || a.conceal)
                std::fprintf(out, "/%s%s%s%s", a.underline ? "u" : "", a.blink ? "k" : "", a.reverse ? "r" : "",
                             a.conceal ? "c" : "");
        }
        std::fprintf(out, " len=%d\n", screen.rowLength[row]);
    }
    std::fprintf(out, "cursor %d %d\n", screen.cursorRow, screen.cursorCol);
}

// Draws the screen as the window would and saves it, on Qt's offscreen
// platform so that no display is needed.
bool WritePng(const ScreenBuffer& screen, const Options& options, int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    InstallFontSubstitutions();
    QFont font(QStringLiteral("細明體"));
    font.setPointSize(options.fontSize);
    QImage screenBitmap;
    PaintScreen(screen, font, QSize(options.width, options.height), screenBitmap);
    return screenBitmap.save(QString::fromLocal8Bit(options.png.c_str()), "PNG");
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = ParseArgs(argc, argv);
    if (!options) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const std::optional<std::string> stream = ReadInput(options->file);
    if (!stream) {
        std::fprintf(stderr, "screen-dump: cannot read %s\n", options->file.c_str());
        return 1;
    }

    static ScreenBuffer screen;  // static: about 45 KB, kept off the stack
    Feed(screen, *stream, options->chunk);

    if (!options->png.empty()) {
        if (WritePng(screen, *options, argc, argv))
            return 0;
        std::fprintf(stderr, "screen-dump: cannot write %s\n", options->png.c_str());
        return 1;
    }
    if (options->attrs)
        PrintAttrs(screen, stdout);
    else if (options->utf8)
        PrintUtf8(screen, stdout);
    else
        PrintText(screen, stdout);
    return 0;
}
