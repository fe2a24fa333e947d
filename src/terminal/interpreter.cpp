// Applies host bytes to the ScreenBuffer as a VT100 shows them: a byte state
// machine (ground, escape, CSI) that keeps its place between chunks in ParserState.
// Byte encodings stay bytes in cells; UTF-8 is decoded into characters here.
// Knows nothing of telnet or drawing; answers go to the caller's sink.
#include "terminal/interpreter.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using State = ParserState::State;

constexpr std::uint8_t Esc = 0x1B;
constexpr std::uint8_t Can = 0x18;
constexpr std::uint8_t Sub = 0x1A;
constexpr std::uint8_t Del = 0x7F;
// An SGR sequence with this many parameter bytes or more is ignored whole.
constexpr std::size_t SgrParamLimit = 60;
// Numbers past this many in one sequence are not kept (no sequence we know uses them).
constexpr int MaxParams = 16;

// Text bytes: printable ASCII and every byte from 0x80 up (Big5 halves).
constexpr bool IsText(std::uint8_t b) { return b >= 0x20 && b != Del; }

// ---- cursor and rows -------------------------------------------------------

// Every cursor move ends here: the cursor stays on the screen and a pending
// wrap is forgotten. Wide arguments so that no host number can overflow.
[[gnu::always_inline]] inline void MoveCursor(ScreenBuffer& s, std::int64_t row, std::int64_t col) {
    s.cursorRow = static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 0, s.Rows() - 1));
    s.cursorCol = static_cast<std::int32_t>(std::clamp<std::int64_t>(col, 0, s.Cols() - 1));
    s.wrapPending = false;
}

// The painter shows the cursor row at least up to column `col`.
[[gnu::always_inline]] inline void ExtendRow(ScreenBuffer& s, std::int32_t col) {
    std::int32_t& length = s.rowLength[s.cursorRow];
    if (length > col) return;
    length = col + 1;
    s.dirty.Mark(s.cursorRow);
}

// Down one row; on the bottom row of the scrolling region the region scrolls instead.
void Index(ScreenBuffer& s) {
    if (s.cursorRow == s.scrollBottom) {
        ScrollUp(s);
        s.wrapPending = false;
    } else {
        MoveCursor(s, s.cursorRow + 1, s.cursorCol);
    }
}

// Up one row; on the top row of the scrolling region the region scrolls down instead.
void ReverseIndex(ScreenBuffer& s) {
    if (s.cursorRow == s.scrollTop) {
        ScrollDown(s);
        s.wrapPending = false;
    } else {
        MoveCursor(s, s.cursorRow - 1, s.cursorCol);
    }
}

void NextLine(ScreenBuffer& s) {
    MoveCursor(s, s.cursorRow, 0);
    Index(s);
}

// CUU/CPL and CUD/CNL stop at the scrolling region's edge when they start inside it.
void CursorUp(ScreenBuffer& s, std::int64_t n, std::int64_t col) {
    const std::int32_t top = s.cursorRow >= s.scrollTop ? s.scrollTop : 0;
    MoveCursor(s, std::max<std::int64_t>(s.cursorRow - n, top), col);
}

void CursorDown(ScreenBuffer& s, std::int64_t n, std::int64_t col) {
    const std::int32_t bottom = s.cursorRow <= s.scrollBottom ? s.scrollBottom : s.Rows() - 1;
    MoveCursor(s, std::min<std::int64_t>(s.cursorRow + n, bottom), col);
}

void LineFeed(ScreenBuffer& s) {
    ExtendRow(s, s.cursorCol);
    Index(s);
}

// How many more line feeds (LF, VT, FF) follow in [p, end), at most
// `limit`, before a byte that could move the cursor up or elsewhere: text,
// C0 controls and ESC[...m / ESC[...K between them stay on their row or wrap
// to the next one, so the lines they make need at least one row each.
std::int32_t LinesAhead(const std::uint8_t* p, const std::uint8_t* end, std::int32_t limit) {
    std::int32_t lines = 0;
    while (p < end && lines < limit) {
        const std::uint8_t b = *p++;
        if (b == 0x0A || b == 0x0B || b == 0x0C) {
            ++lines;
        } else if (b == Esc) {
            if (p == end || *p != '[') break;
            ++p;
            while (p < end && *p >= 0x30 && *p <= 0x3F) ++p;
            if (p == end || (*p != 'm' && *p != 'K')) break;
            ++p;
        }
    }
    return lines;
}

// LF on the bottom row of the scrolling region, with the rest of the chunk
// at [p, end). A scroll copies the whole region, so when more lines follow,
// the region scrolls once for as many of them as fit and the cursor goes up
// to the row where the next line belongs; their own line feeds then move
// down into rows already blank, and a line that wraps scrolls as usual.
// The screen ends as it would with one scroll per line.
void LineFeedAtBottom(ScreenBuffer& s, const std::uint8_t* p, const std::uint8_t* end) {
    const std::int32_t more = LinesAhead(p, end, s.scrollBottom - s.scrollTop);
    ExtendRow(s, s.cursorCol);
    ScrollTextUp(s, more + 1);
    MoveCursor(s, s.scrollBottom - more, s.cursorCol);
}

// Copies the pen into n cells, each as one whole 16-byte cell: a fill field
// by field costs several stores per cell. The pen comes by value so that it
// stays in a register rather than being read again after every store.
void FillWithPen(CellAttr* cells, std::size_t n, CellAttr pen) {
    for (CellAttr* const stop = cells + n; cells != stop; ++cells) std::memcpy(cells, &pen, sizeof(CellAttr));
}

