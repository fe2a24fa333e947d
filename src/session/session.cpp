// The session: received data -> interpreter -> screen -> picture, answers
// back to the host, the selection and the link under the pointer marked on
// the picture, and the blink.
#include "session/session.h"

#include <QTimer>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "connection/connection.h"
#include "session/paste.h"
#include "session/session_log.h"
#include "session/site_automation.h"

namespace {

// How long a paste's last word stays in the status line.
constexpr int PasteStatusShownMs = 5000;

// How long the host must be quiet after a reader's key before its page is
// read, and how long it may take to answer at all.
constexpr int ReaderQuietMs = 150;
constexpr int ReaderAnswerMs = 3000;

// What the status line says while the history is shown.
QString HistoryStatus(int offset) { return QString::fromUtf8("檢視歷史：往上 %1 行").arg(offset); }
bool IsHistoryStatus(const QString& status) { return status.startsWith(QString::fromUtf8("檢視歷史")); }

}  // namespace

Session::Session(QObject* parent) : QObject(parent) {
    idt1 = new Connection(this);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    automation = new SiteAutomation(idt1, this);
    connect(automation, &SiteAutomation::Status, this, [this](const QString& text) { SetStatus(text); });
    // A reconnect starts in the site's own encoding: the board's switch to
    // UTF-8 after a "," id lasts one connection.
    connect(automation, &SiteAutomation::ReconnectDue, this, [this] {
        Guarded([this] {
            const std::optional<Site> site = automation->CurrentSite();
            StartConnection(idt1->Target(), idt1->Origin, site ? SiteEncoding(*site) : screen.encoding);
        });
    });
    connect(automation, &SiteAutomation::EncodingSwitched, this,
            [this](const Encoding& encoding) { SetEncoding(screen, encoding); });
    connect(idt1, &Connection::DataAvailable, this,
            [this](const QByteArray& data) { Guarded([&] { idt1DataAvailable(data); }); });
    // The session alone listens to the connection and writes to it. What the
    // site does by itself hears of each change first, so that a failed
    // reconnect try is known as one when the session acts on it.
    connect(automation, &SiteAutomation::WriteDue, this, [this](const std::string& bytes) {
        try {
            idt1->Write(bytes);
        } catch (const ConnectionError&) {
            // The connection reports its own end; a login step is simply not sent.
        }
    });
    connect(idt1, &Connection::Sent, this, [this] { automation->ConnectionSent(); });
    connect(idt1, &Connection::StateChanged, this, [this] {
        automation->ConnectionStateChanged();
        emit StateChanged();
        if (idt1->Connected()) SetFailedAttempt(QString());  // the new host's screen is live
    });
    connect(idt1, &Connection::ConnectFailed, this, [this](const QString& message) {
        automation->ConnectFailed();
        SetFailedAttempt(message);
        // A failure a countdown follows: the status and the dimmed screen say so.
        if (automation->Reconnecting())
            emit StateChanged();  // 斷線 can stop the countdown
        else
            emit ErrorRaised(message);
    });
    connect(idt1, &Connection::Broken, this, &Session::ErrorRaised);
    // The user's own no to a password or a host key ends the attempt quietly.
    connect(idt1, &Connection::ConnectCancelled, this, [this] { SetStatus(QString::fromUtf8("已取消")); });
    connect(Timer1, &QTimer::timeout, this, [this] { Guarded([this] { Timer1Timer(); }); });
    sizeTimer = new QTimer(this);
    sizeTimer->setSingleShot(true);
    sizeTimer->setTimerType(Qt::PreciseTimer);
    connect(sizeTimer, &QTimer::timeout, this, [this] { Guarded([this] { TellWaitingSize(); }); });
    sizeClock.start();
    frameTimer = new QTimer(this);
    frameTimer->setSingleShot(true);
    frameTimer->setTimerType(Qt::PreciseTimer);
    connect(frameTimer, &QTimer::timeout, this, [this] { Guarded([this] { PaintChanges(); }); });
    statusTimer = new QTimer(this);
    statusTimer->setSingleShot(true);
    connect(statusTimer, &QTimer::timeout, this, [this] { SetStatus(QString()); });
    convertTimer = new QTimer(this);
    convertTimer->setInterval(0);
    connect(convertTimer, &QTimer::timeout, this, [this] { Guarded([this] { ConvertPaste(); }); });
    pastePacer = new PastePacer(this);
    connect(pastePacer, &PastePacer::Chunk, this, [this](const QByteArray& piece) {
        Guarded([&] {
            try {
                idt1->Write(std::string_view(piece.constData(), static_cast<std::size_t>(piece.size())));
            } catch (...) {
                pastePacer->Stop();  // the rest would fail the same way
                throw;
            }
        });
    });
    connect(pastePacer, &PastePacer::Progress, this, [this](qsizetype sent, qsizetype total) {
        if (sent < total)
            SetStatus(PasteProgressText(sent, total, pasteUnmappable, screen.encoding));
        else
            SetStatus(pasteUnmappable ? PasteUnmappableText(pasteUnmappable, screen.encoding) : QString(), PasteStatusShownMs);
    });
    connect(pastePacer, &PastePacer::Stopped, this, [this](qsizetype sent, qsizetype total) {
        SetStatus(pasteCut ? PasteCutText(sent, total) : PasteStoppedText(sent, total), PasteStatusShownMs);
    });
    captureQuiet = new QTimer(this);
    captureQuiet->setSingleShot(true);
    captureQuiet->setInterval(ReaderQuietMs);
    captureWait = new QTimer(this);
    captureWait->setSingleShot(true);
    captureWait->setInterval(ReaderAnswerMs);
    const auto settled = [this] {
        Guarded([this] {
            captureQuiet->stop();
            captureWait->stop();
            if (ReadingArticle()) CaptureStep(capture->Settled(screen));
        });
    };
    connect(captureQuiet, &QTimer::timeout, this, settled);
    connect(captureWait, &QTimer::timeout, this, settled);
    ClearScreen(screen);
    screen.rowExit.to = &rowsLeaving;
    Timer1->start();
}

