// The news of a screen change: which rows changed, how they group, and the
// trimmed change of each group, with the caret a screen reader speaks from.
#include "accessibility/screen_news.h"

#include <algorithm>
#include <optional>

namespace {

// More separate places than this, or more changed rows than half the
// screen's: the host drew the screen anew.
constexpr int MostPlaces = 3;
// A list's mark of the selected row: a character or two, and a blank.
constexpr int MostMarkUnits = 3;
// The longest wordless change of the host's own that is told a character at a time.
constexpr int MostTickCharacters = 16;
// Changed rows with no more unchanged rows than this between them are one place.
constexpr int MostRowsBetween = 1;

// Rows first..last, both included.
struct RowRun {
    int first = 0;
    int last = 0;
};

// Rows first..last of `before` turned into those of `after`, at `position`
// (in characters) of the text being told, their common start and end left out.
TextChange TrimmedChange(const ScreenText& before, const ScreenText& after, RowRun run, int position) {
    const int oldStart = before.RowStart(run.first), newStart = after.RowStart(run.first);
    const QStringView old = QStringView(before.Text()).mid(oldStart, before.RowEnd(run.last) - oldStart);
    const QStringView now = QStringView(after.Text()).mid(newStart, after.RowEnd(run.last) - newStart);
    const int shorter = static_cast<int>(std::min(old.size(), now.size()));
    int head = 0;
    while (head < shorter && old[head] == now[head]) ++head;
    while (head > 0 && !(before.StartsCharacter(oldStart + head) && after.StartsCharacter(newStart + head)))
        --head;
    int tail = 0;
    while (tail < shorter - head && old[old.size() - 1 - tail] == now[now.size() - 1 - tail]) ++tail;
    while (tail > 0 && !(before.StartsCharacter(oldStart + static_cast<int>(old.size()) - tail) &&
                         after.StartsCharacter(newStart + static_cast<int>(now.size()) - tail)))
        --tail;
    return TextChange{position + CharacterCount(old.left(head)), old.mid(head, old.size() - head - tail).toString(),
                      now.mid(head, now.size() - head - tail).toString()};
}

bool Blank(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// Words the host wrote into the rows of `run`, row by row: a mark that
// moved or a clock that ticked brings none.
bool NewWords(const ScreenText& before, const ScreenText& after, RowRun run) {
    for (int row = run.first; row <= run.last; ++row) {
        const QString inserted = TrimmedChange(before, after, {row, row}, 0).inserted;
        if (std::any_of(inserted.begin(), inserted.end(), [](QChar c) { return c.isLetter(); })) return true;
    }
    return false;
}


// After a key, the row the host selected: the two rows that changed are the
// one its cursor left and the one it went to, or a shaded bar left one of
// them for the other.
std::optional<int> SelectedRow(const ScreenText& before, const RowShades& beforeShades, const ScreenText& after,
                               const RowShades& afterShades) {
    std::vector<int> touched;
    for (int row = 0; row < after.Rows(); ++row)
        if (before.Row(row) != after.Row(row) || beforeShades[row] != afterShades[row]) touched.push_back(row);
    if (touched.size() != 2) return std::nullopt;
    // Both rows still read as they did, but for the mark: not a screen
    // cleared or drawn with the cursor moving.
    for (const int row : touched) {
        const TextChange change = TrimmedChange(before, after, {row, row}, 0);
        if (Blank(after.Row(row)) || change.removed.size() > MostMarkUnits || change.inserted.size() > MostMarkUnits)
            return std::nullopt;
    }
    const int left = before.Cursor().row, went = after.Cursor().row;
    if (left != went && std::minmax(left, went) == std::minmax(touched[0], touched[1])) return went;
    for (int i = 0; i < 2; ++i) {
        const int lit = touched[i], dimmed = touched[1 - i];
        if (afterShades[lit] > beforeShades[lit] && afterShades[dimmed] < beforeShades[dimmed]) return lit;
    }
    return std::nullopt;
}

// A short wordless change the host made by itself (a clock that ticks, a
// counter) told as its removal and then its characters one by one: a screen
// reader speaks an insert of more than one character as what a key brought,
// and this one nobody asked for.
std::vector<TextChange> OneCharacterAtATime(const std::vector<TextChange>& changes) {
    std::vector<TextChange> told;
    for (const TextChange& change : changes) {
        // Where each character of the insert starts; a surrogate pair is one.
        std::vector<qsizetype> starts;
        for (qsizetype i = 0; i < change.inserted.size(); ++i)
            if (StartsCodePoint(change.inserted, i)) starts.push_back(i);
        if (starts.size() <= 1 || static_cast<int>(starts.size()) > MostTickCharacters || Blank(change.inserted)) {
            told.push_back(change);
            continue;
        }
        if (!change.removed.isEmpty()) told.push_back({change.position, change.removed, {}});
        starts.push_back(change.inserted.size());
        for (std::size_t k = 0; k + 1 < starts.size(); ++k)
            told.push_back({change.position + static_cast<int>(k), {},
                            change.inserted.mid(starts[k], starts[k + 1] - starts[k])});
    }
    return told;
}

}  // namespace

RowShades ShadedCells(const ScreenBuffer& screen) {
    RowShades shades{};
    for (int row = 0; row < screen.Rows(); ++row) {
        const int shown = std::clamp<int>(screen.rowLength[row], 0, screen.Cols());
        for (int col = 0; col < shown; ++col) {
            const CellAttr& a = screen.attr[row][col];
            const int background = a.reverse ? a.fg + 10 : a.bg;  // SGR 3x drawn as the background 4x
            if (background != DefaultAttr.bg) ++shades[row];
        }
    }
    return shades;
}

ScreenNews ScreenTextNews(const ScreenText& before, const RowShades& beforeShades, const ScreenText& after,
                          const RowShades& afterShades, bool keyReply) {
    ScreenNews news;
    news.caret = after.CharacterOf(after.Caret());
    if (before.Rows() != after.Rows()) {  // the screen took another size: drawn anew
        if (before.Text() == after.Text()) return news;
        news.kind = NewsKind::Changes;
        news.changes.push_back({0, before.Text(), after.Text()});
        return news;
    }
    const int rows = after.Rows();
    if (keyReply) {
        if (const std::optional<int> selected = SelectedRow(before, beforeShades, after, afterShades)) {
            news.kind = NewsKind::SelectedRow;
            // The row left first, in place; above the selected row or below
            // it, the rows above it are as they were.
            for (int row = 0; row < rows; ++row)
                if (row != *selected && before.Row(row) != after.Row(row))
                    news.changes.push_back(
                        TrimmedChange(before, after, {row, row}, before.CharacterOf(before.RowStart(row))));
            // The selected row whole, as if it arrived at the caret.
            news.changes.push_back(
                {after.CharacterOf(after.RowStart(*selected)), before.Row(*selected), after.Row(*selected)});
            news.caret = after.CharacterOf(after.RowEnd(*selected));
            return news;
        }
    }

    std::vector<RowRun> runs;
    int changedRows = 0;
    for (int row = 0; row < rows; ++row) {
        if (before.Row(row) == after.Row(row)) continue;
        ++changedRows;
        if (!runs.empty() && row - runs.back().last - 1 <= MostRowsBetween)
            runs.back().last = row;
        else
            runs.push_back({row, row});
    }
    if (runs.empty()) return news;
    news.kind = NewsKind::Changes;
    const bool redraw = static_cast<int>(runs.size()) > MostPlaces || changedRows > rows / 2;
    if (redraw) runs = {{runs.front().first, runs.back().last}};

    // A message: the last place where the host wrote words by itself.
    std::optional<RowRun> message;
    if (!keyReply && !redraw)
        for (auto run = runs.rbegin(); run != runs.rend() && !message; ++run)
            if (NewWords(before, after, *run)) message = *run;

    // Each place's change, trimmed; its position is fixed once the order is.
    struct Place {
        RowRun run;
        TextChange change;  // position: from the run's first row's start
    };
    std::vector<Place> places;
    for (const RowRun& run : runs) places.push_back({run, TrimmedChange(before, after, run, 0)});
    // The cursor's place last; a message the host put up by itself after it.
    const auto last = [&places](auto isIt) {
        const auto at = std::find_if(places.begin(), places.end(), isIt);
        if (at != places.end()) std::rotate(at, at + 1, places.end());
    };
    const int cursorRow = after.Cursor().row;
    last([cursorRow](const Place& p) { return p.run.first <= cursorRow && cursorRow <= p.run.last; });
    if (message) last([&message](const Place& p) { return p.run.first == message->first; });

    // Each change at its place in the text told so far: rows above it that
    // were told already have their new length, the others their old one.
    std::array<bool, MaxScreenRows> told{};
    for (Place& place : places) {
        for (int row = 0; row < place.run.first; ++row)
            place.change.position += CharacterCount(told[row] ? after.Row(row) : before.Row(row)) + 1;
        for (int row = place.run.first; row <= place.run.last; ++row) told[row] = true;
        news.changes.push_back(std::move(place.change));
    }
    if (message) {
        news.kind = NewsKind::Message;
        news.caret = news.changes.back().position + CharacterCount(news.changes.back().inserted);
    } else if (!keyReply && !redraw) {
        news.changes = OneCharacterAtATime(news.changes);
    }
    return news;
}
