// The main window: layout and window font, the page control with a page per
// session and the page commands, the connect/disconnect/About commands acting
// on the current page, its title, the questions before closing, and the
// focus keeper.
#include "app/Unit1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShowEvent>
#include <QWindow>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QKeySequence>
#include <QToolButton>
#include <QUrl>
#include <QDesktopServices>
#include <QFileInfo>
#include <algorithm>
#include <utility>

#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/app_error_box.h"
#include "app/app_keys.h"
#include "app/app_font_size.h"
#include "app/app_notifications.h"
#include "app/app_input_box.h"
#include "app/app_peer_text.h"
#include "app/app_picture_preview.h"
#include "app/app_questions.h"
#include "app/app_search_bar.h"
#include "app/app_preferences_dialog.h"
#include "app/app_article_window.h"
#include "app/app_site_dialog.h"
#include "app/app_ssh_dialogs.h"
#include "app/app_strtoint.h"
#include "app/app_window_geometry.h"
#include "connection/connection.h"
#include "connection/failure_text.h"
#include "session/site_automation.h"
#include "sites/keyring.h"

TForm1* Form1 = nullptr;

// The icons live in this library; a static library's resources must be
// registered by hand.
static void InitResources() { Q_INIT_RESOURCE(zbbs); }

namespace {

// Many sites scroll within the screen's height rather than spread into columns.
void ScrollWithinTheScreen(QMenu* menu) { menu->setStyleSheet(QStringLiteral("QMenu { menu-scrollable: 1; }")); }

// A toolbar button whose command also has a key, named in its tooltip.
QToolButton* MakeToolButton(const char* caption, const char* icon, QKeyCombination key, QToolBar* bar) {
    auto* button = new QToolButton(bar);
    button->setText(QString::fromUtf8(caption));
    button->setIcon(QIcon(QString::fromUtf8(icon)));
    button->setShortcut(key);
    button->setToolTip(QStringLiteral("%1 (%2)").arg(button->text(), QKeySequence(key).toString(QKeySequence::NativeText)));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(button);
    return button;
}

// The name a session goes by: its saved site's, else its address.
QString SessionName(const Session& session) {
    if (const std::optional<Site> site = session.automation->CurrentSite()) return site->name;
    return QString::fromStdString(AddressTitle(session.idt1->Target()));
}

// What the session is doing, as the title bar and its tab say it; empty while idle.
QString StateCaption(const Session& session) {
    const QString host = SessionName(session);
    switch (session.idt1->State()) {
    case ConnectionState::Idle:
        // Idle after a failed attempt is a state of its own to the user.
        return session.FailedAttempt().isEmpty() ? QString() : host + QString::fromUtf8(" (連線失敗)");
    case ConnectionState::Connecting:
        return QString::fromUtf8("連線中… ") + host;
    case ConnectionState::Connected:
        return host;
    case ConnectionState::Closed:
        return host + QString::fromUtf8(" (已斷線)");
    }
    return QString();
}

// The same board: an address read from a site against a connection's.
bool SameAddress(const Address& a, const Address& b) {
    return a.kind == b.kind && a.host == b.host && a.port == b.port && a.path == b.path && a.user == b.user &&
           a.secure == b.secure;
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
    resize(DefaultWindowSize);

    tlb1 = new QToolBar(this);
    tlb1->setObjectName(QStringLiteral("tlb1"));
    tlb1->setMovable(false);
    tlb1->setFloatable(false);
    tlb1->setIconSize(QSize(32, 32));
    tlb1->setStyleSheet(QStringLiteral(
        "#tlb1 { border: none; background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
        " stop:0 #a6caf0, stop:1 #c0c0c0); }"
        "QToolButton { color: #800000; font-family: \"細明體\"; font-size: 12px; }"
        "QToolButton:disabled { color: #808080; }"));  // the caption greys with its icon
    btn1 = MakeToolButton("連線", ":/icons/connect.svg", WindowKeys::Connect, tlb1);
    btn2 = MakeToolButton("斷線", ":/icons/disconnect.svg", WindowKeys::Disconnect, tlb1);
    btnSites = MakeToolButton("站台", ":/icons/sites.svg", WindowKeys::Sites, tlb1);
    btnSites->setObjectName(QStringLiteral("btnSites"));
    btnSites->setPopupMode(QToolButton::InstantPopup);
    // The window, not the tool bar, holds the menu: a menu that inherits
    // the tool bar's style sheet would not take up scrolling.
    sitesMenu = new QMenu(this);
    sitesMenu->setObjectName(QStringLiteral("sitesMenu"));
    ScrollWithinTheScreen(sitesMenu);
    btnSites->setMenu(sitesMenu);
    btnPreferences = MakeToolButton("設定", ":/icons/preferences.svg", WindowKeys::Preferences, tlb1);
    btnPreferences->setObjectName(QStringLiteral("btnPreferences"));
    ToolButton3 = MakeToolButton("關於", ":/icons/about.svg", WindowKeys::About, tlb1);

    pgc1 = new QTabWidget(this);
    pgc1->setGeometry(8, 54, 823, 683);
    pgc1->setDocumentMode(true);
    pgc1->setTabBarAutoHide(true);  // one page: no tab bar, the window as it always was
    pgc1->setMovable(true);
    pgc1->setTabsClosable(true);
    pgc1->setElideMode(Qt::ElideRight);
    pgc1->tabBar()->setFocusPolicy(Qt::NoFocus);  // the keys stay with the page's input box
    pgc1->tabBar()->installEventFilter(this);     // the middle button closes a tab
    // The tabs in the desktop's colours: the window's white text would not
    // show on a light tab.
    QPalette tabColours = QGuiApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText})
        tabColours.setColor(role, tabColours.color(role));  // set, so that the window's colours are not inherited
    pgc1->tabBar()->setPalette(tabColours);

    btn2->setEnabled(false);  // nothing to disconnect yet
    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    statusLine->setStyleSheet(QStringLiteral(
        "#statusLine { background: #f0f0f0; color: black; border: 1px solid #808080; padding: 2px 6px; }"));
    statusLine->setAttribute(Qt::WA_TransparentForMouseEvents);  // the screen under it keeps its hover
    statusLine->hide();
    tmr1 = new QTimer(this);
    tmr1->setInterval(1000);

    // Every handler runs guarded: an error it raises ends in the error box.
    connect(btn1, &QToolButton::clicked, this, [this] { RunHandler([this] { btn1Click(); }); });
    connect(btn2, &QToolButton::clicked, this, [this] { RunHandler([this] { btn2Click(); }); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { RunHandler([this] { ToolButton3Click(); }); });
    connect(btnPreferences, &QToolButton::clicked, this, [this] { RunHandler([this] { ShowPreferences(); }); });
    connect(sitesMenu, &QMenu::aboutToShow, this, [this] { RunHandler([this] { FillSitesMenu(sitesMenu); }); });
    connect(tmr1, &QTimer::timeout, this, [this] { RunHandler([this] { tmr1Timer(); }); });
    connect(pgc1, &QTabWidget::currentChanged, this, [this](int index) { RunHandler([&] { PageShown(index); }); });
    connect(pgc1, &QTabWidget::tabCloseRequested, this, [this](int index) {
        Later([this, page = QPointer<SessionPage>(Page(index))] {
            if (page) ClosePage(pgc1->indexOf(page));
        });
    });

    // A broken file is said once the window shows; the defaults hold meanwhile.
    if (!preferencesFile.Load()) Later([this] { ShowErrorBox(preferencesFile.Error()); });
    preferences = preferencesFile.Values();
    sites.SetDefaults(preferences.defaults);

    AddPage();
    UpdateMinimumSize();
    // The last run's place, or the first run's size, within a screen of this desktop.
    const std::optional<WindowGeometry>& saved = preferencesFile.Window();
    setGeometry(PlaceWindow(saved ? &saved->normal : nullptr, DefaultWindowSize, minimumSize(), DesktopAreas()));
    if (saved && saved->maximized) setWindowState(windowState() | Qt::WindowMaximized);
    FormCreate();
    tmr1->start();
}

