// The reading window of an article read off a board: the whole article on
// one scrolling page in the board's colours, its links, a search, copying
// it whole as plain text, a line with the pages read, and saving it as
// text, ANSI or HTML. Knows the article's rows, not the session.
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QWidget>
#include <functional>
#include <vector>

#include "session/article_capture.h"
#include "terminal/kept_row.h"

class QLabel;
class QLineEdit;
class QMimeData;

enum class ArticleFormat { Text, Ansi, Html };

// The text view; copying gives plain text only, the article's own when all of it is selected.
class ArticleView : public QTextBrowser {
public:
    ArticleView(QString wholeText, QWidget* parent) : QTextBrowser(parent), wholeText(std::move(wholeText)) {}

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString wholeText;
};

class ArticleWindow : public QWidget {
    Q_OBJECT
public:
    // The article as the capture read it; the window deletes itself when closed.
    ArticleWindow(const ArticleCapture& capture, QWidget* parent = nullptr);

    ArticleView* view;
    QLineEdit* searchBox;
    QLabel* searchCount;
    QLabel* pagesLine;  // how many pages were read, and whether that is all

    // What a click on a link does with its address.
    std::function<void(const QString&)> openLink;

    // Writes the article to `path` in `format`; the error, or empty.
    QString Save(const QString& path, ArticleFormat format) const;
    // Asks where, then saves.
    void SaveAs(ArticleFormat format);
    // Marks every match of the search box's text and selects one: the
    // first from the selection on (Here), after it (Next) or before it.
    enum class Step { Here, Next, Previous };
    void Find(Step step = Step::Here);

protected:
    // Enter in the search box goes to the next match, Shift+Enter to the one before.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<KeptRow> rows;
    QString title;
};
