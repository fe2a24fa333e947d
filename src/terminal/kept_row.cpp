// Packing screen cells into kept rows and back.
#include "terminal/kept_row.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Packs a screen row's shown cells into compact cells plus a side list of characters, and unpacks
// them again. KeepRowInto reads the screen and leaves it unchanged; PutRow blanks the target row,
// then fills it from column 0. Both walk the columns left to right, and the side list carries no
// column numbers, so that shared order is what pairs an entry with its cell. When one encoding
// keeps bytes and the other does not, PutRow first stores the cells as they were kept, then
// LayOutAgain converts them in place.
std::uint8_t Code(std::int32_t value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// Cells put back from a row kept in the other cell model (the board's
// encoding changed since): each character laid out again as this screen
// keeps them, in the cells it took, or as "?" where it has no bytes here.
void LayOutAgain(ScreenBuffer& screen, std::int32_t row, const Encoding& from, std::int32_t shown) {
    std::uint8_t* text = screen.text[row];
    if (from.KeepsBytes()) {
        // A copy, because the loop overwrites text while later bytes are still to be decoded.
        const std::string bytes(reinterpret_cast<const char*>(text), static_cast<std::size_t>(shown));
        const char32_t* const fours = screen.chars[row];  // a GB18030 row's four-byte characters, as PutRow left them
        for (std::int32_t c = 0; c < shown;) {
            ByteCharacter ch;
            if (fours[c] != 0) {
                // Both halves must be there: a first half cut off at the shown edge, or a second
                // half alone, becomes one blank cell.
                const bool whole = (fours[c] & FirstCellOfFour) && c + 1 < shown && (fours[c + 1] & SecondCellOfFour);
                ch = whole ? ByteCharacter{2, fours[c] & CodeOfFour} : ByteCharacter{1, U' '};
            } else {
                // Offers the decoder at most four bytes, stopping at the shown edge or before a
                // four-byte character's cell. With c = 10 and shown = 12 it sees two bytes.
                std::int32_t end = c + 1;
                while (end < shown && end < c + 4 && fours[end] == 0) ++end;
                ch = from.DecodeAt(std::string_view(bytes).substr(static_cast<std::size_t>(c), static_cast<std::size_t>(end - c)));
            }
            const std::int32_t length = std::min<std::int32_t>(ch.length, shown - c);
            // Blanks every cell the character took, so one that decodes to ASCII leaves no stray
            // bytes behind it.
            std::fill_n(text + c, length, ' ');
            if (ch.code < 0x80) {
                text[c] = static_cast<std::uint8_t>(ch.code);
            } else {
                text[c] = CellHoldsCharacter;
                screen.chars[row][c] = ch.code;
                if (!screen.marks.Empty()) screen.marks[row][c] = CellMarks{};
                if (length >= 2) text[c + 1] = CellHoldsRightHalf;
            }
            c += length;
        }
        return;
    }
    // The other direction, characters to bytes. Only the cell's base character is encoded; its
    // combining marks are not.
    for (std::int32_t c = 0; c < shown; ++c) {
        if (text[c] < CellHoldsCharacter) continue;
        // The right half of a wide character is stepped over together with its left, so one met
        // here has no partner.
        if (text[c] != CellHoldsCharacter) {  // a right half alone
            text[c] = ' ';
            continue;
        }
        const std::int32_t cells = c + 1 < shown && text[c + 1] == CellHoldsRightHalf ? 2 : 1;
        const char32_t code = screen.chars[row][c];
        // On a byte-keeping screen a nonzero entry stands for a four-byte character, so a leftover
        // code would be misread. With cells = 1 both assignments hit the same cell.
        screen.chars[row][c] = screen.chars[row][c + cells - 1] = 0;  // bytes from here on, unless as below
        std::string bytes = screen.encoding.Encode(std::u32string(1, code)).bytes;
        if (bytes.size() == 4 && cells == 2 && screen.encoding.KeepsCharacters()) {  // a GB18030 four-byte character
            text[c] = text[c + 1] = CellOfFourBytes;
            screen.chars[row][c] = code | FirstCellOfFour;
            screen.chars[row][c + 1] = code | SecondCellOfFour;
            // With the loop's own step this passes both cells.
            ++c;
            continue;
        }
        // The bytes must fill exactly the cells the character had, or the columns after it would
        // shift. A one-cell character that encodes to two bytes becomes "?", a two-cell one that
        // encodes to one byte "?" and a blank.
        if (static_cast<std::int32_t>(bytes.size()) != cells) bytes = "?" + std::string(static_cast<std::size_t>(cells - 1), ' ');
        std::copy(bytes.begin(), bytes.end(), text + c);
        c += cells - 1;
    }
}

}  // namespace

// Any nonzero rendition sets its bit, so it comes back from KeptAttr as 1. Colour codes outside
// 0..255 are clamped to fit a byte.
KeptCell KeepCell(std::uint8_t byte, const CellAttr& attr) {
    std::uint8_t flags = 0;
    if (attr.bright) flags |= KeptFlags::Bright;
    if (attr.underline) flags |= KeptFlags::Underline;
    if (attr.blink) flags |= KeptFlags::Blink;
    if (attr.reverse) flags |= KeptFlags::Reverse;
    if (attr.conceal) flags |= KeptFlags::Conceal;
    return {byte, Code(attr.fg), Code(attr.bg), flags};
}

CellAttr KeptAttr(const KeptCell& cell) {
    CellAttr attr{cell.fg, cell.bg, (cell.flags & KeptFlags::Bright) ? 1 : 0};
    attr.underline = (cell.flags & KeptFlags::Underline) ? 1 : 0;
    attr.blink = (cell.flags & KeptFlags::Blink) ? 1 : 0;
    attr.reverse = (cell.flags & KeptFlags::Reverse) ? 1 : 0;
    attr.conceal = (cell.flags & KeptFlags::Conceal) ? 1 : 0;
    return attr;
}