SessionPage* TForm1::AddPage(int index) {
    auto* page = new SessionPage(new Session);
    Session* session = page->session;
    page->SetLook(preferences.cjkFamily, preferences.Style());
    page->SetFitFontSize(preferences.fontSize);
    page->SetFootRoom(StatusLineHeight());
    page->pasteQuestions = {preferences.pasteQuestionLines, preferences.pasteQuestionControls};
    session->SetDefaults(preferences.defaults);
    // The connection's questions wait for their page's turn, as every question of the page does.
    session->idt1->SetPrompts(new DialogPrompts(this, page->questions));
    session->SetShown(false);
    page->openLink = [this](const Link& link) { OpenLink(link); };
    // A whole article read off the board opens in a reading window of its own.
    connect(session, &Session::ArticleRead, this, [this](const ArticleCapture& capture) {
        RunHandler([&] {
            auto* reading = new ArticleWindow(capture, this);
            reading->openLink = [this](const QString& target) { OpenLink(Link{{}, target.toStdString()}); };
            reading->show();
        });
    });
    page->picturePreview->SetSettings(preferences.images);
    page->pageCommand = [this](const KeyResult& key) { Later([this, key] { PageCommandRun(key); }); };
    // One hidden or shown answer of the user's, wiped wherever it passed on
    // its way; asked when the page's turn comes, as the host chose the moment.
    const auto askSecret = [this, page](const QString& name, const QString& why, const QString& label, bool echo,
                                        const SiteAutomation::Answer& answer, const SiteAutomation::Wanted& wanted) {
        page->questions->Ask([this, page, name, why, label, echo, answer] {
            page->edt1->CancelComposition();
            std::optional<QStringList> answers = AskQuestionsDialog(this, name, why, {{label, echo}});
            if (!answers || answers->isEmpty()) return answer(nullptr);
            QByteArray typed = answers->front().toUtf8();
            SecretBytes given(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())));
            WipeMemory(typed.data(), static_cast<std::size_t>(typed.size()));
            WipeMemory(answers->front().data(), static_cast<std::size_t>(answers->front().size()) * sizeof(QChar));
            answer(&given);
        }, wanted);
    };
    // A saved site's password the keyring cannot give is asked for each time.
    session->automation->SetAskPassword([askSecret](const Site& site, const QString& why,
                                                    const SiteAutomation::Answer& answer,
                                                    const SiteAutomation::Wanted& wanted) {
        askSecret(site.name, QString::fromUtf8("%1 自動登入要用的密碼不在鑰匙圈裡：%2").arg(site.name, why),
                  QString::fromUtf8("%1 的密碼：").arg(site.name), false, answer, wanted);
    });
    // A one-time code the board asks for after the password: asked each time, kept nowhere.
    session->automation->SetAskCode([askSecret](const Site& site, const SiteAutomation::Answer& answer,
                                                const SiteAutomation::Wanted& wanted) {
        askSecret(site.name, QString::fromUtf8("%1 要一次性驗證碼才能登入").arg(site.name), QString::fromUtf8("驗證碼："),
                  true, answer, wanted);
    });
    page->windowCommands = [this](QMenu* menu) { AddWindowCommands(menu); };
    connect(page->questions, &PageQuestions::WaitingChanged, this, [this, page] {
        UpdateTab(page);
        if (page == ts1()) UpdateStatusLine();
    });
    connect(session, &Session::StateChanged, this, [this, page] {
        UpdateTab(page);
        if (page == ts1()) RunHandler([this] { idt1StateChanged(); });
    });
    connect(session, &Session::FailedAttemptChanged, this, [this, page] {
        UpdateTab(page);
        if (page == ts1()) RunHandler([this] { idt1StateChanged(); });
    });
    connect(session, &Session::ChangedWhileHidden, this, [this, page] {
        if (page == ts1() || page->unseenData) return;
        page->unseenData = true;
        UpdateTab(page);
        AnnounceActivity(page);
    });
    // A hidden page's errors wait for the page to be shown.
    connect(session, &Session::ErrorRaised, this, [this, page](const QString& message) {
        if (page == ts1()) {
            ShowErrorBox(message);
            return;
        }
        page->unseenErrors << message;
        UpdateTab(page);
    });
    const auto statusLineFollows = [this, page] {
        if (page == ts1()) UpdateStatusLine();
    };
    connect(session, &Session::StatusChanged, this, statusLineFollows);
    connect(session, &Session::HoveredLinkChanged, this, statusLineFollows);
    pgc1->insertTab(index < 0 ? pgc1->count() : index, page, QString());
    UpdateTab(page);
    return page;
}

