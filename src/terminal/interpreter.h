// Applies bytes received from the host to a ScreenBuffer: text into cells
// with the pen, cursor moves, colours, erasing and scrolling (VT100 subset).
// Byte encodings keep bytes in cells (pairs are the row text's), but for
// GB18030's four-byte sequences, which take two cells; UTF-8 is decoded here
// into one character per cell or two. Knows nothing of telnet or drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "terminal/screen_buffer.h"

// Where the parser is between two chunks, so that a sequence split by TCP
// acts as if it had come whole. Fixed size: no host can make it grow.
struct ParserState {
    enum class State : std::uint8_t {
        Ground,              // text and control bytes
        Escape,              // after ESC
        EscapeIntermediate,  // ESC then bytes 0x20..0x2F (ESC ( B, ESC # 8)
        CsiParam,            // after ESC[, collecting parameter bytes 0x30..0x3F
        CsiIntermediate,     // ESC[ ... then bytes 0x20..0x2F
        CsiIgnore,           // a sequence too long to keep: skipped to its final byte
    };
    // Parameter bytes kept per sequence; a longer sequence is ignored.
    static constexpr std::size_t MaxParamBytes = 256;

    State state = State::Ground;
    std::uint8_t intermediate = 0;       // first intermediate byte of the sequence
    std::uint8_t intermediateCount = 0;  // how many there were (saturating)
    std::uint16_t paramLength = 0;
    std::uint8_t param[MaxParamBytes] = {};
    Utf8Decoder utf8;  // a character cut off at a chunk's end, on a UTF-8 screen
    // GB18030: the first bytes of what may be a four-byte sequence, held
    // until the bytes after them say; and whether the next text byte is the
    // second of a pair whose first came before a colour change.
    std::uint8_t gbHeld[3] = {};
    std::uint8_t gbHeldCount = 0;
    bool gbSecondNext = false;
};

// Receives bytes the terminal answers to the host with (status reports).
using AnswerSink = std::function<void(std::string_view)>;

// Applies one chunk (any bytes, NUL included) to the screen.
void ParseTerminalData(ScreenBuffer& screen, ParserState& state, std::string_view chunk,
                       const AnswerSink& answer = {});
