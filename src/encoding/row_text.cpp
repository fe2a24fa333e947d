// Pairs a row's cells into characters: byte pairs through the screen's
// encoding, UTF-8 cells as kept, and the halves of a pair split across a
// row end. Nothing else in the program pairs cells.
#include "encoding/row_text.h"

#include <algorithm>

namespace {

// A GB18030 screen's four-byte character kept in a cell (FirstCellOfFour or
// SecondCellOfFour with its code), or 0 for a byte cell.
char32_t FourBytesAt(const ScreenBuffer& screen, int row, int col) {
    return screen.encoding.KeepsCharacters() ? screen.chars[row][col] : 0;
}

// The code of the pair whose lead ends row `row` and whose trail starts the next.
char32_t SplitPair(const ScreenBuffer& screen, int row) {
    if (const char32_t four = FourBytesAt(screen, row, screen.Cols() - 1)) return four & CodeOfFour;
    const char pair[2] = {static_cast<char>(screen.text[row][screen.Cols() - 1]), static_cast<char>(screen.text[row + 1][0])};
    return screen.encoding.DecodeAt(std::string_view(pair, 2)).code;
}

// The byte character at column c of a row's shown bytes `s`, as the screen
// pairs them: a four-byte character in its two cells, and bytes never paired
// into the cells of one.
ByteCharacter ByteCharacterAt(const ScreenBuffer& screen, int row, std::string_view s, int c) {
    const int length = static_cast<int>(s.size());
    if (const char32_t four = FourBytesAt(screen, row, c)) {
        if ((four & FirstCellOfFour) && c + 1 < length && (FourBytesAt(screen, row, c + 1) & SecondCellOfFour))
            return {2, four & CodeOfFour};
        return {1, U' '};  // a half whose other half was written over, or is not shown
    }
    int end = c + 1;
    if (screen.encoding.KeepsCharacters())
        while (end < length && end < c + 4 && FourBytesAt(screen, row, end) == 0) ++end;
    else
        end = length;
    return screen.encoding.DecodeAt(s.substr(static_cast<std::size_t>(c), static_cast<std::size_t>(end - c)));
}

void AddByteCharacters(const ScreenBuffer& screen, int row, const PairStarts& starts, std::vector<RowCharacter>& out) {
    const std::string_view s = RowText(screen, row);
    const int length = static_cast<int>(s.size());
    int c = starts[row];
    if (c == 1 && length > 0) out.push_back({0, 1, SplitPair(screen, row - 1), {}, CharacterPart::RightHalf});
    const bool splitAtEnd = row + 1 < screen.Rows() && starts[row + 1] == 1;
    while (c < length) {
        const ByteCharacter character = ByteCharacterAt(screen, row, s, c);
        if (c == screen.Cols() - 1 && splitAtEnd)
            out.push_back({c, 1, SplitPair(screen, row), {}, CharacterPart::LeftHalf});
        else
            out.push_back({c, character.length, character.code});
        c += character.length;
    }
}

// A UTF-8 row: ASCII in the cell's byte, anything else in its character;
// a half of a wide character whose other half was overwritten reads blank.
void AddCellCharacters(const ScreenBuffer& screen, int row, std::vector<RowCharacter>& out) {
    const int length = static_cast<int>(RowText(screen, row).size());
    const std::uint8_t* text = screen.text[row];
    for (int c = 0; c < length;) {
        if (text[c] < CellHoldsCharacter) {
            out.push_back({c, 1, text[c]});
            ++c;
            continue;
        }
        if (text[c] == CellHoldsCharacter) {
            const char32_t code = screen.chars[row][c];
            const bool wide = c + 1 < screen.Cols() && text[c + 1] == CellHoldsRightHalf;
            if (wide && c + 1 < length) {
                out.push_back({c, 2, code, MarksAt(screen, row, c)});
                c += 2;
                continue;
            }
            // A wide character cut short (its right half overwritten or past
            // the row's shown text) is no character.
            if (wide || screen.encoding.CellWidth(code) == 2)
                out.push_back({c, 1, U' '});
            else
                out.push_back({c, 1, code, MarksAt(screen, row, c)});
            ++c;
            continue;
        }
        out.push_back({c, 1, U' '});  // a right half alone
        ++c;
    }
}

}  // namespace

std::string_view RowText(const ScreenBuffer& screen, int row) {
    const std::int32_t length = screen.rowLength[row];
    const int shown = length <= 0 ? 0 : (length > screen.Cols() ? screen.Cols() : static_cast<int>(length));
    return {reinterpret_cast<const char*>(screen.text[row]), static_cast<size_t>(shown)};
}

PairStarts FindPairStarts(const ScreenBuffer& screen) {
    PairStarts starts{};
    if (!screen.encoding.KeepsBytes()) return starts;
    for (int r = 1; r < screen.Rows(); ++r) {
        if (!screen.rowContinues[r] || screen.rowLength[r] <= 0) continue;
        // The row above, paired from its own start: does its last byte stand alone?
        const std::string_view above = RowText(screen, r - 1);
        if (above.size() != static_cast<std::size_t>(screen.Cols())) continue;
        int c = starts[r - 1];
        while (c + 1 < static_cast<int>(above.size())) c += ByteCharacterAt(screen, r - 1, above, c).length;
        const bool lead = (FourBytesAt(screen, r - 1, c) & FirstCellOfFour) ||
                          (FourBytesAt(screen, r - 1, c) == 0 && static_cast<unsigned char>(above[static_cast<std::size_t>(c)]) >= 0x80);
        if (c == screen.Cols() - 1 && lead) starts[r] = 1;
    }
    return starts;
}

std::vector<RowCharacter> RowCharacters(const ScreenBuffer& screen, int row, const PairStarts& starts) {
    std::vector<RowCharacter> out;
    out.reserve(static_cast<std::size_t>(screen.Cols()));
    if (screen.encoding.KeepsBytes())
        AddByteCharacters(screen, row, starts, out);
    else
        AddCellCharacters(screen, row, out);
    return out;
}

std::vector<RowCharacter> RowCharacters(const ScreenBuffer& screen, int row) {
    return RowCharacters(screen, row, FindPairStarts(screen));
}

std::u32string CharactersText(const std::vector<RowCharacter>& characters) {
    std::u32string text;
    text.reserve(characters.size());
    for (const RowCharacter& c : characters) {
        if (c.part == CharacterPart::RightHalf) continue;  // read with its left half
        text += c.code;
        for (const char32_t mark : c.marks)
            if (mark != 0) text += mark;
    }
    return text;
}

std::u32string RowString(const ScreenBuffer& screen, int row) { return CharactersText(RowCharacters(screen, row)); }

const RowCharacter* CharacterCovering(const std::vector<RowCharacter>& characters, int col) {
    const auto it = std::upper_bound(characters.begin(), characters.end(), col,
                                     [](int c, const RowCharacter& character) { return c < character.col; });
    if (it == characters.begin()) return nullptr;
    const RowCharacter& found = *(it - 1);
    return col < found.col + found.cells ? &found : nullptr;
}