// The end of the run of text bytes that starts at p: sixteen bytes at a
// time where the machine has vectors, then eight, and in the first block
// that holds a control byte or DEL, straight to it.
const std::uint8_t* TextRunEnd(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i del = _mm_set1_epi8(static_cast<char>(Del));
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);  // 0x00..0x1F
        const int stop = _mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(bytes, del)));
        if (stop != 0) return p + std::countr_zero(static_cast<unsigned>(stop));
        p += 16;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, sizeof word);
        // The lowest flagged byte of each mask is exact (a borrow only runs
        // upwards from a byte that is itself flagged); those above may not be.
        const std::uint64_t control = (word - ones * 0x20) & ~word & highs;  // a byte below 0x20
        const std::uint64_t notDel = word ^ (ones * Del);
        const std::uint64_t del = (notDel - ones) & ~notDel & highs;  // a byte 0x7F
        if (const std::uint64_t stop = control | del; stop != 0) {
            if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(stop) / 8;
            break;
        }
        p += 8;
    }
    while (p < end && IsText(*p)) ++p;
    return p;
}

// The end of the ASCII bytes that start at p, eight at a time.
const std::uint8_t* AsciiEnd(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (const std::uint64_t high = word & highs; high != 0) return p + std::countr_zero(high) / 8;
            p += 8;
        }
    }
    while (p < end && *p < 0x80) ++p;
    return p;
}

// Writes a run of text bytes with the pen. A byte in the last column leaves the
// cursor there with a wrap pending; the next byte first goes to the next row,
// which then carries on the row above. Text written from column 0 otherwise
// starts its row afresh. Inlined at both callers so that the pen stays where
// each keeps it: the screen's pen is read as one 16-byte value, the colour
// loop's in registers.
// On a GB18030 screen (clearCharacters) the cells written lose any
// four-byte character they held.
[[gnu::always_inline]] inline void WriteText(ScreenBuffer& s, const std::uint8_t* bytes, std::size_t count,
                                             const CellAttr& pen, bool clearCharacters = false) {
    while (count > 0) {
        bool wrapped = false;
        if (s.wrapPending) {
            const std::int32_t from = s.cursorRow;
            s.cursorCol = 0;
            Index(s);
            wrapped = s.cursorRow != from || from == s.scrollBottom;  // not when stuck below the region
        }
        const std::int32_t row = s.cursorRow;
        const std::int32_t col = s.cursorCol;
        const std::int32_t cols = s.Cols();
        // Both cells' places first: the byte copy may alias anything, and
        // the storage's pointers would otherwise be read again after it.
        std::uint8_t* const text = &s.text[row][col];
        CellAttr* const attr = &s.attr[row][col];
        if (col == 0) s.rowContinues[row] = wrapped;
        const std::size_t room = static_cast<std::size_t>(cols - col);
        const std::size_t n = std::min(count, room);
        FillWithPen(attr, n, pen);
        CopyCellBytes(text, bytes, n);
        if (clearCharacters) std::fill_n(&s.chars[row][col], n, char32_t{0});
        s.dirty.Mark(row);
        const std::int32_t end = col + static_cast<std::int32_t>(n);
        s.rowLength[row] = std::max(s.rowLength[row], end);
        if (end == cols) {
            s.cursorCol = cols - 1;
            s.wrapPending = true;
        } else {
            s.cursorCol = end;
        }
        bytes += n;
        count -= n;
    }
}

// Cells of `row` up to `end` were written: the row shows them, and the
// cursor stands after them, or on the last column with a wrap pending.
[[gnu::always_inline]] inline void Written(ScreenBuffer& s, std::int32_t row, std::int32_t end) {
    s.dirty.Mark(row);
    s.rowLength[row] = std::max(s.rowLength[row], end);
    if (end == s.Cols()) {
        s.cursorCol = s.Cols() - 1;
        s.wrapPending = true;
    } else {
        s.cursorCol = end;
    }
}

// ---- UTF-8 text ----------------------------------------------------------------

// One row's storage on a UTF-8 screen, found once for many cells: a byte
// stored could alias the grids' own pointers, which would be read again
// after each store.
struct RowCells {
    std::uint8_t* text;
    char32_t* chars;
    CellMarks* marks;  // nullptr before any mark came
    CellAttr* attr;
};
[[gnu::always_inline]] inline RowCells CellsOf(ScreenBuffer& s, std::int32_t row) {
    return {s.text[row], s.chars[row], s.marks.Empty() ? nullptr : s.marks[row], s.attr[row]};
}

// Puts a character of one or two cells at `col`, with the pen.
[[gnu::always_inline]] inline void StoreCharacter(const RowCells& cells, std::int32_t col, char32_t c, int width,
                                                  const CellAttr& pen) {
    cells.text[col] = CellHoldsCharacter;
    cells.chars[col] = c;
    if (cells.marks) cells.marks[col] = CellMarks{};
    std::memcpy(&cells.attr[col], &pen, sizeof pen);
    if (width == 2) {  // a right half's character and marks are never read
        cells.text[col + 1] = CellHoldsRightHalf;
        std::memcpy(&cells.attr[col + 1], &pen, sizeof pen);
    }
}