KeptRow KeepRow(const ScreenBuffer& screen, std::int32_t row) {
    KeptRow kept;
    KeepRowInto(screen, row, kept);
    return kept;
}

void KeepRowInto(const ScreenBuffer& screen, std::int32_t row, KeptRow& into) {
    const std::int32_t shown = std::clamp(screen.rowLength[row], 0, screen.Cols());
    into.cells.resize(static_cast<std::size_t>(shown));
    // A look is packed once for each run of cells that share it (a flood keeps
    // every row that scrolls off). The pointers are read once: the kept bytes
    // may alias them, which would reload them for each cell.
    const std::uint8_t* const bytes = screen.text[row];
    const CellAttr* const looks = screen.attr[row];
    KeptCell* const cells = into.cells.data();
    // Padding bytes could differ between equal looks and make memcmp split a run.
    static_assert(std::has_unique_object_representations_v<CellAttr>, "looks compare as bytes");
    CellAttr runLook = DefaultAttr;
    KeptCell packed = KeepCell(' ', runLook);
    for (std::int32_t col = 0; col < shown; ++col) {
        if (std::memcmp(&looks[col], &runLook, sizeof(CellAttr)) != 0) {
            runLook = looks[col];
            packed = KeepCell(' ', runLook);
        }
        packed.byte = bytes[col];
        cells[col] = packed;
    }
    into.continues = screen.rowContinues[row];
    into.encoding = screen.encoding;
    // Clearing keeps the storage, which is reused below if its size fits.
    into.characters.clear();
    if (!screen.encoding.KeepsCharacters()) return;
    // Storage of the exact size: a full history of such rows stays small.
    std::size_t needed = 0;
    if (screen.encoding.KeepsBytes()) {  // GB18030: the four-byte characters' cells
        for (std::int32_t col = 0; col < shown; ++col) needed += screen.chars[row][col] != 0 ? 1 : 0;
        // Neither clear nor reserve gives memory back, so storage of another size is swapped away
        // first.
        if (into.characters.capacity() != needed) {
            std::vector<char32_t>().swap(into.characters);
            into.characters.reserve(needed);
        }
        for (std::int32_t col = 0; col < shown; ++col) {
            if (screen.chars[row][col] == 0) continue;
            // Set after the packing loop, which writes whole cells and would wipe the flag.
            into.cells[col].flags |= KeptFlags::FourBytes;
            into.characters.push_back(screen.chars[row][col]);
        }
        return;
    }
    for (std::int32_t col = 0; col < shown; ++col)
        if (screen.text[row][col] == CellHoldsCharacter) {
            const CellMarks marks = MarksAt(screen, row, col);
            // One entry for the character and one for each mark: two marks make three entries.
            needed += 1 + static_cast<std::size_t>(std::count_if(marks.begin(), marks.end(), [](char32_t mark) { return mark != 0; }));
        }
    if (into.characters.capacity() != needed) {
        std::vector<char32_t>().swap(into.characters);
        into.characters.reserve(needed);
    }
    for (std::int32_t col = 0; col < shown; ++col) {
        if (screen.text[row][col] != CellHoldsCharacter) continue;
        into.characters.push_back(screen.chars[row][col]);
        for (const char32_t mark : MarksAt(screen, row, col))
            if (mark != 0) into.characters.push_back(mark | KeptMarkBit);
    }
}

void PutRow(ScreenBuffer& screen, std::int32_t row, const KeptRow& kept) {
    BlankRow(screen, row);
    // A row kept from a wider screen is cut at this one's edge.
    const std::int32_t shown = std::min<std::int32_t>(static_cast<std::int32_t>(kept.cells.size()), screen.Cols());
    std::size_t next = 0;  // in kept.characters
    for (std::int32_t col = 0; col < shown; ++col) {
        screen.text[row][col] = kept.cells[col].byte;
        screen.attr[row][col] = KeptAttr(kept.cells[col]);
        // Kept bytes may have any value, so here the flag, not the byte, tells which cells own an
        // entry.
        if (kept.encoding.KeepsBytes()) {  // a GB18030 four-byte character's cell
            if ((kept.cells[col].flags & KeptFlags::FourBytes) && next < kept.characters.size()) {
                screen.chars[row][col] = kept.characters[next++];  // on a UTF-8 screen LayOutAgain reads it
            }
            continue;
        }
        // If the list runs out early, the cell keeps its byte but gets no character.
        if (kept.cells[col].byte != CellHoldsCharacter || next == kept.characters.size()) continue;
        screen.chars[row][col] = kept.characters[next++];
        // Marks follow their character and must all be consumed here, or the next cell would take
        // one as its character.
        if (next < kept.characters.size() && (kept.characters[next] & KeptMarkBit)) {
            MakeRoomForMarks(screen);
            for (char32_t& mark : screen.marks[row][col])
                if (next < kept.characters.size() && (kept.characters[next] & KeptMarkBit))
                    mark = kept.characters[next++] & ~KeptMarkBit;
        }
        while (next < kept.characters.size() && (kept.characters[next] & KeptMarkBit)) ++next;  // beyond what a cell keeps
    }
    // Needs the whole row in place, since it looks at neighbouring cells. Between two byte-keeping
    // encodings the bytes stay as they are.
    if (kept.encoding.KeepsBytes() != screen.encoding.KeepsBytes()) LayOutAgain(screen, row, kept.encoding, shown);
    screen.rowLength[row] = shown;
    screen.rowContinues[row] = kept.continues;
    screen.dirty.Mark(row);
}
