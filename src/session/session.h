// Session: one board connection and all that belongs to it: the connection,
// the screen it draws on, the interpreter's state between chunks, the
// painter's picture of the screen, its links, the selection, the cursor
// blink, and what the saved site it opened does by itself (auto-login,
// anti-idle, reconnect). It knows nothing of the window: a page shows its picture and hands
// it the user's commands; it says what changed through its signals.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QRegion>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>

#include "connection/address.h"
#include "render/painter.h"
#include "session/article_capture.h"
#include "session/paste.h"
#include "session/row_search.h"
#include "session/screen_links.h"
#include "session/scrollback_history.h"
#include "session/selection.h"
#include "session/session_options.h"
#include "session/window_size_pacer.h"
#include "sites/site_file.h"
#include "terminal/interpreter.h"
#include "terminal/screen_buffer.h"

class Connection;
class PastePacer;
class QTimer;
class SessionLog;
class SiteAutomation;
struct Site;

class Session : public QObject {
    Q_OBJECT
public:
    explicit Session(QObject* parent = nullptr);
    ~Session() override;

    Connection* idt1;  // the connection; the session is its parent
    QTimer* Timer1;    // cursor blink, 500 ms; started with the session
    PastePacer* pastePacer;  // sends pasted text piece by piece

    SessionOptions options;  // board-art handling, from the site if one was used
    // What a quick connection does (the preferences' defaults); a saved
    // site brings its own.
    void SetDefaults(const Site& site) { defaults = site; }
    // What the saved site the session opened does by itself; the session
    // tells it of the connection's changes before it acts on them itself, so
    // that a failed reconnect try is known as one when the session hears of it.
    SiteAutomation* automation;

    ScreenBuffer screen;
    ParserState parserState;
    QImage screenBitmap;  // the painter's picture of the screen

    // Closes the old connection and starts connecting to `address`; a
    // sequence the old host left half-sent cannot swallow the new host's bytes.
    // The screen reads the board in `encoding` and takes `size` from now on;
    // either left out: the defaults'. No saved site goes on. An address the
    // connection refuses before any network activity throws, and the old
    // connection goes on as it was.
    void Connect(const Address& address, const QString& origin, std::optional<Encoding> encoding = std::nullopt,
                 std::optional<ScreenSizeChoice> size = std::nullopt);
    // Connects to the site's address in its encoding, then logs in, keeps
    // alive and reconnects as the site says. A bad address throws, changing nothing.
    void OpenSite(const Site& site);
    // The open connection becomes the site's (saved from it): what the site
    // does by itself goes on from here, without connecting again.
    void AdoptSite(const Site& site);
    // Connects again where the session was connected, the saved site included.
    void ConnectAgain();
    // The user's 斷線: an attempt is cancelled, a connection closed,
    // undelivered data dropped, and no reconnect follows.
    void Disconnect();
    // The connection is closed by the user's 斷線 (not by the host, not
    // since a new attempt began).
    bool ClosedByUser() const { return closedByUser; }
    // A reconnect countdown runs, or a try it started has not yet opened.
    bool Reconnecting() const;
    // Esc: stops a reconnect countdown; true when there was one to stop.
    bool StopReconnect();

    // One received chunk through the interpreter onto the screen; the
    // picture follows at the next display frame, or at once after a quiet spell.
    void idt1DataAvailable(const QByteArray& buffer);
    // The blink routine: flips the cursor's phase, and blinking text's when the screen has some.
    void Timer1Timer();
    // Draws the whole picture again (redraw), or only asks for the cursor mark.
    void RenderScreen(bool redraw);
    // Brings the picture up to date: the rows the screen marked as changed
    // and those the selection and the hovered link are drawn on, no others.
    void PaintChanges();
    // The display's frame time: received data is painted at most once in it.
    void SetFrameInterval(int ms) { frameMs = ms; }
    // Received data waits for the next frame to be painted.
    bool PaintPending() const;

