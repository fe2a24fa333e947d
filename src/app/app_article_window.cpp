// The reading window: the article as HTML in a text view (peer text
// escaped by the writer), its search, its copy, and its saving.
#include "app/app_article_window.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "app/app_error_box.h"
#include "app/app_font_size.h"
#include "session/kept_rows_export.h"

namespace {

// Shows a captured article in its own window, where it can be searched, copied and saved. The
// constructor takes the rows and title from the capture, and the view, the plain text for copying
// and all three save formats are produced from those same rows. Find marks the matches and moves
// the view's selection, which is also where the next search step starts. The handlers for buttons,
// links and searching run inside RunHandler, and SaveAs reports a failed write by throwing there.
QString PagesText(const ArticleCapture& capture, int lines) {
    QString text = capture.PagesSaid() > 0
                       ? QString::fromUtf8("已讀 %1 頁（共 %2 頁），%3 行").arg(capture.PagesRead()).arg(capture.PagesSaid()).arg(lines)
                       : QString::fromUtf8("已讀 %1 頁，%2 行").arg(capture.PagesRead()).arg(lines);
    if (capture.Ended() == ArticleCapture::End::Stalled)
        text += QString::fromUtf8("；有一頁沒有前進，文章可能不完整");
    return text;
}

}  // namespace

// Puts only plain text on the clipboard. characterCount includes the closing paragraph separator,
// hence the -1: "abc" counts 4, and selecting all of it ends at 3. A selection of everything gives
// wholeText in place of text rebuilt from the document. The caller owns the returned object.
QMimeData* ArticleView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    const bool whole = cursor.selectionStart() == 0 && cursor.selectionEnd() >= document()->characterCount() - 1;
    data->setText(whole ? wholeText : cursor.selection().toPlainText());
    return data;
}

ArticleWindow::ArticleWindow(const ArticleCapture& capture, QWidget* parent)
    : QWidget(parent, Qt::Window), rows(capture.Rows()), title(capture.Title()) {
    // The window deletes itself when closed, so it must be created with new, and a pointer kept to
    // it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("articleWindow"));
    setWindowTitle(title.isEmpty() ? QString::fromUtf8("文章") : QString::fromUtf8("文章 ") + title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    searchBox = new QLineEdit(this);
    searchBox->setObjectName(QStringLiteral("articleSearch"));
    searchBox->setPlaceholderText(QString::fromUtf8("搜尋文章"));
    searchBox->setAccessibleName(QString::fromUtf8("搜尋文章"));
    searchCount = new QLabel(this);
    bar->addWidget(searchBox, 1);
    bar->addWidget(searchCount);
    const struct {
        const char* text;
        ArticleFormat format;
    } saves[] = {{"存成文字", ArticleFormat::Text}, {"存成 ANSI", ArticleFormat::Ansi}, {"存成 HTML", ArticleFormat::Html}};
    for (const auto& save : saves) {
        auto* button = new QPushButton(QString::fromUtf8(save.text), this);
        button->setAutoDefault(false);
        // The lambda outlives the constructor, while `save` refers to an array local to it, so the
        // format is copied out first.
        const ArticleFormat format = save.format;
        connect(button, &QPushButton::clicked, this, [this, format] { RunHandler([this, format] { SaveAs(format); }); });
        bar->addWidget(button);
    }
    layout->addLayout(bar);

    view = new ArticleView(RowsPlainText(rows), this);
    view->setObjectName(QStringLiteral("articleView"));
    // Left to itself, QTextBrowser would load a clicked link in place of the article. With both
    // settings off, a click only emits anchorClicked, and openLink decides what happens; while
    // that is unset, nothing does.
    view->setOpenLinks(false);
    view->setOpenExternalLinks(false);
    QPalette black = view->palette();
    black.setColor(QPalette::Base, Qt::black);
    black.setColor(QPalette::Text, QColor(192, 192, 192));
    view->setPalette(black);
    QFont font(ScreenFontFamily);
    font.setPointSize(14);
    view->document()->setDefaultFont(font);
    view->document()->setDocumentMargin(8);
    view->setHtml(RowsHtml(rows, windowTitle(), ScreenFontFamily));
    connect(view, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        RunHandler([this, url] {
            if (openLink) openLink(url.toString());
        });
    });
    layout->addWidget(view, 1);

    pagesLine = new QLabel(PagesText(capture, static_cast<int>(rows.size())), this);
    pagesLine->setObjectName(QStringLiteral("articlePages"));
    pagesLine->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(pagesLine);

    connect(searchBox, &QLineEdit::textChanged, this, [this] { RunHandler([this] { Find(); }); });
    searchBox->installEventFilter(this);
    auto* search = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_F), this);
    connect(search, &QShortcut::activated, searchBox, [this] { searchBox->setFocus(); searchBox->selectAll(); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, searchBox, [this] { searchBox->setFocus(); searchBox->selectAll(); });
    resize(view->fontMetrics().horizontalAdvance(QString(82, u'M')) + 40, 640);
    // Focus starts in the text so that the arrow and page keys scroll the article at once.
    view->setFocus();
}