// A character that is not ASCII on a UTF-8 screen, in one cell or two. A
// wide one that does not fit in the last column goes to the next row first,
// as it would after a pending wrap.
void PutCharacter(ScreenBuffer& s, char32_t c, int width, const CellAttr& pen) {
    bool wrapped = false;
    if (s.wrapPending || (width == 2 && s.cursorCol == s.Cols() - 1)) {
        const std::int32_t from = s.cursorRow;
        s.cursorCol = 0;
        Index(s);
        wrapped = s.cursorRow != from || from == s.scrollBottom;
    }
    const std::int32_t row = s.cursorRow;
    const std::int32_t col = s.cursorCol;
    if (col == 0) s.rowContinues[row] = wrapped;
    StoreCharacter(CellsOf(s, row), col, c, width, pen);
    Written(s, row, col + width);
}

// A combining mark joins the character written last, left of the cursor
// (at it, after a write into the last column); the first MaxCellMarks marks
// a cell gets are kept, later ones dropped. With nothing before it on the
// row it is dropped.
void JoinMark(ScreenBuffer& s, char32_t mark) {
    const std::int32_t row = s.cursorRow;
    std::int32_t col = s.wrapPending ? s.cursorCol : s.cursorCol - 1;
    if (col >= 1 && s.text[row][col] == CellHoldsRightHalf) --col;
    if (col < 0) return;
    MakeRoomForMarks(s);
    CellMarks& marks = s.marks[row][col];
    if (s.text[row][col] != CellHoldsCharacter) {  // an ASCII cell or a blank becomes a character
        s.chars[row][col] = s.text[row][col];
        s.text[row][col] = CellHoldsCharacter;
        marks = CellMarks{};
    }
    for (char32_t& slot : marks) {
        if (slot != 0) continue;
        slot = mark;
        break;
    }
    s.dirty.Mark(row);
}

void PutDecoded(ScreenBuffer& s, char32_t c, const CellAttr& pen) {
    if (c < 0x80) {
        const auto byte = static_cast<std::uint8_t>(c);
        WriteText(s, &byte, 1, pen);
        return;
    }
    if (c < 0xA0) return;  // C1 controls: nothing to show
    const int width = s.encoding.CellWidth(c);
    if (width == 0)
        JoinMark(s, c);
    else
        PutCharacter(s, c, width, pen);
}