    // The picture: drawn in this font at this size, in this style (colours,
    // faces, spacing, the cursor mark's shape).
    void SetScreenFont(const QFont& font);
    void SetScreenStyle(const ScreenStyle& style);
    const ScreenStyle& Style() const { return screenStyle; }
    const QFont& ScreenFont() const { return screenFont; }
    void SetPictureSize(QSize size);
    // The screen becomes `cols` x `rows` (clamped to what a screen can be),
    // keeping what fits, and the host is told: at once, or within the
    // pacer's interval while the size keeps changing, the last size always.
    // The page lays the new grid out on ScreenSizeChanged.
    void SetScreenSize(int cols, int rows);
    // Whether the screen follows the window (the size `fit`: the page gives
    // it as many whole cells as fit) or keeps its size while the font follows
    // the window (any other size). Set from the site's or the defaults' size
    // at every connection; a change is told by ScreenSizeChanged.
    bool ScreenFollowsWindow() const { return screenFollowsWindow; }
    // The size the last connection took from its site, the defaults or the connect dialog.
    const ScreenSizeChoice& SizeChoice() const { return sizeChoice; }
    void SetScreenFollowsWindow(bool follows);
    QSize PictureSize() const { return pictureSize; }
    // The cell geometry of the screen font, measured when the font was set
    // (all zero before).
    const CellGeometry& ScreenCells() const { return cells; }
    // The cell under a point of the picture, clamped to the screen.
    CellPos CellAt(QPoint point) const;

    // A hidden session keeps no picture and paints nothing; shown again, it
    // draws the screen as it is then.
    void SetShown(bool shown);
    bool Shown() const { return shown; }

    // The session's status text ("已取消"; empty when it has none), for
    // `shownMs` when above 0, else until the next.
    QString Status() const { return status; }
    void SetStatus(const QString& text, int shownMs = 0);

    // Why the last attempt failed, kept until a connection opens (empty
    // otherwise): the screen left from before is no live screen.
    QString FailedAttempt() const { return failedAttempt; }

    // The phase the cursor mark is drawn in now (yellow when true).
    bool CursorBlinkOn() const { return blinkOn; }
    // The phase blinking (SGR 5) text is drawn in now (shown when true).
    bool BlinkTextVisible() const { return blinkTextVisible; }

    // The selection on the screen, shown in reverse colours.
    bool HasSelection() const { return hasSelection; }
    CellRange Selection() const { return selection; }
    void SelectCells(CellRange range);
    void ClearSelection();
    void SelectAll();
    QString SelectedText() const;

    // What the user typed for the host (keys, text, a click that browses,
    // the wheel): written at once, and a login under way is the user's from now on.
    void WriteKeys(std::string_view bytes);

    // The board's encoding, in which the screen reads and text is sent.
    const Encoding& BoardEncoding() const { return screen.encoding; }

    // Text for the host as if typed, in the board's encoding with line ends
    // as Enter sends them, ESC as the options say and other control
    // characters made visible unless `raw`; converted piece by piece and sent
    // paced. A text past MaxPasteChars is refused with an error.
    void Paste(const QString& text, bool raw = false);
    // Our own colour copy, made on a page of `from`, pasted the same way:
    // its bytes as they are, or carried over into the board's encoding.
    void PasteBoardBytes(std::string_view bytes, const Encoding& from = Encoding());
    // How many characters of such a paste the board's encoding cannot carry
    // (they go as "?"), for a question before it goes.
    int UnmappableInPaste(const QString& text, bool raw = false) const;
    int UnmappableInBoardBytes(std::string_view bytes, const Encoding& from) const;
    // A paste is being converted or sent.
    bool Pasting() const;
    // Esc: drops what of the pastes has not gone yet; the status says how far they got.
    void StopPaste();

