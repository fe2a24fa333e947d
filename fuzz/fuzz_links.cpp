// Fuzzes the link finder on screens any host can draw: host bytes go
// through the interpreter in two chunks, the window's row-by-row search runs
// after each, and every link it keeps must lie within the shown rows, start
// and end on character boundaries, hold only link characters that can be
// seen (concealed and same-colour cells end links), and equal a search of
// the whole screen.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "session/screen_links.h"
#include "render/painter.h"
#include "terminal/interpreter.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool IsCharStart(const RowChars& row, int col) {
    for (int i = 0; i < row.count; ++i)
        if (row.chars[i].col == col) return true;
    return false;
}

bool IsCharEnd(const RowChars& row, int col) {
    for (int i = 0; i < row.count; ++i)
        if (row.chars[i].col + row.chars[i].width == col) return true;
    return false;
}

void Check(const ScreenBuffer& screen, const ScreenLinks& links) {
    std::vector<RowChars> rows;
    for (int r = 0; r < screen.Rows(); ++r) rows.push_back(DecodeRow(screen, r));
    const std::vector<Link> found = links.All();
    Require(found == FindLinks(rows), "the row-by-row search equals a whole search");
    for (const Link& link : found) {
        Require(!link.spans.empty() && !link.target.empty(), "a link covers cells and opens something");
        for (char c : link.target) Require(c > 0x20 && c < 0x7F, "targets are printable ASCII");
        int previousRow = -1;
        for (const LinkSpan& span : link.spans) {
            Require(span.row > previousRow && span.row < screen.Rows(), "spans lie on the screen's rows, in order");
            const int shown = static_cast<int>(RowText(screen, span.row).size());
            Require(0 <= span.first && span.first < span.end && span.end <= shown, "spans lie within the shown row");
            Require(IsCharStart(rows[span.row], span.first), "a span starts at a character boundary");
            Require(IsCharEnd(rows[span.row], span.end), "a span ends at a character boundary");
            Require(links.LinkAt({span.row, span.first}) != nullptr, "a span's cells find their link");
            for (int col = span.first; col < span.end; ++col)
                Require(GlyphVisible(screen.attr[span.row][col]), "every cell of a link can be seen");
            previousRow = span.row;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t cut = bytes.empty() ? 0 : data[0] * bytes.size() / 256;
    auto screen = std::make_unique<ScreenBuffer>();
    ParserState state;
    ScreenLinks links;
    ParseTerminalData(*screen, state, bytes.substr(0, cut));
    links.Update(*screen);
    Check(*screen, links);
    ParseTerminalData(*screen, state, bytes.substr(cut));
    links.Update(*screen);
    Check(*screen, links);
    return 0;
}
