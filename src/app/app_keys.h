// What a key press on the input box means for the host: fixed byte
// sequences for the navigation, editing, function and control keys, or a
// clipboard action, or a command for the window's pages. Plain text is not
// handled here (it lands in the box).
// Knows nothing of windows or the connection.
#pragma once

#include <QKeyCombination>
#include <Qt>
#include <QString>
#include <string>
#include <string_view>

#include "terminal/screen_buffer.h"

struct KeyBytes {
    int key;  // Qt::Key
    std::string_view bytes;
};

// Enter and the navigation keys: sent whatever Shift, Ctrl or Alt say (but
// Ctrl+PgUp and Ctrl+PgDn, which are page keys, and Shift+PgUp, Shift+PgDn,
// Shift+Up and Shift+Down, which move through the history).
inline constexpr KeyBytes TableKeys[] = {
    {Qt::Key_Return, "\r"},           {Qt::Key_Enter, "\r"},  // keypad Enter
    {Qt::Key_Up, "\x1b[A"},           {Qt::Key_Left, "\x1b[D"},
    {Qt::Key_Down, "\x1b[B"},         {Qt::Key_Right, "\x1b[C"},
    {Qt::Key_End, "\x1b[4~"},         {Qt::Key_Home, "\x1b[1~"},
    {Qt::Key_Delete, "\x1b[3~"},      {Qt::Key_PageUp, "\x1b[5~"},
    {Qt::Key_PageDown, "\x1b[6~"},
};

// Keys a board needs beyond those: correcting, leaving menus, F-keys.
inline constexpr KeyBytes BoardKeys[] = {
    {Qt::Key_Backspace, "\x08"},  {Qt::Key_Tab, "\x09"},       {Qt::Key_Escape, "\x1b"},
    {Qt::Key_Insert, "\x1b[2~"},  {Qt::Key_Backtab, "\x1b[Z"},
    {Qt::Key_F1, "\x1bOP"},       {Qt::Key_F2, "\x1bOQ"},      {Qt::Key_F3, "\x1bOR"},
    {Qt::Key_F4, "\x1bOS"},       {Qt::Key_F5, "\x1b[15~"},    {Qt::Key_F6, "\x1b[17~"},
    {Qt::Key_F7, "\x1b[18~"},     {Qt::Key_F8, "\x1b[19~"},    {Qt::Key_F9, "\x1b[20~"},
    {Qt::Key_F10, "\x1b[21~"},    {Qt::Key_F11, "\x1b[23~"},   {Qt::Key_F12, "\x1b[24~"},
};

// Ctrl with a punctuation key: the control bytes 00 and 1B..1F.
inline constexpr KeyBytes ControlPunctuation[] = {
    {Qt::Key_BracketLeft, "\x1b"}, {Qt::Key_Backslash, "\x1c"},  {Qt::Key_BracketRight, "\x1d"},
    {Qt::Key_AsciiCircum, "\x1e"}, {Qt::Key_Underscore, "\x1f"}, {Qt::Key_At, std::string_view("\0", 1)},
    {Qt::Key_Space, std::string_view("\0", 1)},
};

enum class KeyAction {
    None,   // not ours: the key goes on to the box
    Send,   // write `bytes`
    Copy,   // copy the screen selection
    CopyColour,  // copy the selection, or the whole screen, with its colours
    Paste,  // send the clipboard's text
    SelectAll,  // select the whole screen
    Page,   // a command for the window's pages: `page`
    History,  // show the history `historyRows` rows further back (negative: forward)
    Search,   // open the search bar over the screen and the history
    SaveArticle,  // read the whole article off the board's reader
    ScreenFit,    // switch the page between the font and the screen following the window
};

// What a page key asks of the window; none of them reaches a host.
enum class PageCommand {
    New,        // Ctrl+Shift+T: a new page, with the connect dialog for it
    Close,      // Ctrl+Shift+W
    Next,       // Ctrl+Tab, Ctrl+PgDn
    Previous,   // Ctrl+Shift+Tab, Ctrl+PgUp
    GoTo,       // Alt+1 .. Alt+9: page `pageNumber` (1 the first)
    Duplicate,  // Ctrl+Shift+D: a new page to the same address
    Reconnect,  // Ctrl+Shift+R
};