Session::~Session() = default;  // the connection, a child, closes with it

// Runs the body before returning, so lambdas may capture the caller's locals by reference. An
// exception that is not a std::exception carries no readable text and is reported with an empty
// message.
template <class Body>
void Session::Guarded(Body&& body) {
    // No error unwinds through the toolkit's frames; the window shows it.
    try {
        body();
    } catch (const std::exception& error) {
        emit ErrorRaised(QString::fromUtf8(error.what()));
    } catch (...) {
        emit ErrorRaised(QString());
    }
}

void Session::Connect(const Address& address, const QString& origin, std::optional<Encoding> encoding,
                      std::optional<ScreenSizeChoice> size) {
    Connection::CheckAddress(address);
    automation->End();
    options = SessionOptions{};
    history.SetBound(defaults.scrollbackRows);
    SetLog(nullptr);
    // A quick connection runs on the defaults: their anti-idle and reconnect
    // as a site without a name, which nothing mistakes for a saved one.
    Site quick = defaults;
    quick.name.clear();
    quick.address.clear();
    quick.autoLogin = false;
    if (size) quick.size = *size;
    if (quick.antiIdleSeconds > 0 || quick.reconnect) automation->Begin(quick);
    TakeOptions(quick);
    StartConnection(address, origin, encoding.value_or(SiteEncoding(defaults)));
}

void Session::TakeOptions(const Site& site) {
    options.pasteEscape = site.pasteEscape;
    options.doubleByteKeys = site.doubleByteKeys;
    options.mouseBrowsing = site.mouseBrowsing;
    options.pasteWrap = site.pasteWrap;
    sizeChoice = site.size;
    SetScreenFollowsWindow(site.size.kind == ScreenSizeChoice::Kind::Fit);
    if (site.size.kind == ScreenSizeChoice::Kind::Fixed) SetScreenSize(site.size.cols, site.size.rows);
}

void Session::SetScreenFollowsWindow(bool follows) {
    if (std::exchange(screenFollowsWindow, follows) != follows) emit ScreenSizeChanged();
}

void Session::OpenSite(const Site& site) {
    const Address address = Connection::BoardAddress(site.address);
    Connection::CheckAddress(address);
    automation->Begin(site);
    TakeSiteOptions(site);
    StartConnection(address, site.origin, SiteEncoding(site));
}

