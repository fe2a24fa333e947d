// What a screen reader is told when the screen changed: the text changes,
// as small as they are, and where the caret goes, from two snapshots of the
// screen's text and of how its rows are shaded, and whether the change is
// the reply to a key. Pure: knows nothing of events, timers or widgets.
#pragma once

#include <QString>
#include <array>
#include <vector>

#include "accessibility/screen_text.h"

// A change as a screen reader hears it: at `position`, `removed` taken out
// and `inserted` put in. Positions and the caret count characters (code
// points), as screen readers do.
struct TextChange {
    int position = 0;
    QString removed;
    QString inserted;
    friend bool operator==(const TextChange&, const TextChange&) = default;
};

// Per row, how many of its shown cells have a background other than the
// screen's black: a reverse-video bar that moves shows here, not in the text.
using RowShades = std::array<int, MaxScreenRows>;
RowShades ShadedCells(const ScreenBuffer& screen);

enum class NewsKind {
    Nothing,      // the text is as it was (the caret may have moved)
    Changes,      // the host's changes, told in place
    SelectedRow,  // after a key, the host selected another row of a list
    Message,      // the host put up a message by itself
};

struct ScreenNews {
    NewsKind kind = NewsKind::Nothing;
    // Told in this order; each position is in the text the ones before it left.
    std::vector<TextChange> changes;
    // Where the caret is from now on: the host cursor's character; for a
    // selected row or a message, the end of what is announced, so that a
    // screen reader reads it as text that arrived at the caret.
    int caret = 0;
};

// What turns `before` into `after`. A change within rows is trimmed of the
// text both keep at its start and end, never inside a character. Rows that
// changed next to each other are one change; a few places far apart are one
// change each, the cursor's (or the message's) last; a screen drawn anew is
// one change from its first changed row to its last, since a screen reader
// speaks each change in place of the one before. `keyReply`: a key went to
// the host since `before` was told.
ScreenNews ScreenTextNews(const ScreenText& before, const RowShades& beforeShades, const ScreenText& after,
                          const RowShades& afterShades, bool keyReply);