// The usual sequences, two bytes or three outside the narrowed ranges, when
// they lie whole at p: their character and length; 0 for anything else,
// which the decoder takes byte by byte.
[[gnu::always_inline]] inline int WholeSequence(const std::uint8_t* p, const std::uint8_t* end, char32_t& c) {
    const std::uint8_t b0 = p[0];
    const bool three = (b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF;
    if (three && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        c = char32_t(b0 & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
        return 3;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
        c = char32_t(b0 & 0x1F) << 6 | char32_t(p[1] & 0x3F);
        return 2;
    }
    return 0;
}

// Characters from p into the cursor row, without a pending wrap, as long
// as each is ASCII or a whole usual sequence of one or two cells that fits
// there: a board's Chinese text and the spaces and signs between. The pen
// is copied so that it stays in registers. Returns where it stopped.
const std::uint8_t* WriteCharacters(ScreenBuffer& s, const std::uint8_t* p, const std::uint8_t* end,
                                    const CellAttr& screenPen) {
    if (s.wrapPending) return p;
    const CellAttr pen = screenPen;
    const std::int32_t row = s.cursorRow;
    const std::int32_t start = s.cursorCol;
    const std::int32_t cols = s.Cols();
    const RowCells cells = CellsOf(s, row);
    const Encoding::Widths widths(s.encoding);
    std::int32_t col = start;
    while (p < end && col < cols) {
        if (*p < 0x80) {
            const std::uint8_t* const ascii = p;
            p = AsciiEnd(p, std::min(end, p + (cols - col)));
            const auto n = static_cast<std::size_t>(p - ascii);
            CopyCellBytes(cells.text + col, ascii, n);
            FillWithPen(cells.attr + col, n, pen);
            col += static_cast<std::int32_t>(n);
            continue;
        }
        char32_t c;
        const int length = WholeSequence(p, end, c);
        if (length == 0 || c < 0xA0) break;
        const int width = widths(c);
        if (width == 0 || col + width > cols) break;
        StoreCharacter(cells, col, c, width, pen);
        col += width;
        p += length;
    }
    if (col != start) {
        if (start == 0) s.rowContinues[row] = false;
        Written(s, row, col);
    }
    return p;
}

// A run of text bytes on a UTF-8 screen: ASCII straight into cells, the rest
// through the decoder, which keeps a character cut off by the chunk's end.
// A run that ends before the chunk does ends at a control byte, which
// breaks off an unfinished character. The pen comes by value, so that the
// colour loop's pen never needs an address of its own.
void WriteUtf8(ScreenBuffer& s, Utf8Decoder& decoder, const std::uint8_t* p, const std::uint8_t* runEnd,
               const std::uint8_t* chunkEnd, const CellAttr& pen) {
    const auto put = [&s, &pen](char32_t c) { PutDecoded(s, c, pen); };
    while (p < runEnd) {
        if (decoder.Idle()) {
            if (const std::uint8_t* const next = WriteCharacters(s, p, runEnd, pen); next != p) {
                p = next;
                continue;
            }
            if (*p < 0x80) {  // after a wrap, or many rows of it
                const std::uint8_t* const ascii = p;
                p = AsciiEnd(p, runEnd);
                WriteText(s, ascii, static_cast<std::size_t>(p - ascii), pen);
                continue;
            }
            char32_t c;
            if (const int length = WholeSequence(p, runEnd, c); length != 0) {
                PutDecoded(s, c, pen);
                p += length;
                continue;
            }
        }
        decoder.Feed(*p++, put);
    }
    if (runEnd < chunkEnd) decoder.Finish(put);
}

// ---- GB18030 text ---------------------------------------------------------------

constexpr bool IsGbLead(std::uint8_t b) { return b >= 0x81 && b <= 0xFE; }
constexpr bool IsGbDigit(std::uint8_t b) { return b >= 0x30 && b <= 0x39; }

// Bytes for the cells, gathered so that they go in as runs.
class GbBytes {
public:
    GbBytes(ScreenBuffer& s, const CellAttr& pen) : s_(s), pen_(pen) {}
    ~GbBytes() { Flush(); }
    void Add(std::uint8_t b) {
        if (count_ == sizeof bytes_) Flush();
        bytes_[count_++] = b;
    }
    void Flush() {
        WriteText(s_, bytes_, count_, pen_, true);
        count_ = 0;
    }
    // A four-byte character: two cells with its code, written as two bytes
    // are (wrapping, or split across the row end, as a pair is).
    void AddFourBytes(char32_t code) {
        Flush();
        for (const char32_t half : {FirstCellOfFour, SecondCellOfFour}) {
            WriteText(s_, &CellOfFourBytes, 1, pen_);
            const std::int32_t col = s_.wrapPending ? s_.cursorCol : s_.cursorCol - 1;
            s_.chars[s_.cursorRow][col] = code | half;
        }
    }

private:
    ScreenBuffer& s_;
    const CellAttr& pen_;
    std::uint8_t bytes_[64];
    std::size_t count_ = 0;
};

// The bytes held for a four-byte sequence that did not come go in as they are;
// a lead left alone takes the next text byte as its second.
void FlushGbHeld(ParserState& st, GbBytes& out) {
    for (std::uint8_t i = 0; i < st.gbHeldCount; ++i) out.Add(st.gbHeld[i]);
    st.gbSecondNext = st.gbHeldCount == 1 || st.gbHeldCount == 3;
    st.gbHeldCount = 0;
}

// A run of text bytes on a GB18030 screen: bytes into cells as the other
// byte encodings have them, but a four-byte sequence (lead, digit, lead,
// digit) of a character into two cells. Its first bytes are held while the
// chunk ends before the rest; a control byte ends the run and lets them go as bytes.
void WriteGb(ScreenBuffer& s, ParserState& st, const std::uint8_t* p, const std::uint8_t* runEnd,
             const std::uint8_t* chunkEnd, const CellAttr& pen) {
    GbBytes out(s, pen);
    while (p < runEnd) {
        const std::uint8_t b = *p++;
        std::uint8_t (&held)[3] = st.gbHeld;
        switch (st.gbHeldCount) {
        case 0:
            if (st.gbSecondNext || !IsGbLead(b)) {
                st.gbSecondNext = false;
                out.Add(b);
            } else {
                held[st.gbHeldCount++] = b;
            }
            break;
        case 1:
            if (IsGbDigit(b)) {
                held[st.gbHeldCount++] = b;
            } else {  // a pair
                out.Add(held[0]);
                out.Add(b);
                st.gbHeldCount = 0;
            }
            break;
        case 2:
            if (IsGbLead(b)) {
                held[st.gbHeldCount++] = b;
            } else {
                out.Add(held[0]);
                out.Add(held[1]);
                out.Add(b);
                st.gbHeldCount = 0;
            }
            break;
        default:
            if (IsGbDigit(b)) {
                const char four[4] = {static_cast<char>(held[0]), static_cast<char>(held[1]),
                                      static_cast<char>(held[2]), static_cast<char>(b)};
                const ByteCharacter character = s.encoding.DecodeAt(std::string_view(four, 4));
                st.gbHeldCount = 0;
                if (character.length == 4 && character.code != ReplacementCharacter) {
                    out.AddFourBytes(character.code);
                } else {  // no character: four bytes in four cells
                    for (const char c : four) out.Add(static_cast<std::uint8_t>(c));
                }
            } else {  // the second lead may start a pair with this byte
                out.Add(held[0]);
                out.Add(held[1]);
                out.Add(held[2]);
                out.Add(b);
                st.gbHeldCount = 0;
            }
            break;
        }
    }
    if (runEnd < chunkEnd) FlushGbHeld(st, out);
}

// A run of text bytes in the screen's encoding.
[[gnu::always_inline]] inline void WriteRun(ScreenBuffer& s, ParserState& st, const std::uint8_t* run,
                                            const std::uint8_t* runEnd, const std::uint8_t* chunkEnd,
                                            const CellAttr& pen) {
    if (s.encoding.Kind() == EncodingKind::Big5Uao)
        WriteText(s, run, static_cast<std::size_t>(runEnd - run), pen);
    else if (s.encoding.KeepsBytes())
        WriteGb(s, st, run, runEnd, chunkEnd, pen);
    else
        WriteUtf8(s, st.utf8, run, runEnd, chunkEnd, pen);
}

// Moves n cells of a row's storage, characters and marks along.
void MoveCells(ScreenBuffer& s, std::int32_t row, std::int32_t to, std::int32_t from, std::size_t n) {
    std::memmove(&s.text[row][to], &s.text[row][from], n);
    std::memmove(&s.attr[row][to], &s.attr[row][from], n * sizeof(CellAttr));
    if (s.encoding.KeepsCharacters()) {
        std::memmove(&s.chars[row][to], &s.chars[row][from], n * sizeof(char32_t));
        if (!s.marks.Empty()) std::memmove(&s.marks[row][to], &s.marks[row][from], n * sizeof(CellMarks));
    }
}

// C0 control bytes; the same inside a sequence as outside it.
void Execute(ScreenBuffer& s, std::uint8_t b) {
    switch (b) {
    case 0x08:  // BS: one column left, never erasing
        MoveCursor(s, s.cursorRow, s.cursorCol - 1);
        ExtendRow(s, s.cursorCol);
        break;
    case 0x09:  // TAB: to the next multiple of 8, writing nothing
        s.cursorCol = std::min((s.cursorCol / 8 + 1) * 8, s.Cols() - 1);
        break;
    case 0x0A:  // LF, and VT and FF as a VT100 takes them: down without carriage return
    case 0x0B:
    case 0x0C:
        LineFeed(s);
        break;
    case 0x0D:  // CR: to column 0
        MoveCursor(s, s.cursorRow, 0);
        break;
    default:  // NUL, BEL and the rest mean nothing here
        break;
    }
}

void SaveCursor(ScreenBuffer& s) {
    s.saved = SavedCursor{s.cursorRow, s.cursorCol, s.pen, s.wrapPending};
}

void RestoreCursor(ScreenBuffer& s) {
    MoveCursor(s, s.saved.row, s.saved.col);
    s.pen = s.saved.pen;
    s.wrapPending = s.saved.wrapPending && s.cursorCol == s.Cols() - 1;
}

// The alignment pattern: every cell an E, margins gone, cursor home.
void FillWithE(ScreenBuffer& s) {
    for (std::int32_t row = 0; row < s.Rows(); ++row) {
        std::memset(s.text[row], 'E', static_cast<std::size_t>(s.Cols()));
        std::fill(&s.attr[row][0], &s.attr[row][s.Cols()], DefaultAttr);
        s.rowLength[row] = s.Cols();
        s.rowContinues[row] = false;
    }
    s.dirty.MarkAll();
    s.scrollTop = 0;
    s.scrollBottom = s.Rows() - 1;
    MoveCursor(s, 0, 0);
}

// ---- parameters -------------------------------------------------------------

struct Params {
    std::int32_t value[MaxParams];
    int count = 0;
};

// Appends a decimal digit; a run too long for 32 bits stays at the maximum.
std::int32_t AddDigit(std::int32_t value, std::uint8_t digit) {
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const std::int32_t d = digit - '0';
    if (value < max / 10) return value * 10 + d;  // the usual case, without a division
    return value == max / 10 && d <= max % 10 ? value * 10 + d : max;
}

constexpr bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Splits at ';'; each number is its piece's leading digits, an empty piece 0.
Params ReadParams(const std::uint8_t* bytes, std::size_t length) {
    Params a;
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + length;
    for (;;) {
        std::int32_t value = 0;
        while (p < end && IsDigit(*p)) value = AddDigit(value, *p++);
        while (p < end && *p != ';') ++p;  // the rest of the piece is no number
        if (a.count < MaxParams) a.value[a.count++] = value;
        if (p == end) return a;
        ++p;
    }
}

std::int32_t Arg(const Params& a, int i) { return i < a.count ? a.value[i] : 0; }
// A count or position where missing or 0 means 1.
std::int64_t Count(const Params& a, int i) { return std::max<std::int32_t>(Arg(a, i), 1); }

// The pen after one SGR value. By value in and out, so that the pen can
// stay in registers (a store per field and then a load of the whole pen
// cannot be forwarded and stalls).
[[gnu::always_inline]] inline CellAttr WithSgrValue(CellAttr pen, std::int32_t v) {
    if (v >= 30 && v <= 37) {  // the colours first: most values are one
        pen.fg = v;
        return pen;
    }
    if (v >= 40 && v <= 47) {
        pen.bg = v;
        return pen;
    }
    switch (v) {
    case 0: return DefaultAttr;
    case 1: pen.bright = 1; break;
    case 4: pen.underline = 1; break;
    case 5: pen.blink = 1; break;
    case 7: pen.reverse = 1; break;
    case 8: pen.conceal = 1; break;
    case 22: pen.bright = 0; break;
    case 24: pen.underline = 0; break;
    case 25: pen.blink = 0; break;
    case 27: pen.reverse = 0; break;
    case 28: pen.conceal = 0; break;
    case 39: pen.fg = 37; break;
    case 49: pen.bg = 40; break;
    default: break;  // other renditions are not shown
    }
    return pen;
}

// ESC[...m. A piece that is empty counts as 0; one that begins with a digit
// gives its leading digits; any other piece gives nothing. No value at all resets.
void SelectGraphicRendition(ScreenBuffer& s, const std::uint8_t* bytes, std::size_t length) {
    if (length >= SgrParamLimit) return;
    const std::uint8_t* p = bytes;
    const std::uint8_t* const end = bytes + length;
    CellAttr pen = s.pen;
    bool anyValue = false;
    for (;;) {
        const bool number = p == end || *p == ';' || IsDigit(*p);  // empty, or leading digits
        std::int32_t value = 0;
        while (p < end && IsDigit(*p)) value = AddDigit(value, *p++);
        while (p < end && *p != ';') ++p;
        if (number) {
            pen = WithSgrValue(pen, value);
            anyValue = true;
        }
        if (p == end) break;
        ++p;
    }
    s.pen = anyValue ? pen : DefaultAttr;
}

// The parameter bytes of a whole ESC[...m in the chunk, [params, final):
// the colour change of a board screen, read and applied to the pen in one
// pass. When they are only digits and ';' it gives what
// SelectGraphicRendition gives (every piece is a number, an empty one 0, so
// there is always a value) and returns true; for anything else it changes
// nothing and returns false, and the sequence takes the general way.
bool ApplySgrParams(CellAttr& pen, const std::uint8_t* p, const std::uint8_t* final) {
    if (static_cast<std::size_t>(final - p) >= SgrParamLimit) return false;
    if (p == final) {  // ESC[m, half of all colour changes on a board
        pen = DefaultAttr;
        return true;
    }
    CellAttr next = pen;
    for (;; ++p) {  // one piece: its digits, then ';' or the final m
        std::int32_t value = 0;
        while (IsDigit(*p)) value = AddDigit(value, *p++);
        if (p != final && *p != ';') return false;
        next = WithSgrValue(next, value);
        if (p == final) break;
    }
    pen = next;
    return true;
}

// ---- edits at the cursor --------------------------------------------------

std::int32_t CellsFromCursor(const ScreenBuffer& s, std::int64_t n) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(n, s.Cols() - s.cursorCol));
}