void Session::AdoptSite(const Site& site) {
    automation->Adopt(site);
    TakeSiteOptions(site);
}

void Session::TakeSiteOptions(const Site& site) {
    TakeOptions(site);
    options.articleReader = site.articleReader;
    history.SetBound(site.scrollbackRows);
    SetLog(site.sessionLog ? std::make_unique<SessionLog>(site.name) : nullptr);
}

void Session::ConnectAgain() {
    if (const std::optional<Site> site = automation->CurrentSite())
        OpenSite(*site);
    else
        Connect(idt1->Target(), idt1->Origin, screen.encoding, sizeChoice);
}

void Session::StartConnection(const Address& address, const QString& origin, const Encoding& encoding) {
    idt1->Terminal = "DEC-VT100";
    idt1->Origin = origin;
    parserState = ParserState{};
    SetEncoding(screen, encoding);
    SetStatus(QString());
    CutPaste();  // what was pasted for the old host never reaches the new one
    closedByUser = false;
    emit ConnectionStarting();
    idt1->Connect(address);  // closes the old connection first
}

void Session::Disconnect() {
    const bool counting = automation->Reconnecting();
    automation->UserDisconnected();
    CutPaste();
    closedByUser = closedByUser || idt1->Connected();  // known before the state says Closed
    idt1->Disconnect();
    if (counting) emit StateChanged();  // a countdown ends without the connection's state changing
}

bool Session::Reconnecting() const { return automation->Reconnecting(); }

bool Session::StopReconnect() {
    if (!automation->StopReconnect()) return false;
    emit StateChanged();
    return true;
}

void Session::idt1DataAvailable(const QByteArray& buffer) {
    // Every chunk the connection delivers is shown, also the host's last
    // words before it closed; after our own disconnect none arrive.
    ShowHistoryAt(0);  // new data: the live screen again
    const int historyBefore = history.Size();
    // What it was, while something depends on whether it changes.
    const bool watchHidden = !shown && !changedWhileHidden;
    std::unique_ptr<ScreenBuffer> before;
    if (hasSelection || watchHidden) before = std::make_unique<ScreenBuffer>(screen);
    ParseTerminalData(screen, parserState, std::string_view(buffer.constData(), buffer.size()),
                      [this](std::string_view answer) { idt1->WriteAnswer(answer); });
    const bool selectionDropped =
        hasSelection && RowsChanged(*before, std::max(selection.first.row, 0), std::min(selection.last.row, screen.Rows() - 1));
    if (selectionDropped) hasSelection = false;
    // A cursor move, or text written over with the same, shows nothing new.
    const bool hiddenChange = watchHidden && RowsChanged(*before, 0, screen.Rows() - 1);
    if (hiddenChange) changedWhileHidden = true;
    PaintNextFrame();
    automation->ScreenChanged(screen);
    if (selectionDropped) emit SelectionChanged();
    if (history.Size() != historyBefore) emit HistoryChanged();
    if (ReadingArticle() && captureWait->isActive()) captureQuiet->start();  // the page is being drawn
    emit DataInterpreted();
    if (hiddenChange) emit ChangedWhileHidden();
}

void Session::PaintNextFrame() {
    if (frameTimer->isActive()) return;
    const qint64 since = lastPaint.isValid() ? lastPaint.elapsed() : frameMs;
    if (since < frameMs) {
        // A lone change of a row or two, such as the echo of a key, shows at
        // once, one such a frame; the rest waits for the frame.
        if (!paintedEarly && Painted().dirty.rows.Count() <= EarlyRows) {
            PaintChanges();
            paintedEarly = true;
            return;
        }
        frameTimer->start(static_cast<int>(frameMs - since));
        return;
    }
    PaintChanges();
}

void Session::RenderScreen(bool redraw) {
    if (!redraw) {
        if (shown) emit PictureChanged(QRegion());
        return;
    }
    Painted().dirty.MarkAll();
    PaintChanges();
}

