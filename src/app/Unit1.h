// TForm1: the main window. Holds the toolbar and the page control, one page
// per session (its tab bar shows only with more than one); the commands and
// the title act on the current page and its session, which own the
// connection, the screen and the input box.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <functional>
#include <optional>

#include "app/app_preferences.h"
#include "app/app_session_page.h"
#include "connection/address.h"
#include "session/session.h"
#include "sites/site_file.h"

class InputBox;
class QCloseEvent;
class QDialog;
class QLabel;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class Connection;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // A first run's window, before it is fitted to its screen.
    static constexpr QSize DefaultWindowSize{980, 743};

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QToolBar* tlb1;
    QToolButton* btn1;         // "連線"
    QToolButton* btn2;         // "斷線"
    QToolButton* btnSites;     // "站台": the saved sites' menu
    QToolButton* btnPreferences;  // "設定"
    QToolButton* ToolButton3;  // "關於"
    QMenu* sitesMenu;
    QTabWidget* pgc1;
    QTimer* tmr1;  // focus keeper, 1000 ms
    // A line at the foot of the window, shown only while it has something to
    // say: the target of the link under the mouse, else the current page's status.
    QLabel* statusLine;

    // The current page and its session, and the page's controls by the
    // names they have always had.
    SessionPage* ts1() const;
    int PageCount() const;
    SessionPage* Page(int index) const;
    Session* CurrentSession() const { return ts1()->session; }
    QWidget* PaintBox1() const { return ts1()->PaintBox1; }
    InputBox* edt1() const { return ts1()->edt1; }
    Connection* idt1() const { return CurrentSession()->idt1; }
    QTimer* Timer1() const { return CurrentSession()->Timer1; }
    ScreenBuffer& screen() const { return CurrentSession()->screen; }
    const QImage& screenBitmap() const { return CurrentSession()->screenBitmap; }

    void FormCreate();
    void FormResize();
    void tmr1Timer();
    // The title and 斷線 follow the current connection's state.
    void idt1StateChanged();
    void btn1Click();
    // Connects to a board address in any form the connect dialog takes, as
    // the dialog does, in a page InFreePage gives: a link's target.
    void ConnectToAddress(const QString& address);
    // The same in the page given: an address given at start.
    void ConnectPageTo(SessionPage* page, const QString& address);
    // Opens a saved site in the page: its address, then what the site does by itself.
    void OpenSite(SessionPage* page, const Site& site);
    // The site of that name in the site file; an unknown name is an error
    // that lists the known ones.
    void OpenSiteByName(SessionPage* page, const QString& name);
    // A site chosen from the menu or the site dialog: opened as InFreePage says.
    void OpenSiteInPage(const Site& site);
    // Runs `open` on the current page while it has no connection, attempt
    // or reconnect countdown, else on a new page beside it, shown; that
    // page goes again when `open` throws.
    void InFreePage(const std::function<void(SessionPage*)>& open);
    // The site dialog; with `fromConnection` it starts a new site filled
    // from the current page's connection.
    void ShowSiteDialog(bool fromConnection);

    // The preferences in force, and the file they came from.
    const Preferences& CurrentPreferences() const { return preferences; }
    PreferencesFile& PreferencesStore() { return preferencesFile; }
    // Puts `values` in force on every page at once (the file is not written).
    void ApplyPreferences(const Preferences& values);
    // What each page holds, as the preferences keep it for the next run
    // ("site:NAME" or an address; pages that never connected left out).
    QStringList OpenPages() const;
    // The pages of the last run again, when the preferences ask for it.
    void ReopenLastPages();

    // A page with a new, idle session, not shown: at `index`, or after the others.
    SessionPage* AddPage(int index = -1);
    // Closes the page and its connection; a connected page asks first. The
    // last page closes the window.
    void ClosePage(int index);
    void PageCommandRun(const KeyResult& key);
    void btn2Click();
    void ToolButton3Click();
    // The 設定 window; what it applies is in force on every page at once and written to the file.
    void ShowPreferences();
    // The 設定 window while it is open (nullptr otherwise).
    QDialog* PreferencesWindow() const { return preferencesWindow; }
    void Timer1Timer() { CurrentSession()->Timer1Timer(); }
    void RenderScreen(bool redraw) { CurrentSession()->RenderScreen(redraw); }
    // The current page's status shown at the foot of the window ("已取消").
    QString Status() const { return CurrentSession()->Status(); }

    // Clipboard: the selection on the current screen, copy, and paste to its host.
    bool HasSelection() const { return CurrentSession()->HasSelection(); }
    CellRange Selection() const { return CurrentSession()->Selection(); }
    void SelectCells(CellRange range) { CurrentSession()->SelectCells(range); }
    QString SelectedText() const { return CurrentSession()->SelectedText(); }
    void PasteText(const QString& text) { ts1()->PasteText(text); }

    // Links on the current screen: the one under the mouse is underlined; a
    // click opens it (board addresses after a question), the context menu offers it.
    std::optional<Link> HoveredLink() const { return CurrentSession()->HoveredLink(); }
    void OpenLink(const Link& link);
    // The current screen's context menu while it is open (nullptr otherwise).
    QMenu* ContextMenu() const { return ts1()->ContextMenu(); }

    // The blink phase the current page's mark is drawn in now (yellow when true).
    bool CursorBlinkOn() const { return CurrentSession()->CursorBlinkOn(); }
    // The height of the status line with one line in it.
    int StatusLineHeight() const;
    // The cell geometry of the screen font now in use.
    CellGeometry ScreenCells() const { return CurrentSession()->ScreenCells(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closes the page's old connection and starts connecting to `address`,
    // in this encoding and size (left out: the defaults').
    void StartSession(SessionPage* page, const Address& address, const QString& origin,
                      std::optional<Encoding> encoding = std::nullopt, std::optional<ScreenSizeChoice> size = std::nullopt);
    // Asks the question (Yes the default); true for Yes.
    bool AskToClose(const char* name, const QString& text);
    // The page control's current page changed: the others hide, this one shows.
    void PageShown(int index);
    // The tab's text and mark, and the page's title, follow its session.
    void UpdateTab(SessionPage* page);
    // The toolbar's commands, on a page's screen menu.
    void AddWindowCommands(QMenu* menu);
    // Runs a window command after the key or click that asked for it is done.
    void Later(std::function<void()> command);
    // Shows the hovered link's target or the current page's status, or hides the line.
    void UpdateStatusLine();
    // A 站台 menu as it opens: the sites in the file, or why it cannot be read.
    void FillSitesMenu(QMenu* menu);
    // A page that never connected goes again, unless it is the only one.
    void DropIfUnused(const QPointer<SessionPage>& page);

    // The window's smallest size shows every row of the screen at the smallest font.
    void UpdateMinimumSize();

    // Data arrived in a hidden page: the mark, and what the preferences add.
    void AnnounceActivity(SessionPage* page);

    SiteFile sites;
    PreferencesFile preferencesFile;
    Preferences preferences;  // in force
    QPointer<SessionPage> shownPage;  // the page shown last
    QPointer<QDialog> preferencesWindow;
    bool placed = false;  // fitted to its screen with the desktop's frame, once shown
};

extern TForm1* Form1;