void TForm1::ApplyPreferences(const Preferences& values) {
    preferences = values;
    sites.SetDefaults(values.defaults);
    UpdateMinimumSize();
    for (int i = 0; i < PageCount(); ++i) {
        Page(i)->SetLook(values.cjkFamily, values.Style());
        Page(i)->SetFitFontSize(values.fontSize);
        Page(i)->pasteQuestions = {values.pasteQuestionLines, values.pasteQuestionControls};
        Page(i)->session->SetDefaults(values.defaults);
        Page(i)->picturePreview->SetSettings(values.images);
    }
}

int TForm1::StatusLineHeight() const {
    // One line of text in the label's padding and border.
    return statusLine->fontMetrics().height() + 2 * (2 + 1);
}

void TForm1::UpdateMinimumSize() {
    // Every row of the 80 x 24 grid at the smallest screen font below the
    // toolbar and the tab bar (shown with several pages), with the status
    // line's room at the foot and the history bar's beside it.
    const QSize grid = ScreenGridSize(preferences.cjkFamily, MinScreenFontSize, preferences.lineSpacing);
    setMinimumSize(grid + QSize(8 + ts1()->historyBar->sizeHint().width(),
                                54 + pgc1->tabBar()->sizeHint().height() + StatusLineHeight()));
}

