// SessionPage: one page of the window (ts1), showing one session. PaintBox1
// shows the session's picture and the cursor mark; the input box edt1 sits
// at the cursor cell, takes the keys and the input method's text for the
// session's host, and holds the page's own composition. The mouse selects,
// follows links and scrolls here. The page acts on its session only.
#pragma once

#include <QByteArray>
#include <QMenu>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QClipboard>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/app_keys.h"
#include "render/composition.h"
#include "session/session.h"

class InputBox;
class PageQuestions;
class PicturePreview;
class ScreenAccess;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QScrollBar;
class SearchBar;
class QWheelEvent;

class SessionPage : public QWidget {
    Q_OBJECT
public:
    // The page shows `session` and owns it.
    explicit SessionPage(Session* session, QWidget* parent = nullptr);
    ~SessionPage() override;

    Session* session;
    QWidget* PaintBox1;  // shows the session's picture and the cursor mark
    InputBox* edt1;
    ScreenAccess* PaintBox1Access;  // the screen as screen readers read it
    PicturePreview* picturePreview;  // pictures of the trusted picture links
    // Beside the screen while there is a history: dragged up, the picture shows it.
    QScrollBar* historyBar;
    // Over the screen's top while open: looks through the screen and the history.
    SearchBar* searchBar;

    // Every question the page asks its user goes through here: it opens only
    // while the page is shown (the window says when) and the user is not typing.
    PageQuestions* questions;

    // What a click on a link, or the menu's 開啟連結, does with it.
    std::function<void(const Link&)> openLink;
    // What a page key typed here asks of the window (never sent to the host).
    std::function<void(const KeyResult&)> pageCommand;
    // Adds the window's commands to the screen's menu: with the keys going
    // to the host, the menu is the keyboard's road to them.
    std::function<void(QMenu*)> windowCommands;

    // The page's title, as its tab says it: the name screen readers give its screen.
    void SetTitle(const QString& title);
    // The screen drawn in the face `family` (its size following the page)
    // and in `style`; the picture follows at once.
    void SetLook(const QString& family, const ScreenStyle& style);

    // Kept by the window while the page is hidden: data arrived, and the
    // errors its session raised, shown when the page is shown.
    bool unseenData = false;
    QStringList unseenErrors;

    // The screen follows the window: as many whole cells as fit at the fit
    // font size, told to the host, rather than the font following the window
    // at the screen's own size. Switched back, the screen has the size it had
    // before.
    bool ScreenFollowsWindow() const { return session->ScreenFollowsWindow(); }
    // The window command: switches it, and says so in the status line.
    void SetScreenFollowsWindow(bool on);
    // The fit font size, in points, from the preferences; 0: the size the
    // font has when the screen starts following the window.
    void SetFitFontSize(int points);

    // The pixels at the page's foot the window's status line covers when it
    // shows: the grid keeps above them while the page has the room.
    void SetFootRoom(int pixels) { footRoom = pixels; }

    void ts1Resize();
    // Paints `area` of the paint box: the picture and the cursor mark over it.
    void PaintBox1Paint(QPainter& canvas, const QRect& area);
    void edt1Change();
    // The input method's composition began, changed or ended.
    void edt1CompositionChange();
    // True when the key was taken (written or a clipboard action).
    bool edt1KeyDown(QKeyEvent* key);
    // True when the key's character must not reach the box (CR).
    bool edt1KeyPress(QKeyEvent* key);

    void CopySelection();
    // The selection, or the whole screen when there is none, with its colours.
    void CopyColourSelection();
    // Text for the host as if typed, paced, with line ends as Enter sends
    // them; several lines or control characters ask first. `raw` sends the
    // control characters as they are.
    void PasteText(const QString& text, bool raw = false);
    // The clipboard's content: the board's own bytes of our colour copy when
    // it holds them, else its text; asked first as PasteText asks.
    void PasteFrom(QClipboard::Mode mode, bool raw = false);
    // Which pastes ask first (the window's preferences).
    PasteQuestionRule pasteQuestions;
    // The screen's context menu while it is open (nullptr otherwise).
    QMenu* ContextMenu() const { return contextMenu; }
    // What is said over the dimmed screen after a failed attempt or 斷線 (empty: nothing).
    QString Notice() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The session drew these pixels anew (none: only the cursor mark changed).
    void PictureChanged(const QRegion& pixels);
    // Runs `paste` when it may go: it needs no question, or the user said
    // yes. The question counts the characters that would go as "?".
    void WhenPasteAgreed(const PasteShape& shape, bool raw, const std::function<int()>& unmappable,
                         std::function<void()> paste);
    // Asks the paint box to repaint these pixels and the cursor mark's old and new cell.
    void UpdateScreenArea(const QRegion& pixels);
    // The cell the cursor mark is drawn in now; empty when none is shown.
    QRect MarkCell() const;
    // The pointer over the screen: a hand on a link, else what a
    // mouse-browsing click there does.
    void UpdatePointer();
    void PlaceInputBox();
    // The history bar's range and place follow the history and the picture.
    void UpdateHistoryBar();
    void PlaceSearchBar();
    // Repaints the whole screen when the notice changed.
    void UpdateNotice();
    // The composition laid out from the cursor cell (empty when none).
    ComposedLayout CompositionLayout() const;
    void PaintBoxMouse(QMouseEvent* event);
    void PaintBoxWheel(QWheelEvent* event);
    void ShowContextMenu(CellPos cell, QPoint globalPos);
    // Where a link's cells are on the desktop.
    QRect LinkArea(const Link& link) const;
    // The screen's menu entries that preview a picture: the link's under the
    // pointer, else each picture link on the screen (the keyboard's way).
    void AddPictureEntries(QMenu* menu, const Link* underPointer);
    static bool OpensScreenMenu(const QKeyEvent* key);
    // The screen's menu below the cursor cell, its first usable entry active.
    void ShowScreenMenuAtCursor();

    bool pressEndedSelection = false;  // the button's press dropped a selection
    bool selecting = false;  // left button held on the screen
    CellPos selectionAnchor;
    std::optional<Link> pressedLink;  // pressed on and not yet dragged off
    QPoint pressPoint;
    int wheelRemainder = 0;       // angle delta short of a whole notch (120)
    QPointer<QMenu> contextMenu;  // deletes itself when closed
    std::optional<QPoint> pointerAt;  // over the screen, for the pointer's shape
    QRegion markCells;                // the cells the cursor mark shows in on the paint box
    bool paintedComposition = false;  // the last paint drew a composition
    QString shownNotice;              // over the dimmed screen; empty when it is live
    QString screenFamily;             // the screen face
    int footRoom = 0;
    bool following = false;           // the session's ScreenFollowsWindow() as last laid out
    int fixedFitPoints = 0;           // the preferences' fit font size; 0: none fixed
    int fitPoints = 0;                // the font size the screen follows the window at
    WindowSize sizeBeforeFit{ScreenCols, ScreenRows};  // the screen's size once the font follows again
};
