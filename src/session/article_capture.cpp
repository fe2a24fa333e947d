// The article capture's steps: to the article's top, page by page to its
// end, then back to the line the reader showed first.
#include "session/article_capture.h"

#include <algorithm>
#include <utility>

#include "session/selection.h"

namespace {

int Group(const QRegularExpressionMatch& match, const QString& name) {
    return match.captured(name).toInt();  // 0 when the pattern has no such group
}

// The text of one screen row, as copying it gives it.
QString ScreenRowText(const ScreenBuffer& screen, int row) {
    return SelectionText(screen, {{row, 0}, {row, screen.Cols() - 1}});
}

bool BlankKeptRow(const KeptRow& row) {
    return std::all_of(row.cells.begin(), row.cells.end(), [](const KeptCell& c) { return c.byte == ' '; });
}

const QRegularExpression TitleLine(QStringLiteral(u"^\\s*標題\\s+(.+?)\\s*$"));

}  // namespace

std::optional<ArticleFooter> ReadArticleFooter(const QRegularExpression& footer, const ScreenBuffer& screen) {
    const QRegularExpressionMatch match = footer.match(ScreenRowText(screen, screen.Rows() - 1));
    if (!match.hasMatch()) return std::nullopt;
    ArticleFooter said{Group(match, QStringLiteral("first")), Group(match, QStringLiteral("last")),
                       Group(match, QStringLiteral("page")), Group(match, QStringLiteral("pages"))};
    if (said.first < 1 || said.last < said.first) return std::nullopt;
    return said;
}

ArticleCapture::ArticleCapture(const ArticleReaderForm& form) : form(form), footer(form.footer) {}

ArticleCapture::Step ArticleCapture::Start(const ScreenBuffer& screen) {
    *this = ArticleCapture(form);
    const std::optional<ArticleFooter> at =
        ArticleReaderFormError(form).isEmpty() ? ReadArticleFooter(footer, screen) : std::nullopt;
    if (!at) {
        end = End::NoFooter;
        return {{}, true};
    }
    startLine = at->first;
    before = *at;
    if (at->first > 1) {
        phase = Phase::ToTop;
        return Send(form.previousPage);
    }
    phase = Phase::Reading;
    return Settled(screen);
}

ArticleCapture::Step ArticleCapture::Settled(const ScreenBuffer& screen) {
    const std::optional<ArticleFooter> at = ReadArticleFooter(footer, screen);
    if (!at) {  // the reader went away: nothing more can be sent safely
        if (phase == Phase::Reading || phase == Phase::ToTop) end = End::Stalled;
        restored = false;
        return Finish();
    }
    const ArticleFooter was = std::exchange(before, *at);
    if (std::exchange(cancelRequested, false) && (phase == Phase::ToTop || phase == Phase::Reading)) {
        end = End::Cancelled;
        return Restore(*at);
    }
    switch (phase) {
    case Phase::Idle:
        return {{}, true};
    case Phase::ToTop:
        if (at->first == 1) break;
        if (at->first >= was.first) {
            end = End::Stalled;
            return Restore(*at);
        }
        return Send(form.previousPage);
    case Phase::Reading:
        break;
    case Phase::Back:
    case Phase::Forward: {
        const bool moved = phase == Phase::Back ? at->first < was.first : at->first > was.first;
        if (!moved) {
            restored = false;
            return Finish();
        }
        return Restore(*at);
    }
    }
    // Reading: the top page, or the page after the last one taken.
    phase = Phase::Reading;
    if (pagesRead > 0 && at->last <= lastLine) {
        end = End::Stalled;
        return Restore(*at);
    }
    TakePage(screen, *at);
    if (at->pages > 0 && at->page >= at->pages) {
        end = End::Whole;
        return Restore(*at);
    }
    return Send(form.nextPage);
}

ArticleCapture::Step ArticleCapture::Cancel() {
    if (phase == Phase::Idle) return {{}, true};
    // The keys already sent are answered first: the way back starts from
    // the page they lead to.
    cancelRequested = true;
    return {};
}

ArticleCapture::Step ArticleCapture::Send(const QString& key) { return {*ReaderKeyBytes(key), false}; }

ArticleCapture::Step ArticleCapture::Restore(const ArticleFooter& at) {
    if (at.first > startLine) {
        phase = Phase::Back;
        return Send(form.previousPage);
    }
    if (at.first < startLine) {
        phase = Phase::Forward;
        return Send(form.lineDown);
    }
    return Finish();
}

ArticleCapture::Step ArticleCapture::Finish() {
    phase = Phase::Idle;
    return {{}, true};
}

void ArticleCapture::TakePage(const ScreenBuffer& screen, const ArticleFooter& at) {
    const int contentRows = screen.Rows() - 1;  // above the footer
    if (at.first == 1) {
        // The top page: header rows that are no article line may stand among
        // its lines, so it is taken whole.
        rows.clear();
        for (int row = 0; row < contentRows; ++row) rows.push_back(KeepRow(screen, row));
        for (int row = 0; row < contentRows && title.isEmpty(); ++row)
            title = TitleLine.match(ScreenRowText(screen, row)).captured(1);
    } else {
        // Lines after the top stand one to a row from the page's top.
        for (int line = std::max(at.first, lastLine + 1); line <= at.last; ++line) {
            const int row = line - at.first;
            if (row < contentRows) rows.push_back(KeepRow(screen, row));
        }
    }
    lastLine = at.last;
    ++pagesRead;
    pagesSaid = at.pages;
}

std::vector<KeptRow> ArticleCapture::Rows() const {
    std::vector<KeptRow> article = rows;
    while (!article.empty() && BlankKeptRow(article.back())) article.pop_back();
    return article;
}
