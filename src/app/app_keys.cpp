// TranslateKey: key + modifiers -> bytes for the host or a clipboard action.
#include "app/app_keys.h"

#include "session/selection.h"
#include "render/big5.h"

namespace {

const KeyBytes* Find(const auto& table, int key) {
    for (const KeyBytes& entry : table)
        if (entry.key == key) return &entry;
    return nullptr;
}

KeyResult Send(std::string bytes) { return {KeyAction::Send, std::move(bytes)}; }

}  // namespace

KeyResult TranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;

    // Clipboard keys come first: Ctrl+ and Shift+Insert must not send Insert.
    if (ctrl && shift && !alt && key == Qt::Key_C) return {KeyAction::Copy, {}};
    if (ctrl && shift && !alt && key == Qt::Key_A) return {KeyAction::CopyColour, {}};
    if (ctrl && !shift && !alt && key == Qt::Key_Insert) return {KeyAction::Copy, {}};
    if (ctrl && shift && !alt && key == Qt::Key_V) return {KeyAction::Paste, {}};
    if (shift && !ctrl && !alt && key == Qt::Key_Insert) return {KeyAction::Paste, {}};

    if (const KeyBytes* entry = Find(TableKeys, key)) return Send(std::string(entry->bytes));
    if (key == Qt::Key_Tab && shift) return Send("\x1b[Z");
    if (const KeyBytes* entry = Find(BoardKeys, key)) return Send(std::string(entry->bytes));

    if (ctrl && !alt) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return Send(std::string(1, char(key - Qt::Key_A + 1)));
        if (const KeyBytes* entry = Find(ControlPunctuation, key)) return Send(std::string(entry->bytes));
        return {};
    }

    if (alt && !ctrl) {
        QString typed = text;
        if ((typed.isEmpty() || !typed.front().isPrint()) && key >= 0x20 && key <= 0x7e) {
            const QChar c(key);
            typed = shift ? QString(c) : QString(c).toLower();
        }
        if (!typed.isEmpty() && typed.front().isPrint()) return Send("\x1b" + UnicodeToBig5Uao(typed));
    }
    return {};
}

int KeyRepeatOverPair(const ScreenBuffer& screen, int key) {
    const int row = screen.cursorRow;
    const int col = screen.cursorCol;
    if (row < 0 || row >= ScreenRows || col < 0 || col >= ScreenCols) return 1;
    const auto isPair = [&](int first) {
        if (first < 0) return false;
        const CellRange character = CharacterAt(screen, {row, first});
        return character.first.col == first && character.last.col == first + 1;
    };
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Backspace:
        return isPair(col - 2) ? 2 : 1;
    case Qt::Key_Right:
    case Qt::Key_Delete:
        return isPair(col) ? 2 : 1;
    default:
        return 1;
    }
}
