// The screen as screen readers see it: an accessible object with the
// terminal role and the text interface over a screen widget, and the
// announcer that tells them what the host changed, in batches. Reads a
// session's screen and selection; knows nothing of the window.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "accessibility/screen_news.h"
#include "accessibility/screen_text.h"

class Session;

// Lives as a child of the screen widget `view`; that widget then reads as a
// terminal showing `session`'s screen, named by its page's title.
// `keyTarget` is the widget that holds the keyboard focus for the screen
// (the input box): when it takes the focus, screen readers are told the
// terminal has it. Only a shown session speaks: while it is hidden its text
// can be read, but none of its changes are announced, so that a page in the
// background never talks over the one the user reads.
class ScreenAccess : public QObject {
    Q_OBJECT
public:
    ScreenAccess(QWidget* view, QWidget* keyTarget, Session* session);

    // The host's data was interpreted into the screen.
    void ScreenChanged();
    // A key or typed text went to the host: the change its reply makes is
    // announced as soon as it is interpreted, since screen readers speak a
    // change only while the key that caused it is fresh. Kept also while
    // nobody listens: a screen reader that starts before the reply hears it.
    void KeySent();
    // The selection on the screen changed.
    void SelectionChanged();
    // The page's title: the terminal's name.
    void SetTitle(const QString& text);
    QString Title() const { return title; }
    // Tells screen readers now what changed since they were told last.
    void Flush();

    // A change waits to be told (the batch's time, or a key's reply).
    bool Waiting() const { return keyPending || batchTimer.isActive(); }
    // Nothing kept and nothing waiting to be sent: so it stays while no
    // assistive technology listens.
    bool Idle() const { return !told && !Waiting(); }

    // The text screen readers were told last (the screen now, when they
    // were told nothing yet), and the caret in it, in characters.
    const ScreenText& Text();
    int Caret();
    QWidget* View() const { return view; }
    bool HasKeyFocus() const { return keyTarget && keyTarget->hasFocus(); }
    Session* ScreenSession() const { return session; }
    // The cells the screen widget draws in, in its own coordinates.
    QRect CellRect(CellPos cell, int width) const;

    // At most one batch of events in this time, unless a key's reply comes.
    static constexpr int BatchMs = 50;
    // What the host sends this soon after a key is the key's reply.
    static constexpr int KeyReplyMs = 1000;
    // What the host draws by itself is told once it was quiet for a batch's
    // time, and no later than this after it began.
    static constexpr int SettleMs = 500;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Someone listens and the session is shown: changes are told.
    bool Speaking() const;
    // Forgets what was told and drops what waits: taken afresh when it speaks again.
    void Silence();

    QWidget* view;
    QPointer<QWidget> keyTarget;
    Session* session;
    QString title;
    QTimer batchTimer;
    QElapsedTimer sinceBatch;
    QElapsedTimer sinceKey;      // the last key that went to the host
    QElapsedTimer sinceWaiting;  // the first change the batch waits with
    bool keyPending = false;     // the key's reply has not come yet
    bool batchKeyed = false;     // the batch holds a key's reply
    std::optional<ScreenText> told;
    RowShades toldShades{};
    int toldCaret = 0;
};