void InsertBlanks(ScreenBuffer& s, std::int64_t n) {
    const std::int32_t row = s.cursorRow, col = s.cursorCol, k = CellsFromCursor(s, n);
    const std::size_t moved = static_cast<std::size_t>(s.Cols() - col - k);
    MoveCells(s, row, col + k, col, moved);
    s.dirty.Mark(row);
    BlankCells(s, row, col, col + k);
    if (s.rowLength[row] > col) s.rowLength[row] = std::min(s.rowLength[row] + k, s.Cols());
    s.wrapPending = false;
}

void DeleteCells(ScreenBuffer& s, std::int64_t n) {
    const std::int32_t row = s.cursorRow, col = s.cursorCol, k = CellsFromCursor(s, n);
    const std::size_t moved = static_cast<std::size_t>(s.Cols() - col - k);
    MoveCells(s, row, col, col + k, moved);
    s.dirty.Mark(row);
    BlankCells(s, row, s.Cols() - k, s.Cols());
    if (s.rowLength[row] > col) s.rowLength[row] = std::max(s.rowLength[row] - k, col);
    s.wrapPending = false;
}

void EraseCells(ScreenBuffer& s, std::int64_t n) {
    BlankCells(s, s.cursorRow, s.cursorCol, s.cursorCol + CellsFromCursor(s, n));
    s.wrapPending = false;
}