    // The rows that scrolled off the top of the screen, up to the site's
    // bound (DefaultScrollbackRows without a site).
    const ScrollbackHistory& History() const { return history; }
    // How many rows back from the live screen the picture shows (0: live).
    int HistoryOffset() const { return historyOffset; }
    // Shows the picture `offset` rows back in the history, within it; 0 is
    // the live screen. The selection, made on the rows shown, is dropped.
    void ShowHistoryAt(int offset);
    // What the picture shows: the live screen, or history rows with the
    // top of the screen below them. Selection and copying read this.
    const ScreenBuffer& ShownScreen() const { return historyOffset ? historyView : screen; }
    // Every match of `pattern` in the history and the screen, rows counted
    // from the oldest history row (History().Size() is the screen's top row).
    std::vector<RowMatch> FindText(const QString& pattern, bool regex) const;
    // Marks these matches on the picture, `current` (an index into them)
    // brought into view in a colour of its own; none: no marks.
    void ShowMatches(std::vector<RowMatch> matches, int current);

    // 下載文章: pages through the article on the board's reader with the
    // reader's keys (the site's, else the large board's) and hands the
    // stitched article over in ArticleRead. False, with nothing sent, when
    // the screen shows no footer of a reader.
    bool ReadArticle();
    bool ReadingArticle() const { return capture && capture->Running(); }
    // Esc while reading: stops, and the reader is put back where it was.
    void StopArticle();

    // Rows that leave the screen go to this log from now on (none: no log).
    void SetLog(std::unique_ptr<SessionLog> log);

    // Links on the screen; the one under the pointer is underlined.
    const ScreenLinks& Links() const { return links; }
    std::optional<Link> HoveredLink() const { return hoverLink; }
    // The link under a point of the picture, if the point is on the screen.
    std::optional<Link> LinkUnder(QPoint point) const;
    // Where the pointer is over the picture (nothing when it left); the
    // next redraw underlines the link there.
    void SetPointer(std::optional<QPoint> point);

signals:
    // A received chunk is on the screen (its picture may wait for the next frame).
    void DataInterpreted();
    // Received data changed what the hidden session would show, for the
    // first time since it was hidden.
    void ChangedWhileHidden();
    // These pixels of the picture changed, or only the cursor mark did
    // (none): the page repaints them and the mark.
    void PictureChanged(const QRegion& pixels);
    // The connection's state changed (connecting, connected, closed, idle),
    // or a reconnect countdown began after a failure or ended.
    void StateChanged();
    // A new connection is about to be tried (the user's, or a reconnect).
    void ConnectionStarting();
    void StatusChanged();
    // The selection was made, changed or dropped.
    void SelectionChanged();
    void FailedAttemptChanged();
    // The link under the pointer is another one, or none now.
    void HoveredLinkChanged();
    // The history grew, or the picture moved in it.
    void HistoryChanged();
    // The screen took another number of rows or columns, or began or
    // stopped following the window.
    void ScreenSizeChanged();
    // An article was read (whole, or as far as it went): the capture holds it.
    void ArticleRead(const ArticleCapture& capture);
    // An attempt failed, the open connection was given up, or an error arose
    // while handling the connection's data; the text is for the error box.
    void ErrorRaised(const QString& message);

private:
    // The screen's row exit: rows that scroll off go to the history and the
    // log, the screens the host clears to the log.
    class RowsLeaving : public RowExit {
    public:
        explicit RowsLeaving(Session& session) : session(session) {}
        void RowScrolledOff(const ScreenBuffer& screen, std::int32_t row) override;
        void ScreenCleared(const ScreenBuffer& screen) override;

    private:
        Session& session;
    };

    ScreenBuffer& Painted() { return historyOffset ? historyView : screen; }
    void BuildHistoryView();
    // Sends the capture's keys, or hands the article over once it is done.
    void CaptureStep(const ArticleCapture::Step& step);
    // The matches' cells coloured in a marked copy of the shown screen.
    void MarkMatches(ScreenBuffer& marked) const;
    void WriteLog(const ScreenBuffer& screen, std::int32_t row);