void TForm1::AnnounceActivity(SessionPage* page) {
    if (preferences.activityUrgency) QApplication::alert(this);
    if (preferences.activityNotification) {
        QString title = SessionName(*page->session);
        if (title.isEmpty()) title = QString::fromUtf8("新分頁");
        ShowDesktopNotification(QString::fromUtf8(ApplicationTitle), QString::fromUtf8("%1 有新內容").arg(title));
    }
}

QStringList TForm1::OpenPages() const {
    QStringList pages;
    for (int i = 0; i < PageCount(); ++i) {
        const Session& session = *Page(i)->session;
        if (const std::optional<Site> site = session.automation->CurrentSite())
            pages << QStringLiteral("site:") + site->name;
        else if (!session.idt1->Target().host.empty())
            pages << QString::fromStdString(AddressTitle(session.idt1->Target()));
    }
    return pages;
}

void TForm1::ReopenLastPages() {
    if (!preferences.reopenPages) return;
    bool first = true;
    for (const QString& entry : preferences.lastPages) {
        SessionPage* page = first ? ts1() : AddPage();
        first = false;
        RunHandler([&] {
            if (entry.startsWith(u"site:"))
                OpenSiteByName(page, entry.mid(5));
            else
                ConnectPageTo(page, entry);
        });
    }
}

SessionPage* TForm1::ts1() const { return static_cast<SessionPage*>(pgc1->currentWidget()); }

int TForm1::PageCount() const { return pgc1->count(); }

SessionPage* TForm1::Page(int index) const { return static_cast<SessionPage*>(pgc1->widget(index)); }

void TForm1::Later(std::function<void()> command) {
    QMetaObject::invokeMethod(this, [command = std::move(command)] { RunHandler(command); }, Qt::QueuedConnection);
}

void TForm1::PageShown(int index) {
    SessionPage* page = Page(index);
    if (shownPage && shownPage != page) {
        shownPage->session->SetShown(false);
        shownPage->questions->SetShown(false);
    }
    shownPage = page;
    if (!page) return;
    page->session->SetShown(true);
    page->questions->SetShown(true);
    page->unseenData = false;
    const QStringList errors = std::exchange(page->unseenErrors, {});
    UpdateTab(page);
    idt1StateChanged();
    UpdateStatusLine();
    edt1()->setFocus();
    for (const QString& message : errors) ShowErrorBox(message);
}

void TForm1::UpdateTab(SessionPage* page) {
    const int index = pgc1->indexOf(page);
    if (index < 0) return;
    QString title = StateCaption(*page->session);
    if (title.isEmpty()) title = SessionName(*page->session);
    if (title.isEmpty()) title = QString::fromUtf8("新分頁");
    if (!page->unseenErrors.isEmpty()) title += QString::fromUtf8(" (錯誤)");
    const bool asking = page->questions->Waiting();  // a question waits for the page to be shown
    const QString text = (asking ? QString::fromUtf8(QuestionMark) : QString()) +
                         (page->unseenData ? QString::fromUtf8("● ") + title : title);
    pgc1->setTabText(index, text);
    // The tooltip also names the encoding the board is read in.
    const std::string_view encoding = page->session->BoardEncoding().Label();
    pgc1->setTabToolTip(index, text + QStringLiteral(" · ") +
                                   QString::fromLatin1(encoding.data(), static_cast<qsizetype>(encoding.size())));
    // Screen readers hear the mark in words, and which page a close button closes.
    QTabBar* tabs = pgc1->tabBar();
    tabs->setAccessibleTabName(index, title + (page->unseenData ? QString::fromUtf8("，有新內容") : QString()) +
                                          (asking ? QString::fromUtf8("，有問題等您回答") : QString()));
    for (const QTabBar::ButtonPosition side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget* button = tabs->tabButton(index, side))
            button->setAccessibleName(QString::fromUtf8("關閉分頁 ") + title);
    page->SetTitle(title);
}