// IL and DL work only inside the scrolling region, and return the carriage.
void InsertOrDeleteLines(ScreenBuffer& s, std::int64_t n, bool insert) {
    if (s.cursorRow < s.scrollTop || s.cursorRow > s.scrollBottom) return;
    const auto rows = static_cast<std::int32_t>(std::min<std::int64_t>(n, s.Rows()));
    if (insert)
        ScrollRowsDown(s, s.cursorRow, s.scrollBottom, rows);
    else
        ScrollRowsUp(s, s.cursorRow, s.scrollBottom, rows);
    MoveCursor(s, s.cursorRow, 0);
}

void EraseInDisplay(ScreenBuffer& s, std::int32_t mode) {
    const std::int32_t row = s.cursorRow, col = s.cursorCol;
    switch (mode) {
    case 0:  // cursor to the end of the screen
        BlankCells(s, row, col, s.Cols());
        for (std::int32_t r = row + 1; r < s.Rows(); ++r) BlankRow(s, r);
        break;
    case 1:  // start of the screen to the cursor, both included
        for (std::int32_t r = 0; r < row; ++r) BlankRow(s, r);
        BlankCells(s, row, 0, col + 1);
        break;
    case 2: {  // the whole screen; the pen is the host's and stays
        if (s.rowExit.to) s.rowExit.to->ScreenCleared(s);
        const CellAttr pen = s.pen;
        ClearScreen(s);
        s.pen = pen;
        break;
    }
    default:
        return;
    }
    s.wrapPending = false;
}

void EraseInLine(ScreenBuffer& s, std::int32_t mode) {
    const std::int32_t row = s.cursorRow, col = s.cursorCol;
    switch (mode) {
    case 0:  // cursor to the end of the row; the row is shown up to the cursor
        BlankCells(s, row, col, s.Cols());
        s.rowLength[row] = col + 1;
        break;
    case 1:  // start of the row to the cursor, both included
        BlankCells(s, row, 0, col + 1);
        break;
    case 2:  // the whole row, shown as empty
        BlankRow(s, row);
        s.rowLength[row] = 0;
        break;
    default:
        return;
    }
    s.wrapPending = false;
}

void SetScrollingRegion(ScreenBuffer& s, const Params& a) {
    const std::int64_t top = Count(a, 0);
    const std::int64_t bottom = std::min<std::int64_t>(Arg(a, 1) == 0 ? s.Rows() : Arg(a, 1), s.Rows());
    if (top >= bottom) return;  // a region needs two rows at least
    s.scrollTop = static_cast<std::int32_t>(top - 1);
    s.scrollBottom = static_cast<std::int32_t>(bottom - 1);
    MoveCursor(s, 0, 0);
}

void Answer(const AnswerSink& answer, std::string_view bytes) {
    if (answer) answer(bytes);
}

// DA: a VT100 with advanced video; other requests go unanswered.
void IdentifyTerminal(std::int32_t request, const AnswerSink& answer) {
    if (request == 0) Answer(answer, "\x1b[?1;2c");
}