// Enter goes to the next match and Shift+Enter to the previous one. The key is consumed here and
// does not reach the search box.
bool ArticleWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const Step step = key->modifiers() & Qt::ShiftModifier ? Step::Previous : Step::Next;
            RunHandler([this, step] { Find(step); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Collects every match in document order, then picks one relative to the current selection. With
// matches at 10, 40 and 90 and the selection starting at 40, Here stays at 40 and shows "2/3",
// Next goes to 90 and Previous to 10.
void ArticleWindow::Find(Step step) {
    const QString text = searchBox->text();
    QList<QTextEdit::ExtraSelection> marks;
    QTextCursor at(view->document());
    while (!text.isEmpty()) {
        // Each search resumes after the match held in `at`, so matches do not overlap, and a null
        // cursor ends the loop. Without flags the search ignores case.
        at = view->document()->find(text, at);
        if (at.isNull()) break;
        QTextEdit::ExtraSelection mark;
        mark.cursor = at;
        mark.format.setBackground(QColor(128, 128, 0));
        mark.format.setForeground(Qt::black);
        marks.append(mark);
    }
    // Set before the empty check, so that clearing the box or finding nothing also removes the old
    // marks.
    view->setExtraSelections(marks);
    if (marks.isEmpty()) {
        searchCount->setText(text.isEmpty() ? QString() : QString::fromUtf8("找不到"));
        return;
    }
    // From the selection's start, round at the ends.
    const int from = view->textCursor().selectionStart();
    const int n = static_cast<int>(marks.size());
    // The starting value is the wrap-around. Next from the last match finds no later position and
    // keeps 0, the first match; Previous from the first keeps n - 1, the last.
    int index = step == Step::Previous ? n - 1 : 0;
    for (int i = 0; i < n; ++i) {
        const int position = marks[i].cursor.selectionStart();
        if (step == Step::Previous) {
            // No break here: later matches overwrite the index until the nearest one before the
            // selection remains.
            if (position < from) index = i;
        } else if (step == Step::Here ? position >= from : position > from) {
            index = i;
            break;
        }
    }
    // Selects the match and scrolls to it; its start becomes `from` at the next step.
    view->setTextCursor(marks[index].cursor);
    searchCount->setText(QStringLiteral("%1/%2").arg(index + 1).arg(marks.size()));
}

// Returns an empty string on success, otherwise the message to show. The HTML is built without the
// screen's font family, unlike the view's.
QString ArticleWindow::Save(const QString& path, ArticleFormat format) const {
    QByteArray bytes;
    switch (format) {
    case ArticleFormat::Text: bytes = (RowsPlainText(rows) + u'\n').toUtf8(); break;
    case ArticleFormat::Ansi: bytes = RowsAnsi(rows) + '\n'; break;
    case ArticleFormat::Html: bytes = RowsHtml(rows, windowTitle()).toUtf8(); break;
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed
    // open, a short write or a failed commit therefore leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return QString::fromUtf8("無法寫入 %1：%2").arg(path, file.errorString());
    return {};
}

// The format comes from the button pressed. The suffix is only part of the suggested name, so a
// different one typed in the dialog does not change what is written.
void ArticleWindow::SaveAs(ArticleFormat format) {
    const char* filter = format == ArticleFormat::Text ? "文字 (*.txt)" : format == ArticleFormat::Ansi ? "ANSI (*.ans)" : "HTML (*.html)";
    const char* suffix = format == ArticleFormat::Text ? ".txt" : format == ArticleFormat::Ansi ? ".ans" : ".html";
    QString name = title.isEmpty() ? QString::fromUtf8("文章") : title;
    // A separator in the title would be taken as part of the path: "a/b" is suggested as "a_b".
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8("儲存文章"), name + QString::fromLatin1(suffix),
                                                      QString::fromUtf8(filter));
    // An empty path means the dialog was cancelled, which is not an error.
    if (path.isEmpty()) return;
    if (const QString why = Save(path, format); !why.isEmpty()) throw std::runtime_error(why.toStdString());
}
