// The main window: layout and window font, the page control with the page
// that shows the session, the connect/disconnect/About commands acting on
// the current page, its title, and the focus keeper.
#include "app/Unit1.h"

#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QDesktopServices>
#include <algorithm>

#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "app/app_input_box.h"
#include "app/app_peer_text.h"
#include "app/app_ssh_dialogs.h"
#include "app/app_strtoint.h"
#include "connection/connection.h"
#include "connection/failure_text.h"

TForm1* Form1 = nullptr;

// The icons live in this library; a static library's resources must be
// registered by hand.
static void InitResources() { Q_INIT_RESOURCE(zbbs); }

namespace {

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

    idt1Prompts = std::make_unique<DialogPrompts>(this);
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
    connect(tmr1, &QTimer::timeout, this, [this] { RunHandler([this] { tmr1Timer(); }); });

    // Never smaller than the 80 x 24 grid at the smallest screen font.
    setMinimumSize(ScreenGridSize(ScreenFontFamily, MinScreenFontSize) + QSize(8, 54));

    AddPage();
    FormCreate();
    tmr1->start();
}

SessionPage* TForm1::AddPage() {
    auto* page = new SessionPage(new Session);
    Session* session = page->session;
    session->idt1->SetPrompts(idt1Prompts.get());
    page->openLink = [this](const Link& link) { OpenLink(link); };
    connect(session, &Session::StateChanged, this, [this, page] {
        if (page == ts1()) RunHandler([this] { idt1StateChanged(); });
    });
    connect(session, &Session::ErrorRaised, this, [](const QString& message) { ShowErrorBox(message); });
    const auto statusLineFollows = [this, page] {
        if (page == ts1()) UpdateStatusLine();
    };
    connect(session, &Session::StatusChanged, this, statusLineFollows);
    connect(session, &Session::HoveredLinkChanged, this, statusLineFollows);
    pgc1->addWidget(page);
    return page;
}

SessionPage* TForm1::ts1() const { return static_cast<SessionPage*>(pgc1->currentWidget()); }

TForm1::~TForm1() {
    // The dialogs go before the connections.
    for (int i = 0; i < pgc1->count(); ++i)
        static_cast<SessionPage*>(pgc1->widget(i))->session->idt1->SetPrompts(nullptr);
}

void TForm1::FormCreate() {
    // Qt widgets are double-buffered already; the screen starts blank and
    // the page's first resize sizes the font and renders it.
    edt1()->setFocus();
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
    const QString text = link ? QString::fromStdString(link->target) : Status();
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

void TForm1::tmr1Timer() {
    if (!edt1()->hasFocus()) edt1()->setFocus();
}

void TForm1::btn1Click() {
    edt1()->CancelComposition();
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
    // What was typed for the old host, or for none, never reaches the new one.
    edt1()->clear();
    CurrentSession()->Connect(address, origin);
}

void TForm1::btn2Click() {
    CurrentSession()->Disconnect();
}

void TForm1::idt1StateChanged() {
    const QString program = QString::fromUtf8(ApplicationTitle);
    const QString host = QString::fromStdString(AddressTitle(idt1()->Target()));
    switch (idt1()->State()) {
    case ConnectionState::Idle:
        setWindowTitle(program);
        break;
    case ConnectionState::Connecting:
        setWindowTitle(QString::fromUtf8("連線中… ") + host + QStringLiteral(" - ") + program);
        break;
    case ConnectionState::Connected:
        setWindowTitle(host + QStringLiteral(" - ") + program);
        break;
    case ConnectionState::Closed:
        setWindowTitle(host + QString::fromUtf8(" (已斷線) - ") + program);
        break;
    }
    btn2->setEnabled(idt1()->Connecting() || idt1()->Connected());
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
