// The search bar over a page's screen: the text or regular expression to
// look for in the screen and the history, how many matches there are and
// which is shown. It asks its session to find and mark; nothing it does
// reaches the host.
#pragma once

#include <QWidget>
#include <vector>

#include "session/row_search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTimer;
class Session;

class SearchBar : public QWidget {
    Q_OBJECT
public:
    SearchBar(Session* session, QWidget* parent);

    QLineEdit* box;     // what to look for
    QCheckBox* regex;   // as a regular expression
    QLabel* count;      // "2/5", or why nothing is found

    // Shows the bar with the focus in its box, the text in it selected.
    void Open();
    // Hides it and takes the marks off the picture.
    void Close();
    // To the match before the current one (older, further up), or with
    // `newer` the one after it, round at the ends.
    void Step(bool newer);
    // Looks again (after new data), keeping the place as far as it can.
    void Refresh();
    const std::vector<RowMatch>& Matches() const { return matches; }
    int Current() const { return current; }

signals:
    // The bar was closed: the focus goes back to the screen.
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Search();
    void ShowCurrent();

    Session* session;
    QTimer* again;  // new data is looked through once, not chunk by chunk
    std::vector<RowMatch> matches;
    int current = -1;
};
