// The one way a page asks its user something that takes keys (a password,
// a code, a host key, a paste or a link): a question opens only while its
// page is shown, never over another, and one the host timed waits until no
// key was typed for a quiet second. Knows nothing of what is asked.
#pragma once

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>

// What the tab of a page with a waiting question starts with, and what its
// status line says while the question waits on the shown page.
inline constexpr const char* QuestionMark = "？ ";
inline constexpr const char* QuestionWaitingText = "這一頁有個問題等您回答：停止打字一秒後就會出現";

class PageQuestions : public QObject {
    Q_OBJECT
public:
    // What brought the question: the host, at a moment it chose, or the
    // user's own key or click on the shown page (then it opens at once).
    enum class Cause { Host, User };
    // How long no key may have been typed before a host's question opens.
    static constexpr qint64 QuietMs = 1000;

    explicit PageQuestions(QObject* parent = nullptr);
    ~PageQuestions() override;

    // Queues a question: `open` shows it and hands its answer on (it may run
    // a modal dialog); it is called once, from the event loop or, for the
    // user's own question, at once. A question whose `wanted` says false by
    // its turn is dropped unasked. Questions of one page open in turn.
    void Ask(std::function<void()> open, std::function<bool()> wanted = {}, Cause cause = Cause::Host);
    // The page was shown or hidden.
    void SetShown(bool shown);
    bool Shown() const { return shown; }
    // A question waits for its turn: the page's tab and status line say so.
    bool Waiting() const { return !waiting.empty(); }
    // Looks again, from the event loop, whether the next question may open
    // (a test moved its clock).
    void LookAgain();

    // Milliseconds of a steady clock, read for the quiet second; tests give their own.
    static std::function<qint64()>& Clock();

signals:
    void WaitingChanged();

private:
    struct Question {
        std::function<void()> open;
        std::function<bool()> wanted;
        Cause cause;
    };
    void TryOpen();
    void Open(Question question);
    // Drops the questions nobody waits for any more; says when the waiting changed.
    void Prune();
    void SetMarked(bool marked);

    std::deque<Question> waiting;
    bool shown = false;
    bool marked = false;  // what WaitingChanged last said
    QTimer turn;          // the next look: at once, or when the quiet second is over
};
