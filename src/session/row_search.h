// Finding text in kept rows: a plain text (any case) or a regular
// expression, matched in each row's decoded text and given back as the
// cells it covers. Knows nothing of the screen, the history or widgets.
#pragma once

#include <QString>
#include <span>
#include <vector>

#include "terminal/kept_row.h"

// Cells first .. end-1 of row `row`.
struct RowMatch {
    int row = 0;
    int first = 0;
    int end = 0;
    friend bool operator==(const RowMatch&, const RowMatch&) = default;
};

// Why `pattern` cannot be looked for (empty when it can).
QString SearchPatternError(const QString& pattern, bool regex);

// Every match in reading order; none for an empty or broken pattern. A
// match never spans two rows, and one that matches nothing is skipped.
std::vector<RowMatch> FindInRows(std::span<const KeptRow> rows, const QString& pattern, bool regex);