    // Closes the old connection and connects anew; the saved site stays as it is.
    void StartConnection(const Address& address, const QString& origin, const Encoding& encoding);
    // All the saved site asks for: its board-art handling, reader, history and log.
    void TakeSiteOptions(const Site& site);
    // The rows holding blinking (SGR 5) text.
    RowSet BlinkRows() const;
    // The rows the selection and the hovered link are drawn on.
    RowSet MarkedRows() const;
    // Paints received data now, or at the next frame when the last paint was
    // less than a frame ago: data between two frames is painted once. A lone
    // change of a row or two within a frame is painted at once, once a frame.
    void PaintNextFrame();
    // Rows first..last show other text, colours or lengths than in `before`.
    bool RowsChanged(const ScreenBuffer& before, int first, int last) const;
    template <class Body>
    void Guarded(Body&& body);
    void SetFailedAttempt(const QString& message);
    // Stops a paste under way because the connection changes; the status says so.
    void CutPaste();
    void TakeOptions(const Site& site);
    void StartPaste(const PasteBytes& paste);
    // Converts the next piece of the pastes waiting and hands it to the pacer.
    void ConvertPaste();

    QTimer* frameTimer;     // the next display frame, while received data waits for it
    QTimer* sizeTimer;      // a size waiting for the pacer to let it go to the host
    QElapsedTimer sizeClock;
    WindowSizePacer sizePacer;
    void TellWindowSize(WindowSize size);
    // The size the pacer holds back, if its time has come; else the timer waits for it.
    void TellWaitingSize();
    QElapsedTimer lastPaint;  // since the picture was last brought up to date
    bool paintedEarly = false;  // the last paint was a lone change's, within a frame of the one before
    static constexpr int EarlyRows = 2;  // a lone change draws at most this many rows
    int frameMs = 16;
    RowSet paintedMarks;             // rows the selection and hovered link were drawn on
    RowJoins pictureJoins;           // how the picture's rows meet, as last drawn
    bool shown = true;
    QString status;
    QString failedAttempt;
    bool closedByUser = false;
    bool screenFollowsWindow = false;
    ScreenSizeChoice sizeChoice;
    bool changedWhileHidden = false;
    QTimer* statusTimer;  // clears a status shown for a while
    Site defaults;
    QFont screenFont;
    ScreenStyle screenStyle;
    CellGeometry cells;
    QSize pictureSize;
    bool blinkOn = false;          // the cursor mark's phase, flipped by every tick only
    bool blinkTextVisible = true;  // phase of blinking (SGR 5) text
    bool hasSelection = false;
    CellRange selection;
    ScreenLinks links;
    std::optional<Link> hoverLink;
    std::optional<QPoint> pointer;  // over the picture, for the hover after new data
    std::unique_ptr<ArticleCapture> capture;  // the article being read, while it is
    QTimer* captureQuiet;  // the host has drawn the reader's page once it is quiet this long
    QTimer* captureWait;   // the longest wait for the host to answer a reader's key
    ScrollbackHistory history{DefaultScrollbackRows};
    std::vector<RowMatch> matches;  // of the search, drawn on the picture
    int currentMatch = -1;
    int historyOffset = 0;
    ScreenBuffer historyView;  // the picture's rows while the history is shown
    std::unique_ptr<SessionLog> log;
    RowsLeaving rowsLeaving{*this};
    int pasteUnmappable = 0;        // characters of the paste under way sent as "?"
    PasteBytes converted;           // of the paste being converted, so far
    bool pasteCut = false;          // the paste stops because the connection changes
    std::deque<PasteConversion> conversions;  // pastes not yet wholly converted, oldest first
    QTimer* convertTimer;                     // the next piece, after the events waiting
};
