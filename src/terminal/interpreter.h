// Applies bytes received from the host to a ScreenBuffer: text into cells
// with the pen, cursor moves, colours, erasing and scrolling (VT100 subset).
// Byte-level only: knows nothing of Big5 pairs, telnet or drawing.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "terminal/screen_buffer.h"

// Where the parser is between two chunks, so that a sequence split by TCP
// acts as if it had come whole. Fixed size: no host can make it grow.
struct ParserState {
    // (members defined by the interpreter)
};

// Receives bytes the terminal answers to the host with (status reports).
using AnswerSink = std::function<void(std::string_view)>;

// Applies one chunk (any bytes, NUL included) to the screen.
void ParseTerminalData(ScreenBuffer& screen, ParserState& state, std::string_view chunk,
                       const AnswerSink& answer = {});