void ReportStatus(const ScreenBuffer& s, std::int32_t request, const AnswerSink& answer) {
    if (request == 5) {
        Answer(answer, "\x1b[0n");
    } else if (request == 6) {
        const std::string report = "\x1b[" + std::to_string(s.cursorRow + 1) + ";" +
                                   std::to_string(s.cursorCol + 1) + "R";
        Answer(answer, report);
    }
}

// ESC[? ... h / l: the only private mode the screen has is the cursor mark.
void SetPrivateModes(ScreenBuffer& s, const std::uint8_t* bytes, std::size_t length, bool on) {
    const Params a = ReadParams(bytes, length);
    for (int i = 0; i < a.count; ++i)
        if (a.value[i] == 25) s.cursorVisible = on;
}

// ---- dispatch of finished sequences ---------------------------------------

void DispatchEscape(ScreenBuffer& s, const ParserState& st, std::uint8_t final) {
    if (st.intermediateCount == 1 && st.intermediate == '#' && final == '8') {
        FillWithE(s);  // ESC # 8: the screen alignment pattern
        return;
    }
    if (st.intermediateCount != 0) return;  // character sets and the like: nothing shown
    switch (final) {
    case 'D': Index(s); break;          // ESC D: down a row, scrolling at the region's bottom
    case 'E': NextLine(s); break;       // ESC E: to the start of the next row
    case 'M': ReverseIndex(s); break;   // ESC M: up a row, scrolling at the region's top
    case '7': SaveCursor(s); break;     // ESC 7: keep cursor and pen
    case '8': RestoreCursor(s); break;  // ESC 8: bring them back
    default: break;                     // keypad modes and the rest: nothing shown
    }
}

// ESC[ `bytes` `final`, wherever its parameter bytes are kept.
void DispatchCsi(ScreenBuffer& s, std::uint8_t intermediateCount, const std::uint8_t* bytes, std::size_t length,
                 std::uint8_t final, const AnswerSink& answer) {
    if (intermediateCount != 0) return;  // no sequence we know has intermediate bytes
    if (length > 0 && bytes[0] >= 0x3C) {  // private marker: '<', '=', '>' or '?'
        if (bytes[0] == '?' && (final == 'h' || final == 'l'))
            SetPrivateModes(s, bytes + 1, length - 1, final == 'h');
        return;
    }
    if (final == 'm') {  // SGR, the most frequent, reads its pieces itself
        SelectGraphicRendition(s, bytes, length);
        return;
    }
    const Params a = ReadParams(bytes, length);
    const std::int64_t n = Count(a, 0);
    const std::int32_t row = s.cursorRow, col = s.cursorCol;
    switch (final) {
    case '@': InsertBlanks(s, n); break;                     // ICH: open blank cells at the cursor
    case 'A': CursorUp(s, n, col); break;                    // CUU: up, stopping at the region's top
    case 'B': CursorDown(s, n, col); break;                  // CUD: down, stopping at the region's bottom
    case 'C': MoveCursor(s, row, col + n); break;            // CUF: right
    case 'D': MoveCursor(s, row, col - n); break;            // CUB: left
    case 'E': CursorDown(s, n, 0); break;                    // CNL: down, to column 0
    case 'F': CursorUp(s, n, 0); break;                      // CPL: up, to column 0
    case 'G': MoveCursor(s, row, n - 1); break;              // CHA: to a column
    case 'H':                                                // CUP: to row;column, 1-based
    case 'f': MoveCursor(s, n - 1, Count(a, 1) - 1); break;  // HVP: the same
    case 'J': EraseInDisplay(s, Arg(a, 0)); break;           // ED: erase part of the screen
    case 'K': EraseInLine(s, Arg(a, 0)); break;              // EL: erase part of the row
    case 'L': InsertOrDeleteLines(s, n, true); break;        // IL: open blank rows at the cursor
    case 'M': InsertOrDeleteLines(s, n, false); break;       // DL: remove rows at the cursor
    case 'P': DeleteCells(s, n); break;                      // DCH: remove cells, the row closes up
    case 'X': EraseCells(s, n); break;                       // ECH: blank cells in place
    case 'c': IdentifyTerminal(Arg(a, 0), answer); break;    // DA: say what terminal this is
    case 'd': MoveCursor(s, n - 1, col); break;              // VPA: to a row
    case 'n': ReportStatus(s, Arg(a, 0), answer); break;     // DSR: status or cursor position
    case 'r': SetScrollingRegion(s, a); break;               // DECSTBM: rows that scroll
    case 's': SaveCursor(s); break;                          // keep cursor and pen
    case 'u': RestoreCursor(s); break;                       // bring them back
    default: break;                                          // anything else is dropped whole
    }
}

void BeginEscape(ParserState& st) {
    st.state = State::Escape;
    st.intermediate = 0;
    st.intermediateCount = 0;
}

void AddIntermediate(ParserState& st, std::uint8_t b) {
    if (st.intermediateCount == 0) st.intermediate = b;
    if (st.intermediateCount < 0xFF) ++st.intermediateCount;
}

// The final byte of a CSI sequence of parameter bytes only that lies whole
// in the chunk after ESC (at p), the usual case; nullptr for any other
// sequence, which then goes through the states byte by byte.
const std::uint8_t* WholeCsiFinal(const std::uint8_t* p, const std::uint8_t* end) {
    if (p == end || *p != '[') return nullptr;
    const std::uint8_t* const params = ++p;
    while (p < end && *p >= 0x30 && *p <= 0x3F) ++p;
    const auto length = static_cast<std::size_t>(p - params);
    if (p == end || *p < 0x40 || *p > 0x7E || length > ParserState::MaxParamBytes) return nullptr;
    return p;
}

