// TForm1: the main window. Owns the screen model, its off-screen picture,
// the connection and the input box; routes received data through the
// interpreter to the painter and keys and text back to the host.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "app_links.h"
#include "app_selection.h"
#include "connection/address.h"
#include "render/composition.h"
#include "render/painter.h"
#include "terminal/interpreter.h"
#include "terminal/screen_buffer.h"

class ConnectPrompts;
class InputBox;
class QKeyEvent;
class QLabel;
class QMouseEvent;
class QPainter;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QWheelEvent;
class Connection;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QToolBar* tlb1;
    QToolButton* btn1;         // "連線"
    QToolButton* btn2;         // "斷線"
    QToolButton* ToolButton3;  // "關於"
    QStackedWidget* pgc1;
    QWidget* ts1;        // the one page, filled by PaintBox1
    QWidget* PaintBox1;  // shows screenBitmap and the cursor mark
    InputBox* edt1;
    Connection* idt1;
    std::unique_ptr<ConnectPrompts> idt1Prompts;  // the dialogs it asks while connecting (SSH)
    QTimer* tmr1;    // focus keeper, 1000 ms
    QTimer* Timer1;  // cursor blink, 500 ms
    // A line at the foot of the window, shown only while it has something to
    // say: the target of the link under the mouse, else the status.
    QLabel* statusLine;

    ScreenBuffer screen;
    ParserState parserState;
    QImage screenBitmap;

    void FormCreate();
    void FormResize();
    void ts1Resize();
    void tmr1Timer();
    void idt1DataAvailable(const QByteArray& buffer);
    // The title and 斷線 follow the connection's state.
    void idt1StateChanged();
    void btn1Click();
    // Connects this window to a board address in any form the connect dialog
    // takes, as the dialog does: a link's target, the address given at start.
    void ConnectToAddress(const QString& address);
    void btn2Click();
    void ToolButton3Click();
    void Timer1Timer();
    void PaintBox1Paint(QPainter& canvas);
    void edt1Change();
    // The input method's composition began, changed or ended.
    void edt1CompositionChange();
    // True when the key was taken (written or a clipboard action).
    bool edt1KeyDown(QKeyEvent* key);
    // True when the key's character must not reach the box (CR).
    bool edt1KeyPress(QKeyEvent* key);
    void RenderScreen(bool redraw);
    // The status shown at the foot of the window ("已取消"); empty hides it.
    void ShowStatus(const QString& text);
    QString Status() const { return status; }

    // Clipboard: the selection on the screen, copy, and paste to the host.
    bool HasSelection() const { return hasSelection; }
    CellRange Selection() const { return selection; }
    void SelectCells(CellRange range);
    void ClearSelection();
    QString SelectedText() const;
    void CopySelection();
    // The selection, or the whole screen when there is none, with its colours.
    void CopyColourSelection();
    void PasteText(const QString& text);
    void SelectAll();

    // Links on the screen: the one under the mouse is underlined; a click
    // opens it (board addresses after a question), the context menu offers it.
    const ScreenLinks& Links() const { return links; }
    std::optional<Link> HoveredLink() const { return hoverLink; }
    void OpenLink(const Link& link);
    // The screen's context menu while it is open (nullptr otherwise).
    QMenu* ContextMenu() const { return contextMenu; }

    // The blink phase the mark is drawn in now (yellow when true).
    static bool CursorBlinkOn();
    // The cell geometry of the screen font now in use.
    CellGeometry ScreenCells() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceInputBox();
    // The composition laid out from the cursor cell (empty when none).
    ComposedLayout CompositionLayout() const;
    bool ScreenHasBlink() const;
    CellPos CellAt(QPoint point) const;
    void PaintBoxMouse(QMouseEvent* event);
    void PaintBoxWheel(QWheelEvent* event);
    void ShowContextMenu(CellPos cell, QPoint globalPos);
    // The link under a point of the paint box, if the point is on the screen.
    std::optional<Link> LinkUnder(QPoint point) const;
    // Closes the old session and starts connecting to `address`.
    void StartSession(const Address& address, const QString& origin);
    bool SelectedRowsChanged(const ScreenBuffer& before) const;
    // Shows the hovered link's target or the status, or hides the line.
    void UpdateStatusLine();

    QString status;

    bool blinkTextVisible = true;  // phase of blinking (SGR 5) text
    bool selecting = false;        // left button held on the screen
    bool hasSelection = false;
    CellPos selectionAnchor;
    CellRange selection;

    ScreenLinks links;
    std::optional<Link> hoverLink;
    std::optional<QPoint> mouseAt;      // over the paint box, for the hover after new data
    std::optional<Link> pressedLink;    // pressed on and not yet dragged off
    QPoint pressPoint;
    int wheelRemainder = 0;             // angle delta short of a whole notch (120)
    QPointer<QMenu> contextMenu;        // deletes itself when closed
};

extern TForm1* Form1;