void Session::PaintChanges() {
    frameTimer->stop();
    // A hidden session keeps no picture: shown again, it draws the screen whole.
    if (!shown) return;
    lastPaint.start();
    paintedEarly = false;
    ScreenBuffer& painted = Painted();
    // Rows the screen did not mark are as the last paint saw them.
    links.Update(painted, painted.dirty.rows);
    const std::optional<Link> hovered = pointer ? LinkUnder(*pointer) : std::nullopt;
    const bool hoverChanged = hovered != hoverLink;
    hoverLink = hovered;
    if (hoverChanged) emit HoveredLinkChanged();
    // The rows of the marks drawn last time lose them, the rows of today's get them.
    const RowSet marks = MarkedRows();
    const RowSet rows = painted.dirty.Take(painted.Rows()) | paintedMarks | marks;
    paintedMarks = marks;
    QRegion changed;
    if (hasSelection || hoverLink || !matches.empty()) {
        // The selection shows in reverse colours, the link under the
        // mouse underlined and the search's matches in their colours: a
        // marked copy of the screen.
        auto marked = std::make_unique<ScreenBuffer>(painted);
        MarkMatches(*marked);
        if (hasSelection) MarkSelection(*marked, selection);
        if (hoverLink)
            for (const LinkSpan& span : hoverLink->spans)
                for (int col = span.first; col < span.end; ++col) marked->attr[span.row][col].underline = 1;
        PaintScreenRows(*marked, screenFont, pictureSize, screenBitmap, rows, blinkTextVisible, &pictureJoins,
                        screenStyle, &changed);
    } else {
        PaintScreenRows(painted, screenFont, pictureSize, screenBitmap, rows, blinkTextVisible, &pictureJoins,
                        screenStyle, &changed);
    }
    emit PictureChanged(changed);
}

bool Session::PaintPending() const { return frameTimer->isActive(); }

RowSet Session::MarkedRows() const {
    RowSet rows;
    if (hasSelection)
        for (int row = std::max(selection.first.row, 0); row <= std::min(selection.last.row, screen.Rows() - 1); ++row)
            rows.Add(row);
    if (hoverLink)
        for (const LinkSpan& span : hoverLink->spans) rows.Add(span.row);
    return rows;
}

void Session::SetShown(bool show) {
    if (show == shown) return;
    shown = show;
    if (!shown) {
        changedWhileHidden = false;
        frameTimer->stop();
        screenBitmap = QImage();
    } else {
        RenderScreen(true);  // the picture was dropped when hidden
    }
}

void Session::SetStatus(const QString& text, int shownMs) {
    // The timer is handled before the test for equal text, so repeating a timed status restarts
    // its time, and a lasting one cannot be wiped by an earlier status's timer.
    if (shownMs > 0)
        statusTimer->start(shownMs);
    else
        statusTimer->stop();
    if (text == status) return;
    status = text;
    emit StatusChanged();
}

void Session::SetFailedAttempt(const QString& message) {
    if (message == failedAttempt) return;
    failedAttempt = message;
    emit FailedAttemptChanged();
}

void Session::SetScreenFont(const QFont& font) {
    screenFont = font;
    cells = MeasureCells(screenFont, screenStyle.lineSpacing);  // measuring shapes text: once here, not for every cell lookup
}

void Session::SetScreenStyle(const ScreenStyle& style) {
    if (style == screenStyle) return;
    screenStyle = style;
    links.SetPalette(style.palette);
    cells = MeasureCells(screenFont, screenStyle.lineSpacing);
    RenderScreen(true);
}

void Session::SetPictureSize(QSize size) { pictureSize = size; }

void Session::SetScreenSize(int cols, int rows) {
    const int oldCols = screen.Cols(), oldRows = screen.Rows();
    Resize(screen, cols, rows);
    const WindowSize size{screen.Cols(), screen.Rows()};
    if (size.cols != oldCols || size.rows != oldRows) {
        const bool selected = std::exchange(hasSelection, false);  // its cells are elsewhere now
        if (historyOffset) BuildHistoryView();
        emit ScreenSizeChanged();
        RenderScreen(true);
        if (selected) emit SelectionChanged();
    }
    if (const std::optional<WindowSize> now = sizePacer.Offer(size, sizeClock.elapsed()))
        TellWindowSize(*now);
    else
        TellWaitingSize();
}

