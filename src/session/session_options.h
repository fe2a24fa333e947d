// How one session treats board art: what a saved site sets with its keys
// pasteEscape, doubleByteKeys, mouseBrowsing and pasteWrap, or the
// preferences' defaults when the session was opened without a site.
#pragma once

#include "session/paste.h"
#include "sites/article_reader_form.h"

struct SessionOptions {
    PasteEscape pasteEscape = PasteEscape::CtrlU;
    bool doubleByteKeys = false;  // Left, Right, Backspace, Delete over a whole double-byte character
    bool mouseBrowsing = false;   // clicks move through the board's lists and menus
    ArticleReaderForm articleReader;  // how the board's article reader is paged
    int pasteWrap = 0;            // pasted lines broken before this column; 0: off
};
