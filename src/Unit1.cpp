// The main window: layout and screen font, the connect/disconnect/About
// commands, received data -> interpreter -> painter, the blinking cursor
// mark with the input box at the cursor cell, the input method's composing
// text drawn there, keys and text to the host, and the screen selection with
// copy and paste.
#include "Unit1.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QInputMethod>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "Unit2.h"
#include "Unit3.h"
#include "app_error_box.h"
#include "app_font_size.h"
#include "app_input_box.h"
#include "app_keys.h"
#include "app_peer_text.h"
#include "app_ssh_dialogs.h"
#include "app_strtoint.h"
#include "render/big5.h"
#include "connection/connection.h"
#include "connection/failure_text.h"

TForm1* Form1 = nullptr;

// The icons live in this library; a static library's resources must be
// registered by hand.
static void InitResources() { Q_INIT_RESOURCE(zbbs); }

namespace {

// Angle delta of one notch of a mouse wheel.
constexpr int WheelNotch = 120;

// The blink phase: one for the program, flipped by every cursor tick only.
bool blinkOn = false;

const QString ScreenFontFamily = QString::fromUtf8("細明體");

QToolButton* MakeToolButton(const char* caption, const char* icon, QToolBar* bar) {
    auto* button = new QToolButton(bar);
    button->setText(QString::fromUtf8(caption));
    button->setIcon(QIcon(QString::fromUtf8(icon)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

// The address in `text`; throws the error box's text when it is not one.
ParsedAddress ReadAddress(const QString& text) {
    ParsedAddress parsed = ParseAddress(text.toStdString());
    if (!parsed.error.empty())
        throw ConnectionError(FailureText(Failure::BadAddress, QString::fromStdString(parsed.error)).toStdString());
    return parsed;
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
    InitResources();
    setWindowTitle(QString::fromUtf8(ApplicationTitle));
    setWindowIcon(QIcon(QStringLiteral(":/icons/zbbs.svg")));
    setObjectName(QStringLiteral("TForm1"));
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);
    setPalette(black);
    QFont windowFont(ScreenFontFamily);
    windowFont.setPixelSize(15);
    setFont(windowFont);
    resize(980, 743);
    move(0, 0);

    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(32, 32));
    tlb1->setStyleSheet(QStringLiteral(
        "#tlb1 { border: none; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #a6caf0, stop:1 #c0c0c0); }"
        "QToolButton { color: #800000; font-family: \"細明體\"; font-size: 12px; }"));
    btn1 = MakeToolButton("連線", ":/icons/connect.svg", tlb1);
    btn2 = MakeToolButton("斷線", ":/icons/disconnect.svg", tlb1);
    ToolButton3 = MakeToolButton("關於", ":/icons/about.svg", tlb1);

    pgc1 = new QStackedWidget(this);
    pgc1->setGeometry(8, 54, 823, 683);
    ts1 = new QWidget;
    ts1->setWindowTitle(QStringLiteral("VT100 Screen"));
    pgc1->addWidget(ts1);
    PaintBox1 = new QWidget(ts1);
    PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
    PaintBox1->setMouseTracking(true);  // the link under the mouse shows without a button held
    QFont screenFont(ScreenFontFamily);
    screenFont.setPointSize(MinScreenFontSize);
    PaintBox1->setFont(screenFont);

    edt1 = new InputBox(this);
    edt1->setFrame(false);
    edt1->setStyleSheet(QStringLiteral("background: black; color: black; border: none; padding: 0px;"));
    edt1->setFont(windowFont);
    edt1->setGeometry(0, 0, 0, 0);

    idt1 = new Connection(this);
    idt1Prompts = std::make_unique<DialogPrompts>(this);
    idt1->SetPrompts(idt1Prompts.get());
    btn2->setEnabled(false);  // nothing to disconnect yet
    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setStyleSheet(QStringLiteral(
        "#statusLine { background: #f0f0f0; color: black; border: 1px solid #808080; padding: 2px 6px; }"));
    statusLine->setAttribute(Qt::WA_TransparentForMouseEvents);  // the screen under it keeps its hover
    statusLine->hide();
    tmr1 = new QTimer(this);
    tmr1->setInterval(1000);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);

    // Every handler runs guarded: an error it raises ends in the error box.
    connect(btn1, &QToolButton::clicked, this, [this] { RunHandler([this] { btn1Click(); }); });
    connect(btn2, &QToolButton::clicked, this, [this] { RunHandler([this] { btn2Click(); }); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { RunHandler([this] { ToolButton3Click(); }); });
    connect(idt1, &Connection::DataAvailable, this,
            [this](const QByteArray& data) { RunHandler([&] { idt1DataAvailable(data); }); });
    connect(idt1, &Connection::StateChanged, this, [this] { RunHandler([this] { idt1StateChanged(); }); });
    connect(idt1, &Connection::ConnectFailed, this, [](const QString& message) { ShowErrorBox(message); });
    connect(idt1, &Connection::Broken, this, [](const QString& message) { ShowErrorBox(message); });
    // The user's own no to a password or a host key ends the attempt quietly.
    connect(idt1, &Connection::ConnectCancelled, this, [this] { ShowStatus(QString::fromUtf8("已取消")); });
    connect(tmr1, &QTimer::timeout, this, [this] { RunHandler([this] { tmr1Timer(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { RunHandler([this] { Timer1Timer(); }); });
    connect(edt1, &QLineEdit::textChanged, this, [this] { RunHandler([this] { edt1Change(); }); });
    connect(edt1, &InputBox::CompositionChanged, this, [this] { RunHandler([this] { edt1CompositionChange(); }); });
    ts1->installEventFilter(this);
    PaintBox1->installEventFilter(this);
    edt1->installEventFilter(this);

    // Never smaller than the 80 x 24 grid at the smallest screen font.
    setMinimumSize(ScreenGridSize(ScreenFontFamily, MinScreenFontSize) + QSize(8, 54));

    ClearScreen(screen);
    FormCreate();
    tmr1->start();
    Timer1->start();
}

TForm1::~TForm1() { idt1->SetPrompts(nullptr); }  // the dialogs go before the connection

void TForm1::FormCreate() {
    // Qt widgets are double-buffered already; the screen starts blank and
    // the page's first resize sizes the font and renders it.
    edt1->setFocus();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RunHandler([this] { FormResize(); });
}

void TForm1::FormResize() {
    tlb1->setGeometry(0, 0, width(), 51);
    // The page control fills the client area below the toolbar, no further.
    pgc1->setGeometry(8, 54, std::max(0, width() - 8), std::max(0, height() - 54));
    UpdateStatusLine();
}

void TForm1::ShowStatus(const QString& text) {
    status = text;
    UpdateStatusLine();
}

void TForm1::UpdateStatusLine() {
    // A link's whole target, however long: what a click opens is what it says.
    const QString text = hoverLink ? QString::fromStdString(hoverLink->target) : status;
    if (text.isEmpty()) {
        statusLine->hide();
        return;
    }
    // Over the foot of the page, as wide as the text needs and the window allows.
    const int margins = 2 * 8 + 14;
    const int width = std::max(1, this->width() - margins);
    SetPeerText(statusLine, BreakIntoLines(text, statusLine->fontMetrics(), width), ScreenRows * ScreenCols * 2);
    statusLine->adjustSize();
    statusLine->move(8, std::max(0, height() - statusLine->height()));
    statusLine->show();
    statusLine->raise();
}

void TForm1::ts1Resize() {
    PaintBox1->setGeometry(ts1->rect());
    const int points = ScreenFontSize(ts1->size(), [](int size) { return ScreenGridSize(ScreenFontFamily, size); });
    QFont font = PaintBox1->font();
    font.setPointSize(points);
    PaintBox1->setFont(font);
    RenderScreen(true);
    PlaceInputBox();
}

void TForm1::tmr1Timer() {
    if (!edt1->hasFocus()) edt1->setFocus();
}

void TForm1::idt1DataAvailable(const QByteArray& buffer) {
    // Every chunk the connection delivers is shown, also the host's last
    // words before it closed; after our own disconnect none arrive.
    ScreenBuffer* before = nullptr;
    std::unique_ptr<ScreenBuffer> snapshot;
    if (hasSelection) {
        snapshot = std::make_unique<ScreenBuffer>(screen);
        before = snapshot.get();
    }
    ParseTerminalData(screen, parserState, std::string_view(buffer.constData(), buffer.size()),
                      [this](std::string_view answer) { idt1->WriteAnswer(answer); });
    if (before && SelectedRowsChanged(*before)) hasSelection = false;
    RenderScreen(true);
    PlaceInputBox();
}

void TForm1::btn1Click() {
    edt1->CancelComposition();
    Form3->connectChosen = 0;
    Form3->exec();
    if (Form3->connectChosen != 1) return;
    ParsedAddress parsed = ReadAddress(Form3->Edit1->text());  // a bad one ends here
    if (parsed.address.portFromBox) parsed.address.port = StrToInt(Form3->Edit2->text().toStdString());
    StartSession(parsed.address, Form3->Edit3->text().trimmed());
}

void TForm1::ConnectToAddress(const QString& address) {
    ParsedAddress parsed = ReadAddress(address);
    if (parsed.address.portFromBox) parsed.address.port = 23;
    StartSession(parsed.address, QString());
}

void TForm1::StartSession(const Address& address, const QString& origin) {
    idt1->Terminal = "DEC-VT100";
    idt1->Origin = origin;
    // A sequence the old host left half-sent must not swallow the new host's bytes.
    parserState = ParserState{};
    // What was typed for the old host, or for none, never reaches the new one.
    edt1->clear();
    ShowStatus(QString());
    idt1->Connect(address);  // closes the old connection first
}

void TForm1::btn2Click() {
    // An attempt is cancelled, a connection closed; undelivered data is dropped.
    idt1->Disconnect();
}

void TForm1::idt1StateChanged() {
    const QString program = QString::fromUtf8(ApplicationTitle);
    const QString host = QString::fromStdString(AddressTitle(idt1->Target()));
    switch (idt1->State()) {
    case ConnectionState::Idle:
        setWindowTitle(program);
        break;
    case ConnectionState::Connecting:
        setWindowTitle(QString::fromUtf8("連線中… ") + host + QStringLiteral(" - ") + program);
        break;
    case ConnectionState::Connected:
        edt1->clear();
        setWindowTitle(host + QStringLiteral(" - ") + program);
        break;
    case ConnectionState::Closed:
        setWindowTitle(host + QString::fromUtf8(" (已斷線) - ") + program);
        break;
    }
    btn2->setEnabled(idt1->Connecting() || idt1->Connected());
}

void TForm1::ToolButton3Click() {
    edt1->CancelComposition();
    Form2->exec();
}

void TForm1::RenderScreen(bool redraw) {
    if (redraw) {
        links.Update(screen);
        const std::optional<Link> hovered = mouseAt ? LinkUnder(*mouseAt) : std::nullopt;
        const bool hoverChanged = hovered != hoverLink;
        hoverLink = hovered;
        if (hoverLink)
            PaintBox1->setCursor(Qt::PointingHandCursor);
        else
            PaintBox1->unsetCursor();
        if (hoverChanged) UpdateStatusLine();
        if (hasSelection || hoverLink) {
            // The selection shows in reverse colours and the link under the
            // mouse underlined: a marked copy of the screen.
            auto marked = std::make_unique<ScreenBuffer>(screen);
            if (hasSelection)
                for (int row = selection.first.row; row <= selection.last.row; ++row)
                    for (int col = 0; col < ScreenCols; ++col)
                        if (InSelection(selection, row, col)) marked->attr[row][col].reverse ^= 1;
            if (hoverLink)
                for (const LinkSpan& span : hoverLink->spans)
                    for (int col = span.first; col < span.end; ++col) marked->attr[span.row][col].underline = 1;
            PaintScreen(*marked, PaintBox1->font(), PaintBox1->size(), screenBitmap, blinkTextVisible);
        } else {
            PaintScreen(screen, PaintBox1->font(), PaintBox1->size(), screenBitmap, blinkTextVisible);
        }
    }
    PaintBox1->update();
}

CellGeometry TForm1::ScreenCells() const { return MeasureCells(PaintBox1->font()); }

bool TForm1::CursorBlinkOn() { return blinkOn; }

bool TForm1::ScreenHasBlink() const {
    for (int row = 0; row < ScreenRows; ++row) {
        const int shown = static_cast<int>(RowText(screen, row).size());
        for (int col = 0; col < shown; ++col)
            if (screen.attr[row][col].blink) return true;
    }
    return false;
}

void TForm1::Timer1Timer() {
    blinkOn = !blinkOn;
    if (ScreenHasBlink()) {
        blinkTextVisible = blinkOn;
        RenderScreen(true);
    } else {
        blinkTextVisible = true;
        RenderScreen(false);
    }
    PlaceInputBox();
}

ComposedLayout TForm1::CompositionLayout() const {
    const ComposingText& composing = edt1->Composition();
    return LayOutComposition(composing.text, composing.caret, screen.cursorRow, screen.cursorCol);
}

void TForm1::PlaceInputBox() {
    const CellGeometry cells = ScreenCells();
    const QPoint cell(screen.cursorCol * cells.cellWidth, screen.cursorRow * cells.rowPitch);
    const QPoint place = PaintBox1->mapTo(this, QPoint(0, 0)) + cell;
    // Candidate windows open at the caret: the cursor cell, or its place in the composition.
    const ComposedLayout layout = CompositionLayout();
    const QPoint caret(layout.caretCol * cells.cellWidth, layout.caretRow * cells.rowPitch);
    edt1->SetCaretCell(QRect(caret - cell, QSize(std::max(1, cells.cellWidth), std::max(1, cells.rowPitch))));
    if (edt1->geometry() == QRect(place, QSize(0, 0))) return;
    edt1->setGeometry(QRect(place, QSize(0, 0)));
    // The input method's windows follow the box only when told it moved.
    if (edt1->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TForm1::PaintBox1Paint(QPainter& canvas) {
    canvas.fillRect(PaintBox1->rect(), Qt::black);
    canvas.drawImage(0, 0, screenBitmap);
    const CellGeometry cells = ScreenCells();
    int markRow = screen.cursorRow, markCol = screen.cursorCol;
    bool markShown = screen.cursorVisible;
    if (edt1->Composing()) {
        // Over the picture only: the screen model keeps what the host sent,
        // and the cells show again when the composition ends.
        const ComposedLayout layout = CompositionLayout();
        const CellAttr& cursorCell = screen.attr[screen.cursorRow][screen.cursorCol];
        PaintComposition(canvas, PaintBox1->font(), cells, edt1->Composition(), layout,
                         LookForComposition(cursorCell));
        markRow = layout.caretRow;
        markCol = layout.caretCol;
        markShown = edt1->Composition().caretVisible;
    }
    if (!markShown) return;
    // A line one column wide on the first pixel line below the glyph.
    const int x = markCol * cells.cellWidth;
    const int y = markRow * cells.rowPitch;
    canvas.fillRect(QRect(x, y + cells.glyphHeight, cells.cellWidth, 1), blinkOn ? Qt::yellow : Qt::black);
}

void TForm1::edt1Change() {
    const QString text = edt1->text();
    if (text.isEmpty()) return;
    // Taken out first: text that cannot be sent is dropped once its error
    // box was shown, never kept for a later connection.
    edt1->clear();
    edt1->setFocus();
    idt1->Write(UnicodeToBig5Uao(text));
}

bool TForm1::edt1KeyDown(QKeyEvent* key) {
    const KeyResult result = TranslateKey(key->key(), key->modifiers(), key->text());
    switch (result.action) {
    case KeyAction::None:
        return false;
    case KeyAction::Send:
        idt1->Write(result.bytes);
        return true;
    case KeyAction::Copy:
        CopySelection();
        return true;
    case KeyAction::CopyColour:
        CopyColourSelection();
        return true;
    case KeyAction::Paste:
        PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        return true;
    }
    return false;
}

void TForm1::edt1CompositionChange() {
    PlaceInputBox();
    PaintBox1->update();
}

bool TForm1::edt1KeyPress(QKeyEvent* key) { return key->text() == QStringLiteral("\r"); }

void TForm1::SelectCells(CellRange range) {
    selection = range;
    hasSelection = true;
    RenderScreen(true);
}

void TForm1::ClearSelection() {
    if (!hasSelection) return;
    hasSelection = false;
    RenderScreen(true);
}

QString TForm1::SelectedText() const { return hasSelection ? SelectionText(screen, selection) : QString(); }

void TForm1::CopySelection() {
    if (hasSelection) QGuiApplication::clipboard()->setText(SelectedText(), QClipboard::Clipboard);
}

void TForm1::CopyColourSelection() {
    const CellRange range = hasSelection ? selection : CellRange{{0, 0}, {ScreenRows - 1, ScreenCols - 1}};
    QGuiApplication::clipboard()->setText(SelectionColourText(screen, range), QClipboard::Clipboard);
}

void TForm1::PasteText(const QString& text) {
    // Line ends go out as Enter sends them; the text takes the box's road.
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    lines.replace(u'\n', u'\r');
    if (!lines.isEmpty()) edt1->insert(lines);
}

void TForm1::SelectAll() { SelectCells({{0, 0}, {ScreenRows - 1, ScreenCols - 1}}); }

bool TForm1::SelectedRowsChanged(const ScreenBuffer& before) const {
    for (int row = selection.first.row; row <= selection.last.row; ++row) {
        if (before.rowLength[row] != screen.rowLength[row]) return true;
        if (std::memcmp(before.text[row], screen.text[row], ScreenCols) != 0) return true;
        for (int col = 0; col < ScreenCols; ++col)
            if (!(before.attr[row][col] == screen.attr[row][col])) return true;
    }
    return false;
}

CellPos TForm1::CellAt(QPoint point) const {
    const CellGeometry cells = ScreenCells();
    const int col = cells.cellWidth > 0 ? point.x() / cells.cellWidth : 0;
    const int row = cells.rowPitch > 0 ? point.y() / cells.rowPitch : 0;
    return {std::clamp(row, 0, ScreenRows - 1), std::clamp(col, 0, ScreenCols - 1)};
}

std::optional<Link> TForm1::LinkUnder(QPoint point) const {
    const CellGeometry cells = ScreenCells();
    if (point.x() < 0 || point.y() < 0 || cells.cellWidth <= 0 || cells.rowPitch <= 0) return std::nullopt;
    const CellPos cell{point.y() / cells.rowPitch, point.x() / cells.cellWidth};
    if (cell.row >= ScreenRows || cell.col >= ScreenCols) return std::nullopt;
    const Link* link = links.LinkAt(cell);
    return link ? std::optional<Link>(*link) : std::nullopt;
}

void TForm1::OpenLink(const Link& link) {
    const QString target = QString::fromStdString(link.target);
    const QUrl url(target);
    const QString scheme = url.scheme().toLower();
    const bool board = scheme == u"telnet" || scheme == u"ssh" || scheme == u"ws" || scheme == u"wss";
    if (!board) {
        QDesktopServices::openUrl(url);  // the desktop's browser, or its handler for ftp
        return;
    }
    // The whole target, broken into lines rather than cut, and No for an
    // Enter typed at the wrong moment: the host chose where this leads.
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), QString(),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("connectQuestion"));
    const QString where = BreakIntoLines(target, question.fontMetrics(), 60 * question.fontMetrics().averageCharWidth());
    SetPeerText(&question, QString::fromUtf8("這是主機畫面上的連結。要連線到這個位址嗎？\n\n") + where,
                ScreenRows * ScreenCols * 2);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes) return;
    ConnectToAddress(target);
}

void TForm1::PaintBoxMouse(QMouseEvent* event) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QPoint point = event->position().toPoint();
    const CellPos cell = CellAt(point);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (event->button() == Qt::LeftButton) {
            ClearSelection();
            selecting = true;
            selectionAnchor = cell;
            pressPoint = point;
            pressedLink = LinkUnder(point);
        } else if (event->button() == Qt::MiddleButton) {
            const auto mode = clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard;
            PasteText(clipboard->text(mode));
        }
        break;
    case QEvent::MouseMove:
        mouseAt = point;
        if (selecting && (event->buttons() & Qt::LeftButton)) {
            // On a link, a selection starts only once the mouse really moves.
            if (pressedLink && (point - pressPoint).manhattanLength() < QApplication::startDragDistance()) break;
            pressedLink.reset();
            SelectCells(SnapSelection(screen, selectionAnchor, cell));
        } else if (LinkUnder(point) != hoverLink) {
            RenderScreen(true);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (event->button() == Qt::LeftButton && selecting) {
            selecting = false;
            const std::optional<Link> pressed = std::exchange(pressedLink, std::nullopt);
            if (pressed && !hasSelection && LinkUnder(point) == pressed) {
                OpenLink(*pressed);
            } else if (hasSelection && clipboard->supportsSelection()) {
                clipboard->setText(SelectedText(), QClipboard::Selection);
            }
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (event->button() == Qt::LeftButton) {
            selecting = false;
            pressedLink.reset();
            SelectCells(WordAt(screen, cell));
            if (clipboard->supportsSelection()) clipboard->setText(SelectedText(), QClipboard::Selection);
        }
        break;
    default:
        break;
    }
}

void TForm1::PaintBoxWheel(QWheelEvent* event) {
    if (!idt1->Connected()) {
        wheelRemainder = 0;  // nothing goes to a host that is not there, nor later
        return;
    }
    // Touchpads report small steps: a key for every whole notch, the rest kept.
    const QPoint angle = event->angleDelta();
    wheelRemainder += angle.y() != 0 ? angle.y() : angle.x();  // Shift may turn the wheel sideways
    const bool page = event->modifiers() & Qt::ShiftModifier;
    const std::string up = TranslateKey(page ? Qt::Key_PageUp : Qt::Key_Up, Qt::NoModifier, {}).bytes;
    const std::string down = TranslateKey(page ? Qt::Key_PageDown : Qt::Key_Down, Qt::NoModifier, {}).bytes;
    std::string bytes;
    for (; wheelRemainder >= WheelNotch; wheelRemainder -= WheelNotch) bytes += up;
    for (; wheelRemainder <= -WheelNotch; wheelRemainder += WheelNotch) bytes += down;
    if (!bytes.empty()) idt1->Write(bytes);
}

void TForm1::ShowContextMenu(CellPos cell, QPoint globalPos) {
    delete contextMenu;
    contextMenu = new QMenu(this);
    QMenu* menu = contextMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto guarded = [](auto body) { return [body] { RunHandler(body); }; };
    if (const Link* link = links.LinkAt(cell)) {
        const Link target = *link;
        menu->addAction(QString::fromUtf8("開啟連結"), this, guarded([this, target] { OpenLink(target); }))
            ->setObjectName(QStringLiteral("openLink"));
        menu->addAction(QString::fromUtf8("複製連結"), this, guarded([target] {
                            QGuiApplication::clipboard()->setText(QString::fromStdString(target.target));
                        }))
            ->setObjectName(QStringLiteral("copyLink"));
        menu->addSeparator();
    }
    QAction* copy = menu->addAction(QString::fromUtf8("複製"), this, guarded([this] { CopySelection(); }));
    copy->setObjectName(QStringLiteral("copy"));
    copy->setEnabled(hasSelection);
    menu->addAction(QString::fromUtf8("貼上"), this, guarded([this] {
                        PasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
                    }))
        ->setObjectName(QStringLiteral("paste"));
    menu->addAction(QString::fromUtf8("全選"), this, guarded([this] { SelectAll(); }))
        ->setObjectName(QStringLiteral("selectAll"));
    menu->popup(globalPos);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ts1 && event->type() == QEvent::Resize) {
        RunHandler([this] { ts1Resize(); });
        return false;
    }
    if (watched == PaintBox1) {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter canvas(PaintBox1);
            RunHandler([&] { PaintBox1Paint(canvas); });
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            RunHandler([&] { PaintBoxMouse(static_cast<QMouseEvent*>(event)); });
            return true;
        case QEvent::Wheel:
            RunHandler([&] { PaintBoxWheel(static_cast<QWheelEvent*>(event)); });
            return true;
        case QEvent::ContextMenu: {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            RunHandler([&] { ShowContextMenu(CellAt(menuEvent->pos()), menuEvent->globalPos()); });
            return true;
        }
        case QEvent::Leave:
            mouseAt.reset();
            if (hoverLink) RunHandler([this] { RenderScreen(true); });
            return false;
        default:
            return false;
        }
    }
    if (watched == edt1 && event->type() == QEvent::ShortcutOverride) {
        // Keys meant for the host must not turn into the box's own shortcuts.
        auto* key = static_cast<QKeyEvent*>(event);
        if (TranslateKey(key->key(), key->modifiers(), key->text()).action == KeyAction::None) return false;
        event->accept();
        return true;
    }
    if (watched == edt1 && event->type() == QEvent::KeyPress) {
        // Seen before the focus chain, so Tab and Shift+Tab reach the host too.
        auto* key = static_cast<QKeyEvent*>(event);
        bool taken = true;  // a key whose write failed is not passed on either
        RunHandler([&] { taken = edt1KeyDown(key) || edt1KeyPress(key); });
        return taken;
    }
    return QWidget::eventFilter(watched, event);
}