void Session::TellWaitingSize() {
    if (const std::optional<WindowSize> due = sizePacer.Due(sizeClock.elapsed())) {
        TellWindowSize(*due);
    } else if (const std::optional<std::int64_t> at = sizePacer.DueAt()) {
        // Not yet (a timer may fire a little early): again when it is due.
        sizeTimer->start(static_cast<int>(std::max<std::int64_t>(*at - sizeClock.elapsed(), 1)));
    }
}

void Session::TellWindowSize(WindowSize size) { idt1->SetWindowSize(size.cols, size.rows); }

CellPos Session::CellAt(QPoint point) const {
    const int col = cells.cellWidth > 0 ? point.x() / cells.cellWidth : 0;
    const int row = cells.rowPitch > 0 ? point.y() / cells.rowPitch : 0;
    return {std::clamp(row, 0, screen.Rows() - 1), std::clamp(col, 0, screen.Cols() - 1)};
}

RowSet Session::BlinkRows() const {
    const ScreenBuffer& painted = ShownScreen();
    RowSet rows;
    for (int row = 0; row < painted.Rows(); ++row) {
        const int shown = static_cast<int>(RowText(painted, row).size());
        for (int col = 0; col < shown; ++col) {
            if (painted.attr[row][col].blink) {
                rows.Add(row);
                break;
            }
        }
    }
    return rows;
}

void Session::Timer1Timer() {
    blinkOn = !blinkOn;
    // Blinking text turns with the cursor; without any, only the mark's cell repaints.
    if (const RowSet rows = BlinkRows(); !rows.Empty()) {
        blinkTextVisible = blinkOn;
        Painted().dirty.rows |= rows;
        PaintChanges();
    } else {
        blinkTextVisible = true;
        RenderScreen(false);
    }
}

// Takes the range as given, without snapping it to whole characters. Rows of the previous
// selection are repainted too, through paintedMarks.
void Session::SelectCells(CellRange range) {
    selection = range;
    hasSelection = true;
    PaintChanges();
    emit SelectionChanged();
}

void Session::ClearSelection() {
    if (!hasSelection) return;
    hasSelection = false;
    PaintChanges();
    emit SelectionChanged();
}

void Session::SelectAll() { SelectCells(WholeScreen(screen)); }

QString Session::SelectedText() const {
    if (!hasSelection) return QString();
    const ScreenBuffer& painted = ShownScreen();
    return selection == WholeScreen(painted) ? WholeScreenText(painted) : SelectionText(painted, selection);
}

bool Session::RowsChanged(const ScreenBuffer& before, int first, int last) const {
    if (before.Rows() != screen.Rows() || before.Cols() != screen.Cols()) return true;
    const int cols = screen.Cols();
    for (int row = first; row <= last; ++row) {
        if (before.rowLength[row] != screen.rowLength[row]) return true;
        if (std::memcmp(before.text[row], screen.text[row], static_cast<std::size_t>(cols)) != 0) return true;
        for (int col = 0; col < cols; ++col)
            if (!(before.attr[row][col] == screen.attr[row][col])) return true;
    }
    return false;
}

std::optional<Link> Session::LinkUnder(QPoint point) const {
    if (point.x() < 0 || point.y() < 0 || cells.cellWidth <= 0 || cells.rowPitch <= 0) return std::nullopt;
    const CellPos cell{point.y() / cells.rowPitch, point.x() / cells.cellWidth};
    if (cell.row >= screen.Rows() || cell.col >= screen.Cols()) return std::nullopt;
    const Link* link = links.LinkAt(cell);
    return link ? std::optional<Link>(*link) : std::nullopt;
}

void Session::WriteKeys(std::string_view bytes) {
    ShowHistoryAt(0);  // what goes to the host is typed on the live screen
    automation->UserTyped();
    idt1->Write(bytes);
}

void Session::Paste(const QString& text, bool raw) {
    if (text.size() > MaxPasteChars) {
        emit ErrorRaised(PasteTooLongText(text.size()));
        return;
    }
    if (text.isEmpty()) return;
    conversions.emplace_back(WrapPaste(text, options.pasteWrap, screen.encoding), options.pasteEscape, raw, screen.encoding);
    if (conversions.size() == 1) ConvertPaste();  // the first piece is converted at once
}