void TForm1::AddWindowCommands(QMenu* menu) {
    const auto guarded = [](auto body) { return [body] { RunHandler(body); }; };
    // Each entry named with its button's key.
    const auto withKey = [](QAction* action, const QToolButton* button, const char* name) {
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(button->shortcut());
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    withKey(menu->addAction(btn1->text(), this, guarded([this] { btn1Click(); })), btn1, "connect");
    withKey(menu->addAction(btn2->text(), this, guarded([this] { btn2Click(); })), btn2, "disconnect")
        ->setEnabled(btn2->isEnabled());
    // The sites' menu of its own, filled as the button's is: the button's
    // menu shown in this one would no longer open from its key.
    QMenu* sites = menu->addMenu(btnSites->text() + u'\t' + btnSites->shortcut().toString(QKeySequence::NativeText));
    sites->menuAction()->setObjectName(QStringLiteral("sites"));
    ScrollWithinTheScreen(sites);
    connect(sites, &QMenu::aboutToShow, this, [this, sites] { RunHandler([this, sites] { FillSitesMenu(sites); }); });
    withKey(menu->addAction(btnPreferences->text(), this, guarded([this] { ShowPreferences(); })), btnPreferences,
            "preferences");
    withKey(menu->addAction(ToolButton3->text(), this, guarded([this] { ToolButton3Click(); })), ToolButton3, "about");
    // This page's board-art switches, whatever its site or the defaults say.
    menu->addSeparator();
    const QPointer<SessionPage> page = ts1();
    const auto toggle = [&](const char* name, const char* text, bool SessionOptions::*option) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        action->setChecked(page->session->options.*option);
        connect(action, &QAction::toggled, this, [page, option](bool on) {
            if (page) page->session->options.*option = on;
        });
    };
    toggle("doubleByteKeys", "方向鍵跨過中文字（只給不認得全形字的站台）", &SessionOptions::doubleByteKeys);
    toggle("mouseBrowsing", "滑鼠瀏覽", &SessionOptions::mouseBrowsing);
}

void TForm1::ShowPreferences() {
    edt1()->CancelComposition();
    PreferencesDialog dialog(preferences, preferencesFile.Detail(), this);
    dialog.apply = [this](const Preferences& values) {
        ApplyPreferences(values);
        return preferencesFile.Save(values) ? QString() : preferencesFile.Error();
    };
    preferencesWindow = &dialog;
    dialog.exec();
}

void TForm1::PageCommandRun(const KeyResult& key) {
    const int count = PageCount();
    const int current = pgc1->currentIndex();
    const Connection& connection = *idt1();
    switch (key.page) {
    case PageCommand::New: {
        const QPointer<SessionPage> page = AddPage();
        pgc1->setCurrentWidget(page);
        // A page the dialog left unused goes again.
        try {
            btn1Click();
        } catch (...) {
            DropIfUnused(page);
            throw;
        }
        DropIfUnused(page);
        break;
    }
    case PageCommand::Close:
        ClosePage(current);
        break;
    case PageCommand::Next:
        pgc1->setCurrentIndex((current + 1) % count);
        break;
    case PageCommand::Previous:
        pgc1->setCurrentIndex((current + count - 1) % count);
        break;
    case PageCommand::GoTo:
        // Alt+9 is the last page, however many there are.
        if (key.pageNumber == 9)
            pgc1->setCurrentIndex(count - 1);
        else if (key.pageNumber <= count)
            pgc1->setCurrentIndex(key.pageNumber - 1);
        break;
    case PageCommand::Duplicate:
        // The same address, or the same saved site with its auto-login.
        if (!connection.Target().host.empty()) {
            const Address target = connection.Target();
            const QString origin = connection.Origin;
            const Encoding encoding = CurrentSession()->BoardEncoding();
            const ScreenSizeChoice size = CurrentSession()->SizeChoice();
            const std::optional<Site> site = CurrentSession()->automation->CurrentSite();
            SessionPage* page = AddPage(current + 1);  // beside its original
            pgc1->setCurrentWidget(page);
            if (site)
                OpenSite(page, *site);
            else
                StartSession(page, target, origin, encoding, size);
        }
        break;
    case PageCommand::Reconnect:
        if (!connection.Target().host.empty()) CurrentSession()->ConnectAgain();
        break;
    }
}