// From an ESC in the ground state: whole CSI sequences, each with the text
// after it, one after the other, dispatched from the chunk itself without a
// stop in the states for each byte. Colour changes, the most frequent (a
// board's lists and menus), go to a pen kept in registers meanwhile; for
// the rest the pen is handed back first. Returns where something else
// begins (p itself when the ESC starts no whole CSI sequence).
const std::uint8_t* WriteSequencesAndText(ScreenBuffer& s, ParserState& st, const std::uint8_t* p, const std::uint8_t* end,
                                          const AnswerSink& answer) {
    CellAttr pen = s.pen;
    while (p < end && *p == Esc) {
        const std::uint8_t* const final = WholeCsiFinal(p + 1, end);
        if (final == nullptr) break;
        const std::uint8_t* const params = p + 2;
        if (*final != 'm' || !ApplySgrParams(pen, params, final)) {
            s.pen = pen;
            DispatchCsi(s, 0, params, static_cast<std::size_t>(final - params), *final, answer);
            pen = s.pen;
        }
        p = final + 1;
        if (p < end && IsText(*p)) {
            const std::uint8_t* const run = p;
            p = TextRunEnd(p, end);
            WriteRun(s, st, run, p, end, pen);
        }
    }
    s.pen = pen;
    return p;
}

// Bytes that act the same inside any sequence as in text; true when handled.
bool HandleInsideSequence(ScreenBuffer& s, ParserState& st, std::uint8_t b) {
    if (b == Esc) {
        BeginEscape(st);  // a new sequence replaces the unfinished one
    } else if (b == Can || b == Sub) {
        st.state = State::Ground;  // the sequence is cancelled
    } else if (b < 0x20) {
        Execute(s, b);
    } else if (b != Del) {  // DEL is ignored everywhere
        return false;
    }
    return true;
}

}  // namespace

void ParseTerminalData(ScreenBuffer& s, ParserState& st, std::string_view chunk, const AnswerSink& answer) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const auto* const end = p + chunk.size();
    while (p < end) {
        const std::uint8_t b = *p;
        if (st.state == State::Ground) {
            if (IsText(b)) {  // the hot path: hand the whole run of text over at once
                const std::uint8_t* run = p;
                p = TextRunEnd(p, end);
                WriteRun(s, st, run, p, end, s.pen);
                continue;
            }
            // A control byte breaks off an unfinished character and ends a run of bad bytes.
            if (!st.utf8.Idle()) st.utf8.Finish([&s](char32_t c) { PutDecoded(s, c, s.pen); });
            if (st.gbHeldCount != 0) {
                GbBytes out(s, s.pen);
                FlushGbHeld(st, out);
            }
            if (b == Esc) {  // sequences and the text between them, straight from the chunk
                if (const std::uint8_t* const stop = WriteSequencesAndText(s, st, p, end, answer); stop != p) {
                    p = stop;
                    continue;
                }
            }
            ++p;
            if (b == '\n' && s.cursorRow == s.scrollBottom) {
                LineFeedAtBottom(s, p, end);
            } else if (b != Esc) {
                Execute(s, b);
            } else {
                BeginEscape(st);
            }
            continue;
        }
        if (HandleInsideSequence(s, st, b)) {
            ++p;
            continue;
        }
        // From here b is 0x20..0x7E or 0x80..0xFF.
        switch (st.state) {
        case State::Escape:
            if (b == '[') {
                st.state = State::CsiParam;
                st.paramLength = 0;
            } else if (b <= 0x2F) {
                AddIntermediate(st, b);
                st.state = State::EscapeIntermediate;
            } else if (b <= 0x7E) {
                st.state = State::Ground;
                DispatchEscape(s, st, b);
            } else {
                st.state = State::Ground;  // not a sequence byte: dropped, the byte is text
                continue;
            }
            break;
        case State::EscapeIntermediate:
            if (b <= 0x2F) {
                AddIntermediate(st, b);
            } else if (b <= 0x7E) {
                st.state = State::Ground;
                DispatchEscape(s, st, b);
            } else {
                st.state = State::Ground;
                continue;
            }
            break;
        case State::CsiParam:
            if (b >= 0x30 && b <= 0x3F) {
                if (st.paramLength < ParserState::MaxParamBytes)
                    st.param[st.paramLength++] = b;
                else
                    st.state = State::CsiIgnore;  // too long to be anything we know
            } else if (b <= 0x2F) {
                AddIntermediate(st, b);
                st.state = State::CsiIntermediate;
            } else if (b <= 0x7E) {
                st.state = State::Ground;
                DispatchCsi(s, st.intermediateCount, st.param, st.paramLength, b, answer);
            } else {
                st.state = State::Ground;
                continue;
            }
            break;
        case State::CsiIntermediate:
            if (b <= 0x2F) {
                AddIntermediate(st, b);
            } else if (b >= 0x40 && b <= 0x7E) {
                st.state = State::Ground;
                DispatchCsi(s, st.intermediateCount, st.param, st.paramLength, b, answer);
            } else {
                st.state = State::Ground;  // a parameter byte this late breaks the grammar
                continue;
            }
            break;
        case State::CsiIgnore:
            if (b >= 0x40 && b <= 0x7E) {
                st.state = State::Ground;
            } else if (b >= 0x80) {
                st.state = State::Ground;
                continue;
            }
            break;
        case State::Ground:
            break;  // handled above
        }
        ++p;
    }
}
