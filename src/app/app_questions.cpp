// Each page's waiting questions, one program-wide record of the last key
// typed outside a question, and one question open at a time: a second one
// would take the keys meant for the first.
#include "app/app_questions.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QInputMethodEvent>
#include <QPointer>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

qint64 lastKeyMs = std::numeric_limits<qint64>::min() / 2;  // when a key was last typed
int openQuestions = 0;                                       // questions open now, in any page
std::vector<PageQuestions*> everyPage;

// Sees every key and input-method text before its widget does. Keys typed
// into an open question are its answer, not typing a question must wait for.
class KeyWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool typed = event->type() == QEvent::KeyPress ||
                           (event->type() == QEvent::InputMethod &&
                            !static_cast<QInputMethodEvent*>(event)->commitString().isEmpty());
        if (typed && openQuestions == 0) lastKeyMs = PageQuestions::Clock()();
        return QObject::eventFilter(watched, event);
    }
};

void WatchKeys() {
    static QPointer<KeyWatch> watch;
    if (watch || !QCoreApplication::instance()) return;
    watch = new KeyWatch(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}

}  // namespace

std::function<qint64()>& PageQuestions::Clock() {
    static std::function<qint64()> clock = [] {
        static const QElapsedTimer started = [] {
            QElapsedTimer timer;
            timer.start();
            return timer;
        }();
        return started.elapsed();
    };
    return clock;
}

PageQuestions::PageQuestions(QObject* parent) : QObject(parent) {
    WatchKeys();
    turn.setSingleShot(true);
    connect(&turn, &QTimer::timeout, this, [this] { TryOpen(); });
    everyPage.push_back(this);
}

PageQuestions::~PageQuestions() { std::erase(everyPage, this); }

void PageQuestions::Ask(std::function<void()> open, std::function<bool()> wanted, Cause cause) {
    Question question{std::move(open), std::move(wanted), cause};
    // The user's own question, asked by a key or a click just now: as it always opened.
    if (cause == Cause::User && openQuestions == 0 && waiting.empty()) {
        Open(std::move(question));
        return;
    }
    // The host's: never from inside the handler that read its data.
    waiting.push_back(std::move(question));
    SetMarked(true);
    turn.start(0);
}

void PageQuestions::SetShown(bool value) {
    shown = value;
    if (shown && !waiting.empty()) turn.start(0);
}

void PageQuestions::LookAgain() { turn.start(0); }

void PageQuestions::Prune() {
    std::erase_if(waiting, [](const Question& q) { return q.wanted && !q.wanted(); });
    SetMarked(!waiting.empty());
}

void PageQuestions::SetMarked(bool value) {
    if (marked == value) return;
    marked = value;
    emit WaitingChanged();
}

void PageQuestions::TryOpen() {
    Prune();
    if (waiting.empty() || !shown || openQuestions > 0) return;  // the page's showing or a close looks again
    if (waiting.front().cause == Cause::Host) {
        const qint64 sinceKey = Clock()() - lastKeyMs;
        if (sinceKey < QuietMs) {
            turn.start(static_cast<int>(QuietMs - sinceKey));
            return;
        }
    }
    Question question = std::move(waiting.front());
    waiting.pop_front();
    SetMarked(!waiting.empty());
    Open(std::move(question));
}

void PageQuestions::Open(Question question) {
    // Closed, however it ended: the next question, of this page or of the
    // page shown now, gets its turn.
    struct Closed {
        Closed() { ++openQuestions; }
        ~Closed() {
            --openQuestions;
            for (PageQuestions* page : everyPage)
                if (!page->waiting.empty()) page->turn.start(0);
        }
    } closed;
    question.open();
}
