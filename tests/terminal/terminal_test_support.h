// Helpers shared by the terminal tests: feeding bytes, reading a row back as
// text, printing attributes in failures. Test code only.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "terminal/interpreter.h"
#include "terminal/screen_buffer.h"

// gtest prints attributes as fg/bg/bright/underline/blink/reverse.
inline void PrintTo(const CellAttr& a, std::ostream* os) {
    *os << "{" << a.fg << "/" << a.bg << "/" << a.bright << " u" << int(a.underline) << " k"
        << int(a.blink) << " r" << int(a.reverse) << "}";
}

// The shown bytes of a row with trailing spaces removed, like a screenshot line.
inline std::string DumpRow(const ScreenBuffer& screen, int row) {
    std::string text(reinterpret_cast<const char*>(screen.text[row]), static_cast<std::size_t>(screen.Cols()));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Whether a visible row shows differently on two screens: its shown extent,
// or a byte or attribute within it (what the painter draws of the row).
inline bool RowShowsDifferently(const ScreenBuffer& a, const ScreenBuffer& b, int row) {
    const auto shown = [row](const ScreenBuffer& s) {
        return s.rowLength[row] <= 0 ? 0 : (s.rowLength[row] > s.Cols() ? s.Cols() : s.rowLength[row]);
    };
    if (shown(a) != shown(b)) return true;
    for (int col = 0; col < shown(a); ++col)
        if (a.text[row][col] != b.text[row][col] || !(a.attr[row][col] == b.attr[row][col])) return true;
    return false;
}

// Feeds `stream` in pieces of `chunk` bytes (0: one piece); returns the answers.
inline std::string Feed(ScreenBuffer& screen, ParserState& state, std::string_view stream,
                        std::size_t chunk = 0) {
    std::string answers;
    const AnswerSink sink = [&answers](std::string_view bytes) { answers += bytes; };
    if (chunk == 0) chunk = stream.size() ? stream.size() : 1;
    for (std::size_t at = 0; at < stream.size(); at += chunk)
        ParseTerminalData(screen, state, stream.substr(at, chunk), sink);
    return answers;
}
