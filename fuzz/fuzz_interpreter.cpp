// Fuzzes ParseTerminalData: after every chunk the screen must be one the
// interpreter can produce with its spare storage as a fresh screen has it, and
// the stream split at a point the input chooses, or fed one byte at a time,
// must give the same screen and the same answers as the stream in one chunk,
// on a screen of each encoding (byte cells, and UTF-8 characters in cells).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <string_view>

#include "terminal/interpreter.h"
#include "terminal/screen_buffer.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// A pen or cell attribute the SGR values can make.
bool ValidAttr(const CellAttr& a) {
    return a.fg >= 30 && a.fg <= 37 && a.bg >= 40 && a.bg <= 47 && (a.bright == 0 || a.bright == 1) &&
           a.underline <= 1 && a.blink <= 1 && a.reverse <= 1;
}

void CheckScreen(const ScreenBuffer& s) {
    const int rows = s.Rows(), cols = s.Cols();
    Require(s.cursorRow >= 0 && s.cursorRow < rows, "cursor row on the screen");
    Require(s.cursorCol >= 0 && s.cursorCol < cols, "cursor column on the screen");
    Require(!s.wrapPending || s.cursorCol == cols - 1, "a pending wrap only in the last column");
    Require(s.scrollTop >= 0 && s.scrollTop < s.scrollBottom && s.scrollBottom < rows,
            "scrolling region of two rows or more within the screen");
    Require(ValidAttr(s.pen), "pen codes");
    Require(s.saved.row >= 0 && s.saved.row < rows && s.saved.col >= 0 && s.saved.col < cols,
            "saved cursor on the screen");
    Require(ValidAttr(s.saved.pen), "saved pen codes");
    for (int row = 0; row < rows; ++row) {
        Require(s.rowLength[row] >= 0 && s.rowLength[row] <= cols, "rowLength within the width");
        for (int col = 0; col < cols; ++col) Require(ValidAttr(s.attr[row][col]), "cell attribute codes");
    }
}

// The spare row and the spare columns are storage the interpreter never
// writes: a write there stays inside the storage, where no sanitizer sees
// it. A fresh screen has them zero, and clearing the screen keeps them so.
void CheckSpareStorage(const ScreenBuffer& s) {
    const int rows = s.Rows(), cols = s.Cols();
    for (int row = rows; row < MaxScreenRows + SpareRows; ++row)
        Require(s.rowLength[row] == 0, "spare rows' lengths untouched");
    for (int row = 0; row < rows + SpareRows; ++row)
        for (int col = row < rows ? cols : 0; col < cols + SpareCols; ++col)
            Require(s.text[row][col] == 0 && s.attr[row][col] == CellAttr{} && s.chars[row][col] == 0 &&
                        MarksAt(s, row, col) == CellMarks{},
                    "spare storage untouched");
}

struct Run {
    ScreenBuffer screen;
    ParserState state;
    std::string answers;

    void Feed(std::string_view chunk) {
        ParseTerminalData(screen, state, chunk, [this](std::string_view a) { answers.append(a); });
        CheckScreen(screen);
        CheckSpareStorage(screen);
    }
    // Each byte as a chunk of its own; checked once at the end, for speed.
    void FeedBytewise(std::string_view stream) {
        for (std::size_t i = 0; i < stream.size(); ++i)
            ParseTerminalData(screen, state, stream.substr(i, 1), [this](std::string_view a) { answers.append(a); });
        CheckScreen(screen);
        CheckSpareStorage(screen);
    }
};

void RequireSame(const Run& whole, const Run& other, const char* screenWhat, const char* answersWhat,
                 const char* stateWhat) {
    Require(whole.screen == other.screen, screenWhat);
    Require(whole.answers == other.answers, answersWhat);
    Require(whole.state.state == other.state.state, stateWhat);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first two bytes choose the split point, the third the encoding;
    // the rest is the host's stream.
    std::size_t split = 0;
    if (size >= 2) {
        split = data[0] | (data[1] << 8);
        data += 2;
        size -= 2;
    }
    Encoding encoding;
    if (size >= 1) {
        const EncodingKind kinds[] = {EncodingKind::Big5Uao, EncodingKind::Utf8, EncodingKind::Gb18030};
        encoding = Encoding(kinds[data[0] % 3], data[0] & 4);
        ++data;
        --size;
    }
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    // The screen's size from the split too: the default, a wide one, the largest.
    constexpr std::pair<int, int> Sizes[] = {{ScreenCols, ScreenRows}, {132, 50}, {MaxScreenCols, MaxScreenRows}};
    const auto [cols, rows] = Sizes[(split >> 13) % 3];
    split %= size + 1;

    static Run whole, parts, bytes;  // static: kept between calls, not made anew on every call's stack
    for (Run* run : {&whole, &parts, &bytes}) {
        *run = Run{ScreenBuffer(cols, rows), {}, {}};
        SetEncoding(run->screen, encoding);
    }
    whole.Feed(stream);
    parts.Feed(stream.substr(0, split));
    parts.Feed(stream.substr(split));
    bytes.FeedBytewise(stream);

    RequireSame(whole, parts, "same screen for the split stream", "same answers for the split stream",
                "same parser state for the split stream");
    RequireSame(whole, bytes, "same screen byte by byte", "same answers byte by byte",
                "same parser state byte by byte");
    return 0;
}