void TForm1::ClosePage(int index) {
    const QPointer<SessionPage> page = Page(index);
    if (!page) return;
    // The last page closes the window, which asks for it.
    if (PageCount() == 1) {
        close();
        return;
    }
    if (preferences.askBeforeClosing && page->session->idt1->Connected()) {
        const QString host = QString::fromStdString(AddressTitle(page->session->idt1->Target()));
        if (!AskToClose("closePageQuestion", QString::fromUtf8("關閉分頁並中斷與 %1 的連線?").arg(host)) || !page) return;
    }
    pgc1->removeTab(pgc1->indexOf(page));
    delete page;  // its session and connection with it
}

bool TForm1::AskToClose(const char* name, const QString& text) {
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), text,
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QString::fromLatin1(name));
    NameButtons(question);
    question.setDefaultButton(QMessageBox::Yes);
    return question.exec() == QMessageBox::Yes;
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Whenever a connection would be lost, one question for all of them.
    QStringList connected;
    for (int i = 0; i < PageCount(); ++i)
        if (Page(i)->session->idt1->Connected()) connected << QString::fromStdString(AddressTitle(Page(i)->session->idt1->Target()));
    const QString text =
        connected.size() == 1
            ? QString::fromUtf8("關閉視窗並中斷與 %1 的連線?").arg(connected.front())
            : QString::fromUtf8("有 %1 個分頁仍在連線中,要全部中斷並關閉視窗嗎?").arg(connected.size());
    if (preferences.askBeforeClosing && !connected.isEmpty() && !AskToClose("closeWindowQuestion", text)) {
        event->ignore();
        return;
    }
    // The window opens here again next time (a broken file is left as it is).
    preferencesFile.SaveWindow({normalGeometry(), isMaximized()});
    // What is open now is what opens next time.
    if (preferences.reopenPages) {
        Preferences kept = preferences;
        kept.lastPages = OpenPages();
        if (kept != preferences && preferencesFile.Save(kept)) preferences = kept;
    }
    QWidget::closeEvent(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pgc1->tabBar() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int index = pgc1->tabBar()->tabAt(mouse->position().toPoint());
        if (mouse->button() == Qt::MiddleButton && index >= 0) {
            Later([this, page = QPointer<SessionPage>(Page(index))] {
                if (page) ClosePage(pgc1->indexOf(page));
            });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    // Qt widgets are double-buffered already; the screen starts blank and
    // the page's first resize sizes the font and renders it.
    edt1()->setFocus();
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (std::exchange(placed, true) || isMaximized()) return;
    // The desktop's frame around the window is known once it shows: the
    // frame, too, within the screen.
    const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) return;
    const QRect framed = geometry().marginsAdded(frame);
    setGeometry(PlaceWindow(&framed, framed.size(), minimumSize().grownBy(frame), DesktopAreas()).marginsRemoved(frame));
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

void TForm1::UpdateStatusLine() {
    if (!ts1()) return;
    // A link's whole target, however long: what a click opens is what it says.
    const std::optional<Link> link = HoveredLink();
    const QString text = link ? QString::fromStdString(link->target)
                              : ts1()->questions->Waiting() ? QString::fromUtf8(QuestionWaitingText)
                                                            : Status();
    if (text.isEmpty()) {
        statusLine->hide();
        return;
    }
    // Over the foot of the page, as wide as the text needs and the window allows.
    const int margins = 2 * 8 + 14;
    const int width = std::max(1, this->width() - margins);
    SetPeerText(statusLine, BreakIntoLines(text, statusLine->fontMetrics(), width), MaxScreenRows * MaxScreenCols * 2);
    statusLine->adjustSize();
    statusLine->move(8, std::max(0, height() - statusLine->height()));
    statusLine->show();
    statusLine->raise();
}

void TForm1::tmr1Timer() {
    // The search bar keeps the focus while the user types into it.
    if (ts1()->searchBar->isAncestorOf(QApplication::focusWidget())) return;
    if (!edt1()->hasFocus()) edt1()->setFocus();
}

void TForm1::btn1Click() {
    edt1()->CancelComposition();
    Form3->connectChosen = 0;
    Form3->SetDefaults(preferences.defaults);
    Form3->exec();
    if (Form3->connectChosen != 1) return;
    // A bad entry ends here, and the page goes on as it was.
    ParsedAddress parsed = Connection::ReadAddress(Form3->Edit1->text());
    if (parsed.address.portFromBox) {
        try {
            parsed.address.port = StrToInt(Form3->Edit2->text().toStdString());
        } catch (const ConvertError& error) {
            // The conversion's own words below the window's.
            throw ConnectionError(FailureText(Failure::BadPort, QString::fromUtf8(error.what())).toStdString());
        }
    }
    const Address address = parsed.address;
    const QString origin = Form3->Edit3->text().trimmed();
    const Encoding encoding = Form3->ChosenEncoding();
    const std::optional<ScreenSizeChoice> size = Form3->ChosenSize();  // the dialog closes only on a sound one
    InFreePage([&](SessionPage* page) { StartSession(page, address, origin, encoding, size); });
    // A port typed in the port box is kept with the host.
    Form3->RememberAddress(address.portFromBox && address.port != 23 ? QString::fromStdString(AddressTitle(address))
                                                                     : Form3->Edit1->text());
}

void TForm1::ConnectToAddress(const QString& address) {
    InFreePage([&](SessionPage* page) { ConnectPageTo(page, address); });
}

void TForm1::InFreePage(const std::function<void(SessionPage*)>& open) {
    // Only a page with nothing to lose: no connection, attempt or countdown.
    const Session& current = *CurrentSession();
    if (!current.idt1->Connected() && !current.idt1->Connecting() && !current.Reconnecting()) {
        open(ts1());
        return;
    }
    const QPointer<SessionPage> page = AddPage(pgc1->currentIndex() + 1);
    pgc1->setCurrentWidget(page);
    try {
        open(page);
    } catch (...) {
        DropIfUnused(page);
        throw;
    }
}

void TForm1::ConnectPageTo(SessionPage* page, const QString& address) {
    StartSession(page, Connection::BoardAddress(address), QString());
}

void TForm1::StartSession(SessionPage* page, const Address& address, const QString& origin,
                          std::optional<Encoding> encoding, std::optional<ScreenSizeChoice> size) {
    page->session->Connect(address, origin, encoding, size);
}

void TForm1::OpenSite(SessionPage* page, const Site& site) { page->session->OpenSite(site); }

void TForm1::OpenSiteByName(SessionPage* page, const QString& name) {
    // A broken file still opens the sites it holds whole.
    const bool sound = sites.Load();
    if (const Site* site = sites.Find(name)) {
        OpenSite(page, *site);
        return;
    }
    if (!sound) throw ConnectionError(sites.Error().toStdString());
    const QStringList names = sites.Names();
    throw ConnectionError(
        (names.isEmpty() ? QString::fromUtf8("沒有名為「%1」的站台：%2 裡沒有站台。").arg(name, sites.Path())
                         : QString::fromUtf8("沒有名為「%1」的站台。已存的站台：%2。").arg(name, names.join(u", ")))
            .toStdString());
}

void TForm1::OpenSiteInPage(const Site& site) {
    InFreePage([&](SessionPage* page) { OpenSite(page, site); });
}

void TForm1::DropIfUnused(const QPointer<SessionPage>& page) {
    if (page && PageCount() > 1 && page->session->idt1->Target().host.empty()) {
        pgc1->removeTab(pgc1->indexOf(page));
        delete page;
    }
}

void TForm1::FillSitesMenu(QMenu* menu) {
    menu->clear();
    // The commands first, where hundreds of sites below cannot push them away.
    QAction* manage = menu->addAction(QString::fromUtf8("管理站台…"));
    manage->setObjectName(QStringLiteral("manageSites"));
    connect(manage, &QAction::triggered, this, [this] { Later([this] { ShowSiteDialog(false); }); });
    QAction* save = menu->addAction(QString::fromUtf8("將此連線存為站台…"));
    save->setObjectName(QStringLiteral("saveConnectionAsSite"));
    save->setEnabled(!idt1()->Target().host.empty());  // the page has connected, or tried
    connect(save, &QAction::triggered, this, [this] { Later([this] { ShowSiteDialog(true); }); });
    menu->addSeparator();
    const bool sound = sites.Load();
    if (!sound) {
        // Shown as it is, above the sites it still holds; the file stays
        // untouched until it is mended, in the folder one entry opens.
        QAction* broken = menu->addAction(sites.Error());
        broken->setObjectName(QStringLiteral("sitesError"));
        broken->setEnabled(false);
        QAction* folder = menu->addAction(QString::fromUtf8("開啟站台檔所在的資料夾"));
        folder->setObjectName(QStringLiteral("openSitesFolder"));
        connect(folder, &QAction::triggered, this, [this] {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(sites.Path()).absolutePath()));
        });
        menu->addSeparator();
    } else if (sites.Sites().empty()) {
        menu->addAction(QString::fromUtf8("（還沒有站台）"))->setEnabled(false);
    }
    for (const Site& site : sites.Sites()) {
        QString text = site.name;
        QAction* open = menu->addAction(text.replace(u'&', QStringLiteral("&&")));  // no shortcut letters
        open->setObjectName(QStringLiteral("site:") + site.name);
        connect(open, &QAction::triggered, this, [this, site] {
            // After the menu is gone: the page may be a new one.
            Later([this, site] { OpenSiteInPage(site); });
        });
    }
}

