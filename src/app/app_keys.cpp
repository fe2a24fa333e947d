// TranslateKey: key + modifiers -> bytes for the host, a clipboard action or a page command.
#include "app/app_keys.h"

#include "session/selection.h"
#include "render/big5.h"

namespace {

// Decides what a key press means by an ordered chain in which the first match wins: page commands,
// clipboard and window commands, history scrolling, the toolbar's keys, the byte tables, then Ctrl
// and Alt combinations. The result carries bytes or a command with its arguments; a default result
// leaves the key to the input box. A separate check reads the cells around the cursor to tell
// whether a movement or deletion sequence goes out once or twice.
const KeyBytes* Find(const auto& table, int key) {
    for (const KeyBytes& entry : table)
        if (entry.key == key) return &entry;
    return nullptr;
}

KeyResult Send(std::string bytes) { return {KeyAction::Send, std::move(bytes)}; }

KeyResult Page(PageCommand command, int number = 0) { return {KeyAction::Page, {}, command, number}; }


}  // namespace

KeyResult TranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text, const Encoding& encoding) {
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;

    // Page keys come first: they move between the window's pages, never to a host.
    if (ctrl && shift && !alt) {
        switch (key) {
        case Qt::Key_T: return Page(PageCommand::New);
        case Qt::Key_W: return Page(PageCommand::Close);
        case Qt::Key_D: return Page(PageCommand::Duplicate);
        case Qt::Key_R: return Page(PageCommand::Reconnect);
        case Qt::Key_Tab:
        // Qt reports Tab with Shift held as Backtab, so both codes are taken.
        case Qt::Key_Backtab: return Page(PageCommand::Previous);
        default: break;
        }
    }
    if (ctrl && !shift && !alt) {
        if (key == Qt::Key_Tab || key == Qt::Key_PageDown) return Page(PageCommand::Next);
        if (key == Qt::Key_PageUp) return Page(PageCommand::Previous);
    }
    if (alt && !ctrl && !shift && key >= Qt::Key_1 && key <= Qt::Key_9) return Page(PageCommand::GoTo, key - Qt::Key_0);

    // Clipboard keys come first: Ctrl+ and Shift+Insert must not send Insert.
    const QKeyCombination pressed(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier),
                                  Qt::Key(key));
    // The comparison is exact, so `pressed` holds only Shift, Ctrl and Alt; a keypad flag left in
    // it would stop the match.
    if (pressed == WindowKeys::Copy) return {KeyAction::Copy, {}};
    if (pressed == WindowKeys::CopyColour) return {KeyAction::CopyColour, {}};
    if (ctrl && !shift && !alt && key == Qt::Key_Insert) return {KeyAction::Copy, {}};
    if (pressed == WindowKeys::Paste) return {KeyAction::Paste, {}};
    if (shift && !ctrl && !alt && key == Qt::Key_Insert) return {KeyAction::Paste, {}};
    if (pressed == WindowKeys::SelectAll) return {KeyAction::SelectAll, {}};
    if (pressed == WindowKeys::Search) return {KeyAction::Search, {}};
    if (pressed == WindowKeys::SaveArticle) return {KeyAction::SaveArticle, {}};
    if (pressed == WindowKeys::ScreenFit) return {KeyAction::ScreenFit, {}};
    // Shift with PgUp, PgDn, Up and Down moves through what scrolled off.
    if (shift && !ctrl && !alt) {
        const int pages = key == Qt::Key_PageUp ? 1 : key == Qt::Key_PageDown ? -1 : 0;
        const int rows = key == Qt::Key_Up ? 1 : key == Qt::Key_Down ? -1 : 0;
        if (pages != 0 || rows != 0) {
            KeyResult history{KeyAction::History, {}};
            history.historyRows = rows;
            history.historyPages = pages;
            return history;
        }
    }
    // Returned as no action before the Ctrl rule below, which would otherwise send Ctrl+Shift+O as
    // byte 0F.
    for (const QKeyCombination command : WindowKeys::Buttons)
        if (pressed == command) return {};

    if (const KeyBytes* entry = Find(TableKeys, key)) return Send(std::string(entry->bytes));
    // Must come before BoardKeys, whose Tab entry ignores Shift and would send a plain tab.
    if (key == Qt::Key_Tab && shift) return Send("\x1b[Z");
    if (const KeyBytes* entry = Find(BoardKeys, key)) return Send(std::string(entry->bytes));

    if (ctrl && !alt) {
        // Ctrl+C gives 3, Ctrl+Z gives 26. Shift is not looked at, so a Ctrl+Shift+letter not
        // claimed above sends the same byte.
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return Send(std::string(1, char(key - Qt::Key_A + 1)));
        if (const KeyBytes* entry = Find(ControlPunctuation, key)) return Send(std::string(entry->bytes));
        return {};
    }

    if (alt && !ctrl) {
        QString typed = text;
        // With Alt held the text may be empty or a control character; the character is then
        // rebuilt from the key code, which for letters is the capital: Alt+A gives "a",
        // Alt+Shift+A gives "A".
        if ((typed.isEmpty() || !typed.front().isPrint()) && key >= 0x20 && key <= 0x7e) {
            const QChar c(key);
            typed = shift ? QString(c) : QString(c).toLower();
        }
        if (!typed.isEmpty() && typed.front().isPrint()) return Send("\x1b" + encoding.Encode(CodePoints(typed)).bytes);
    }
    return {};
}

int KeyRepeatOverPair(const ScreenBuffer& screen, int key) {
    const int row = screen.cursorRow;
    const int col = screen.cursorCol;
    // A cursor outside the screen has no character beside it, so the key is sent once.
    if (row < 0 || row >= screen.Rows() || col < 0 || col >= screen.Cols()) return 1;
    // True only when a character starts exactly at `first` and covers two cells; a column inside a
    // pair or left of the screen gives false.
    const auto isPair = [&](int first) {
        if (first < 0) return false;
        const CellRange character = CharacterAt(screen, {row, first});
        return character.first.col == first && character.last.col == first + 1;
    };
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        // With the cursor at column 10 the pair must fill columns 8 and 9.
        return isPair(col - 2) ? 2 : 1;
    case Qt::Key_Right:
    case Qt::Key_Delete:
        return isPair(col) ? 2 : 1;
    default:
        return 1;
    }
}