// Our own colour copy goes as it was copied: not wrapped, byte for byte.
void Session::PasteBoardBytes(std::string_view bytes, const Encoding& from) {
    if (bytes.size() > static_cast<std::size_t>(MaxPasteChars)) {
        emit ErrorRaised(PasteTooLongText(static_cast<qsizetype>(bytes.size())));
        return;
    }
    StartPaste(PasteBytesForBoard(bytes, options.pasteEscape, from, screen.encoding));
}

int Session::UnmappableInPaste(const QString& text, bool raw) const {
    return PasteBytesFor(text, options.pasteEscape, raw, screen.encoding).unmappable;
}

int Session::UnmappableInBoardBytes(std::string_view bytes, const Encoding& from) const {
    return from.Kind() == screen.encoding.Kind() ? 0 : TranscodedBoardBytes(bytes, from, screen.encoding).unmappable;
}

void Session::StartPaste(const PasteBytes& paste) {
    if (paste.bytes.empty()) return;
    automation->UserTyped();
    // A paste that follows one still going adds to its count.
    pasteUnmappable = (pastePacer->Running() ? pasteUnmappable : 0) + paste.unmappable;
    // What goes as "?" is said before the first byte goes.
    if (pasteUnmappable > 0) SetStatus(PasteUnmappableText(pasteUnmappable, screen.encoding));
    pastePacer->Start(paste.bytes, screen.encoding);
}

bool Session::Pasting() const { return pastePacer->Running() || !conversions.empty(); }

void Session::ConvertPaste() {
    if (conversions.empty()) return;
    PasteBytes piece = conversions.front().Next();
    converted.bytes += piece.bytes;
    converted.unmappable += piece.unmappable;
    // A paste goes once it is converted whole, so that what it cannot carry is known first.
    if (conversions.front().Done()) {
        conversions.pop_front();
        StartPaste(std::exchange(converted, {}));
    }
    // The rest after the events that wait: the window goes on meanwhile.
    if (conversions.empty())
        convertTimer->stop();
    else if (!convertTimer->isActive())
        convertTimer->start();
}

void Session::StopPaste() {
    const bool converting = !conversions.empty();
    conversions.clear();
    converted = {};
    convertTimer->stop();
    if (pastePacer->Running())
        pastePacer->Stop();  // says how far it got
    else if (converting)
        SetStatus(pasteCut ? PasteCutText(pastePacer->Sent(), pastePacer->Total())
                           : PasteStoppedText(pastePacer->Sent(), pastePacer->Total()),
                  PasteStatusShownMs);
}

void Session::CutPaste() {
    pasteCut = true;
    StopPaste();
    pasteCut = false;
}

// Only stored: the hover changes at the next PaintChanges. A blink tick without blinking text does
// not get there, so a caller that wants the underline now has to ask for a paint.
void Session::SetPointer(std::optional<QPoint> point) { pointer = point; }

void Session::ShowHistoryAt(int offset) {
    offset = std::clamp(offset, 0, history.Size());
    if (offset == historyOffset) return;
    const bool selected = std::exchange(hasSelection, false);
    historyOffset = offset;
    if (offset > 0) {
        BuildHistoryView();
        SetStatus(HistoryStatus(offset));
    } else {
        screen.dirty.MarkAll();
        if (IsHistoryStatus(status)) SetStatus(QString());
    }
    PaintChanges();
    if (selected) emit SelectionChanged();
    emit HistoryChanged();
}

void Session::BuildHistoryView() {
    // Row r of the picture is row (size - offset + r) of the history and the
    // screen's rows taken one after the other.
    historyView = screen;
    historyView.cursorVisible = false;
    const int size = history.Size();
    for (int row = 0; row < screen.Rows(); ++row) {
        const int at = size - historyOffset + row;
        PutRow(historyView, row, at < size ? history.Row(at) : KeepRow(screen, at - size));
    }
    historyView.dirty.MarkAll();
}

void Session::SetLog(std::unique_ptr<SessionLog> newLog) { log = std::move(newLog); }

