// What the screen tables of each encoding check: a stream read whole gives
// these rows and this cursor, and cut into two chunks at every byte it
// gives the very same screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "encoding/row_text.h"
#include "terminal/interpreter.h"

inline std::u32string Trimmed(std::u32string text) {
    while (!text.empty() && text.back() == U' ') text.pop_back();
    return text;
}

inline std::unique_ptr<ScreenBuffer> ScreenIn(const Encoding& encoding) {
    auto screen = std::make_unique<ScreenBuffer>();
    SetEncoding(*screen, encoding);
    return screen;
}

// `rows`: the first rows as the row text reads them, trailing blanks dropped.
inline void ExpectTheSameWhereverCut(const Encoding& encoding, const std::string& bytes,
                                     const std::vector<std::u32string>& rows, int cursorRow, int cursorCol) {
    auto whole = ScreenIn(encoding);
    ParserState state;
    ParseTerminalData(*whole, state, bytes);
    for (int row = 0; row < static_cast<int>(rows.size()); ++row)
        EXPECT_EQ(Trimmed(RowString(*whole, row)), rows[row]) << "row " << row;
    EXPECT_EQ(whole->cursorRow, cursorRow);
    EXPECT_EQ(whole->cursorCol, cursorCol);

    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        auto split = ScreenIn(encoding);
        ParserState splitState;
        ParseTerminalData(*split, splitState, std::string_view(bytes).substr(0, cut));
        ParseTerminalData(*split, splitState, std::string_view(bytes).substr(cut));
        EXPECT_TRUE(*split == *whole) << "cut after byte " << cut;
    }
}
