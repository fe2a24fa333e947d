// The search bar's box, its count and its keys: Enter steps up to older
// matches, Shift+Enter down to newer ones, Esc closes.
#include "app/app_search_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include "app/app_error_box.h"
#include "session/session.h"

// Keeps a list of matches and an index into it, and passes both to the session for marking.
// Editing the text or toggling the checkbox searches afresh and chooses the newest match, while
// arriving data leads to a delayed search that chooses none. Both searches, and stepping, end in
// ShowCurrent, which writes the count and hands over the marks. An index of -1 means no match is
// chosen.
SearchBar::SearchBar(Session* session, QWidget* parent) : QWidget(parent), session(session) {
    setObjectName(QStringLiteral("searchBar"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("searchBox"));
    box->setPlaceholderText(QString::fromUtf8("搜尋畫面與歷史"));
    box->setAccessibleName(QString::fromUtf8("搜尋"));
    regex = new QCheckBox(QString::fromUtf8("正規表示式"), this);
    // Focus stays in the box when this is clicked, since Enter and Esc are caught only there.
    regex->setFocusPolicy(Qt::NoFocus);
    count = new QLabel(this);
    count->setObjectName(QStringLiteral("searchCount"));
    count->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("9999/9999")));
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("✕"));
    close->setAccessibleName(QString::fromUtf8("關閉搜尋"));
    close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(box, 1);
    layout->addWidget(regex);
    layout->addWidget(count);
    layout->addWidget(close);
    again = new QTimer(this);
    again->setSingleShot(true);
    again->setInterval(100);
    connect(box, &QLineEdit::textChanged, this, [this] { RunHandler([this] { Search(); }); });
    connect(regex, &QCheckBox::toggled, this, [this] { RunHandler([this] { Search(); }); });
    connect(close, &QToolButton::clicked, this, [this] { RunHandler([this] { Close(); }); });
    connect(again, &QTimer::timeout, this, [this] { RunHandler([this] { Refresh(); }); });
    // Each arrival restarts the 100 ms wait, so the search runs once the data pauses.
    connect(session, &Session::DataInterpreted, this, [this] {
        if (isVisible() && !box->text().isEmpty()) again->start();
    });
    box->installEventFilter(this);
    hide();
}

void SearchBar::Open() {
    show();
    raise();
    box->setFocus();
    box->selectAll();
    // Close leaves the text in the box, so reopening fires no textChanged and the search must be
    // started here.
    Search();
}

void SearchBar::Close() {
    // A refresh still pending has nothing left to mark once the bar is closed.
    again->stop();
    hide();
    matches.clear();
    current = -1;
    session->ShowMatches({}, -1);
    emit Closed();
}

void SearchBar::Step(bool newer) {
    if (matches.empty()) return;
    const int n = static_cast<int>(matches.size());
    if (current < 0)
        current = n - 1;  // none chosen since new data: the newest
    else
        current = ((newer ? current + 1 : current - 1) % n + n) % n;
    ShowCurrent();
}

void SearchBar::Search() {
    const QString why = SearchPatternError(box->text(), regex->isChecked());
    // A faulty pattern is never searched for; its empty list also clears the earlier marks.
    matches = why.isEmpty() ? session->FindText(box->text(), regex->isChecked()) : std::vector<RowMatch>{};
    // The newest match first: the one nearest the live screen.
    current = matches.empty() ? -1 : static_cast<int>(matches.size()) - 1;
    if (!why.isEmpty()) {
        count->setText(QString::fromUtf8("式子有誤"));
        count->setToolTip(why);
    } else {
        count->setToolTip({});
    }
    ShowCurrent();
}

void SearchBar::Refresh() {
    if (!isVisible()) return;
    // The rows moved under the matches: marked again where they are now,
    // none of them taken into view (new data shows the live screen).
    matches = session->FindText(box->text(), regex->isChecked());
    // The count then reads like "-/4", and the next step in either direction lands on the newest
    // match.
    current = -1;
    ShowCurrent();
}

void SearchBar::ShowCurrent() {
    // With a faulty pattern the label is left alone, so the error text set by Search stays.
    if (SearchPatternError(box->text(), regex->isChecked()).isEmpty())
        count->setText(box->text().isEmpty() ? QString()
                       : matches.empty()      ? QString::fromUtf8("找不到")
                       : current < 0          ? QStringLiteral("-/%1").arg(matches.size())
                                              : QStringLiteral("%1/%2").arg(current + 1).arg(matches.size()));
    session->ShowMatches(matches, current);
}

bool SearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            RunHandler([this, key] { Step(key->modifiers() & Qt::ShiftModifier); });
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            RunHandler([this] { Close(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