void TForm1::ShowSiteDialog(bool fromConnection) {
    edt1()->CancelComposition();
    SiteDialog dialog(sites, this);
    const QPointer<SessionPage> page = ts1();
    const Address target = page->session->idt1->Target();
    if (fromConnection) {
        const Connection& connection = *idt1();
        Site filled;
        filled.name = QString::fromStdString(connection.Target().host);
        filled.address = QString::fromStdString(AddressTitle(connection.Target()));
        filled.origin = connection.Origin;
        // The encoding and size the page was opened in.
        const Encoding encoding = CurrentSession()->BoardEncoding();
        filled.encoding = encoding.Kind();
        if (encoding.AmbiguousWide() != Encoding(encoding.Kind()).AmbiguousWide()) filled.ambiguousWide = encoding.AmbiguousWide();
        filled.size = CurrentSession()->SizeChoice();
        if (const std::optional<Site>& site = CurrentSession()->automation->CurrentSite()) filled = *site;
        dialog.StartNewSite(filled);
    }
    bool adopted = false;
    connect(&dialog, &SiteDialog::SiteSaved, this, [&](const QString& oldName, const Site& site) {
        // Open pages follow their site's new name and keys.
        if (!oldName.isEmpty()) {
            for (int i = 0; i < PageCount(); ++i) {
                const std::optional<Site>& open = Page(i)->session->automation->CurrentSite();
                if (!open || open->name != oldName) continue;
                Page(i)->session->automation->Follow(site);
                UpdateTab(Page(i));
            }
        }
        // The connection saved as a site is that site's from now on.
        if (fromConnection && !adopted && page && page->session->idt1->Connected() &&
            SameAddress(Connection::BoardAddress(site.address), target)) {
            page->session->AdoptSite(site);
            adopted = true;
            UpdateTab(page);
        }
        if (page == ts1()) idt1StateChanged();
    });
    if (dialog.exec() != QDialog::Accepted || !dialog.ChosenSite()) return;
    const Site& chosen = *dialog.ChosenSite();
    // The page whose connection was saved is the chosen site's page: open
    // already, or opened there again.
    if (fromConnection && page && SameAddress(Connection::BoardAddress(chosen.address), target)) {
        pgc1->setCurrentWidget(page);
        const std::optional<Site>& current = page->session->automation->CurrentSite();
        if (!(adopted && current && current->name == chosen.name && page->session->idt1->Connected()))
            OpenSite(page, chosen);
        return;
    }
    OpenSiteInPage(chosen);
}