void Session::WriteLog(const ScreenBuffer& shown, std::int32_t row) {
    if (!log) return;
    if (!log->WriteRow(SelectionText(shown, {{row, 0}, {row, shown.Cols() - 1}}))) {
        const QString why = log->Error();
        log.reset();  // one report, not one a row
        emit ErrorRaised(why);
    }
}

void Session::RowsLeaving::RowScrolledOff(const ScreenBuffer& shown, std::int32_t row) {
    session.history.Push(shown, row);
    session.WriteLog(shown, row);
}

void Session::RowsLeaving::ScreenCleared(const ScreenBuffer& shown) {
    int last = shown.Rows() - 1;
    while (last >= 0 && RowText(shown, last).find_first_not_of(' ') == std::string_view::npos) --last;
    for (int row = 0; row <= last; ++row) session.WriteLog(shown, row);
}

std::vector<RowMatch> Session::FindText(const QString& pattern, bool regex) const {
    std::vector<KeptRow> rows;
    rows.reserve(static_cast<std::size_t>(history.Size() + screen.Rows()));
    for (int i = 0; i < history.Size(); ++i) rows.push_back(history.Row(i));
    for (int row = 0; row < screen.Rows(); ++row) rows.push_back(KeepRow(screen, row));
    return FindInRows(rows, pattern, regex);
}

void Session::ShowMatches(std::vector<RowMatch> found, int current) {
    matches = std::move(found);
    currentMatch = current >= 0 && current < static_cast<int>(matches.size()) ? current : -1;
    if (currentMatch >= 0) {
        // On the screen: the live screen; in the history: its row at the picture's top.
        const int row = matches[static_cast<std::size_t>(currentMatch)].row;
        const int top = history.Size() - historyOffset;
        if (row < top || row >= top + screen.Rows()) ShowHistoryAt(std::max(history.Size() - row, 0));
    }
    Painted().dirty.MarkAll();
    PaintChanges();
}

void Session::MarkMatches(ScreenBuffer& marked) const {
    const int top = history.Size() - historyOffset;  // the match row shown in picture row 0
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const RowMatch& match = matches[i];
        const int row = match.row - top;
        if (row < 0 || row >= marked.Rows()) continue;
        const bool current = static_cast<int>(i) == currentMatch;
        for (int col = match.first; col < std::min(match.end, marked.Cols()); ++col) {
            CellAttr& look = marked.attr[row][col];
            look = {30, current ? 43 : 46, 0};
        }
        marked.rowLength[row] = std::max(marked.rowLength[row], std::min(match.end, marked.Cols()));
    }
}

bool Session::ReadArticle() {
    if (ReadingArticle()) return true;
    ShowHistoryAt(0);
    capture = std::make_unique<ArticleCapture>(options.articleReader);
    const ArticleCapture::Step first = capture->Start(screen);
    if (capture->Ended() == ArticleCapture::End::NoFooter || !idt1->Connected()) {
        capture.reset();
        SetStatus(QString::fromUtf8("這個畫面不是文章閱讀器：沒有送出任何按鍵"), PasteStatusShownMs);
        return false;
    }
    CaptureStep(first);
    return true;
}

void Session::StopArticle() {
    if (!ReadingArticle()) return;
    SetStatus(QString::fromUtf8("停止下載文章，回到原來的位置…"));
    CaptureStep(capture->Cancel());
}

void Session::CaptureStep(const ArticleCapture::Step& step) {
    if (!step.done && !step.send.empty() && idt1->Connected()) {
        if (capture->Ended() == ArticleCapture::End::Running)
            SetStatus(QString::fromUtf8("下載文章：已讀 %1 頁，Esc 停止").arg(capture->PagesRead()));
        automation->UserTyped();
        idt1->Write(step.send);
        captureWait->start();
        return;
    }
    if (!step.done && step.send.empty() && idt1->Connected()) return;  // the keys sent are still answered
    const std::unique_ptr<ArticleCapture> done = std::move(capture);
    captureQuiet->stop();
    captureWait->stop();
    SetStatus(done->Restored() ? QString() : QString::fromUtf8("閱讀器沒能回到原來的位置"), PasteStatusShownMs);
    if (done->Ended() != ArticleCapture::End::Cancelled && !done->Rows().empty()) emit ArticleRead(*done);
}
