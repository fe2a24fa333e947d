// Reading a whole article off a board's article reader: the reader's
// footer says which lines a page shows, so the capture pages through it
// with the reader's own keys, stitches the pages by those line numbers and
// puts the reader back where it was. Works on screens handed to it and
// answers with the keys to send; knows nothing of the connection or widgets.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "sites/article_reader_form.h"
#include "terminal/kept_row.h"
#include "terminal/screen_buffer.h"

// What the footer of a reader's page says.
struct ArticleFooter {
    int first = 0;  // lines shown, as the article numbers them from 1
    int last = 0;
    int page = 0;  // 0 when the footer does not say
    int pages = 0;
    friend bool operator==(const ArticleFooter&, const ArticleFooter&) = default;
};

// The footer on the screen's last row, if the row shows one.
std::optional<ArticleFooter> ReadArticleFooter(const QRegularExpression& footer, const ScreenBuffer& screen);

class ArticleCapture {
public:
    enum class End {
        Running,
        NoFooter,    // not a reader this form knows: nothing was sent
        Whole,       // the last page was read
        Stalled,     // a page did not advance (or the reader went away)
        Cancelled,   // the user stopped it
    };

    // Keys to send now; `done` once nothing more will be asked for.
    struct Step {
        std::string send;
        bool done = false;
    };

    explicit ArticleCapture(const ArticleReaderForm& form = {});

    // Begins on the screen as it is. Without a footer it is done at once.
    Step Start(const ScreenBuffer& screen);
    // The screen after the last keys, once the host has drawn it (or has
    // stayed quiet for as long as the caller waits).
    Step Settled(const ScreenBuffer& screen);
    // Stops reading once the screen the last keys lead to has settled; the
    // reader is then put back where it was.
    Step Cancel();

    End Ended() const { return end; }
    bool Running() const { return phase != Phase::Idle; }
    // False when the reader could not be put back where it was.
    bool Restored() const { return restored; }
    // The article's rows as read, in order, trailing blank rows dropped.
    std::vector<KeptRow> Rows() const;
    // The article's title as its header gives it (empty when it has none).
    const QString& Title() const { return title; }
    // Pages read, and how many the footer says there are (0 if it does not).
    int PagesRead() const { return pagesRead; }
    int PagesSaid() const { return pagesSaid; }

private:
    enum class Phase { Idle, ToTop, Reading, Back, Forward };

    Step Send(const QString& key);
    Step Restore(const ArticleFooter& at);
    Step Finish();
    void TakePage(const ScreenBuffer& screen, const ArticleFooter& footer);

    ArticleReaderForm form;
    QRegularExpression footer;
    Phase phase = Phase::Idle;
    End end = End::Running;
    bool restored = true;
    bool cancelRequested = false;
    int startLine = 1;           // the reader's first line when the capture began
    ArticleFooter before;        // the footer before the last keys
    int lastLine = 0;            // the last article line taken
    std::vector<KeptRow> rows;
    QString title;
    int pagesRead = 0;
    int pagesSaid = 0;
};