void TForm1::btn2Click() {
    CurrentSession()->Disconnect();  // the user's: no reconnect follows
}

void TForm1::idt1StateChanged() {
    const QString program = QString::fromUtf8(ApplicationTitle);
    const QString caption = StateCaption(*CurrentSession());
    setWindowTitle(caption.isEmpty() ? program : caption + QStringLiteral(" - ") + program);
    btn2->setEnabled(idt1()->Connecting() || idt1()->Connected() || CurrentSession()->Reconnecting());
}

void TForm1::ToolButton3Click() {
    edt1()->CancelComposition();
    Form2->exec();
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
    // Enter typed at the wrong moment: the host chose where this leads. The
    // user's own click asked it: it opens at once.
    ts1()->questions->Ask([this, target] {
        QMessageBox question(QMessageBox::Question, QString::fromUtf8(ApplicationTitle), QString(),
                             QMessageBox::Yes | QMessageBox::No, this);
        question.setObjectName(QStringLiteral("connectQuestion"));
        NameButtons(question);
        const QString where =
            BreakIntoLines(target, question.fontMetrics(), 60 * question.fontMetrics().averageCharWidth());
        SetPeerText(&question, QString::fromUtf8("這是主機畫面上的連結。要連線到這個位址嗎？\n\n") + where,
                    MaxScreenRows * MaxScreenCols * 2);
        question.setDefaultButton(QMessageBox::No);
        if (question.exec() == QMessageBox::Yes) RunHandler([&] { ConnectToAddress(target); });
    }, {}, PageQuestions::Cause::User);
}
