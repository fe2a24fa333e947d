// Kept rows written out for a person or a program: plain text (UTF-8),
// ANSI with colours in the board's own bytes, and HTML with the colours as
// styles. Peer text is data: it is escaped in HTML, never taken as markup.
// Knows nothing of widgets or files.
#pragma once

#include <QByteArray>
#include <QString>
#include <span>
#include <string>

#include "terminal/kept_row.h"

// One line per row, trailing blanks removed; a row the text ran on into
// joins the row before it without a line break.
QString RowsPlainText(std::span<const KeptRow> rows);

// The rows' bytes as the host sent them with SGR sequences for their looks,
// one line per row ending in a reset where a look was set, "\n" between
// lines. A double-byte character whose halves differ keeps both looks: the
// change goes between its two bytes, as boards write them.
QByteArray RowsAnsi(std::span<const KeptRow> rows);

// A whole HTML page titled `title`: the rows in a <pre> in the painter's
// colours, blinking text blinking, web addresses as links. A double-byte
// character whose halves stand on two backgrounds shows both.
// `fontFamily`, when given, is asked for first.
QString RowsHtml(std::span<const KeptRow> rows, const QString& title, const QString& fontFamily = {});

// SGR parameters that turn the look `now` into `next` (empty when they look
// the same): renditions are switched on by their codes, off by a reset first.
std::string SgrChange(const CellAttr& now, const CellAttr& next);