// The window's own commands. Boards use Ctrl+letters, plain keys, F-keys
// and arrows, so these are Ctrl+Shift+letters beside the page keys (T, W,
// D, R), the clipboard's (C, A, V), the search's (F), 下載文章's (E) and the
// grid's (G); TranslateKey never sends them.
namespace WindowKeys {
inline constexpr QKeyCombination Connect(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_O);
inline constexpr QKeyCombination Disconnect(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_X);
inline constexpr QKeyCombination Sites(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_S);
inline constexpr QKeyCombination About(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_H);
inline constexpr QKeyCombination Copy(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_C);
inline constexpr QKeyCombination CopyColour(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A);
inline constexpr QKeyCombination Paste(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V);
inline constexpr QKeyCombination SelectAll(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_L);
inline constexpr QKeyCombination Search(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_F);
inline constexpr QKeyCombination Preferences(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P);
inline constexpr QKeyCombination SaveArticle(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_E);
inline constexpr QKeyCombination ScreenFit(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_G);
// The toolbar buttons' keys, left to the buttons' shortcuts.
inline constexpr QKeyCombination Buttons[] = {Connect, Disconnect, Sites, Preferences, About};
}  // namespace WindowKeys

// Every key the window keeps for itself, with what it does, as the
// preferences window lists them (UTF-8). Keys in QKeySequence's portable text.
struct WindowKeyEntry {
    const char* keys;     // one or more, ", " between them
    const char* command;
    bool keyTable = true;  // TranslateKey keeps it from the host; else the page catches it first
};
inline constexpr WindowKeyEntry WindowKeyList[] = {
    {"Ctrl+Shift+O", "連線"},
    {"Ctrl+Shift+X", "斷線"},
    {"Ctrl+Shift+S", "站台選單"},
    {"Ctrl+Shift+P", "設定"},
    {"Ctrl+Shift+H", "關於"},
    {"Ctrl+Shift+T", "開新分頁（連線對話框）"},
    {"Ctrl+Shift+W", "關閉分頁"},
    {"Ctrl+Tab, Ctrl+PgDown", "下一個分頁"},
    {"Ctrl+Shift+Tab, Ctrl+PgUp", "上一個分頁"},
    {"Alt+1, Alt+2, Alt+3, Alt+4, Alt+5, Alt+6, Alt+7, Alt+8, Alt+9", "第 N 個分頁"},
    {"Ctrl+Shift+D", "以同一位址開新分頁"},
    {"Ctrl+Shift+R", "重新連線"},
    {"Ctrl+Shift+C, Ctrl+Ins", "複製"},
    {"Ctrl+Shift+A", "複製（含色彩）"},
    {"Ctrl+Shift+V, Shift+Ins", "貼上"},
    {"Ctrl+Shift+L", "全選"},
    {"Ctrl+Shift+F", "搜尋畫面與捲動紀錄"},
    {"Ctrl+Shift+G", "畫面隨視窗大小（格數隨視窗增減）與字型隨視窗大小之間切換"},
    {"Shift+PgUp, Shift+PgDown", "捲動紀錄往前、往後一頁"},
    {"Shift+Up, Shift+Down", "捲動紀錄往前、往後一行"},
    {"Menu, Shift+F10", "畫面選單", false},
    {"Esc", "停止貼上或重新連線的倒數（沒有時送給主機）", false},
};

struct KeyResult {
    KeyAction action = KeyAction::None;
    std::string bytes;
    PageCommand page = PageCommand::New;  // with KeyAction::Page
    int pageNumber = 0;                   // with PageCommand::GoTo
    int historyRows = 0;                  // with KeyAction::History: rows,
    int historyPages = 0;                 // and screens of rows, further back
};

// `text` is what the key would type (used for Alt with a printable key),
// sent in the board's `encoding`.
KeyResult TranslateKey(int key, Qt::KeyboardModifiers modifiers, const QString& text,
                       const Encoding& encoding = Encoding());

// With double-byte keys on, Left and Backspace, Right and Delete go over a
// whole character: 2 when the character on that side of the host's cursor
// is a double-byte pair (its sequence is sent twice), else 1.
int KeyRepeatOverPair(const ScreenBuffer& screen, int key);
