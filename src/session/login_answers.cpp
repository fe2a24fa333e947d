// One pass over the watched prompts per screen change, the first that
// matches answered; a question is new once its screen is another.
#include "session/login_answers.h"

#include "sites/article_reader_form.h"

namespace {

// "n Enter" -> "n\r": each key name's bytes in turn.
std::string ReplyBytes(const QString& reply) {
    std::string bytes;
    for (const QString& key : reply.split(u' ', Qt::SkipEmptyParts))
        if (const std::optional<std::string> one = ReaderKeyBytes(key)) bytes += *one;
    return bytes;
}

}  // namespace

LoginAnswers::LoginAnswers(QObject* parent) : QObject(parent) {
    runTimer.setSingleShot(true);
    runTimer.setInterval(DefaultRunMs);
    connect(&runTimer, &QTimer::timeout, this, [this] {
        Finish(QString::fromUtf8("自動登入：%1 秒內沒有到主選單，其餘請自行回答").arg(runTimer.interval() / 1000));
    });
}

void LoginAnswers::Start(const std::vector<LoginAnswer>& answers, const QString& menu, const QString& code) {
    watched.clear();
    for (const LoginAnswer& answer : answers) watched.push_back({QRegularExpression(answer.prompt), ReplyBytes(answer.reply)});
    mainMenu.setPattern(menu);
    oneTimeCode.setPattern(code);
    codeAsked = false;
    answered = false;
    running = true;
    runTimer.start();
}

void LoginAnswers::Stop() {
    running = false;
    runTimer.stop();
}

void LoginAnswers::Finish(const QString& message) {
    Stop();
    emit Finished(message);
}

void LoginAnswers::ScreenChanged(const Seen& seen) {
    if (!running) return;
    if (mainMenu.isValid() && !mainMenu.pattern().isEmpty() && mainMenu.match(seen.topRow).hasMatch()) {
        Finish(QString::fromUtf8("自動登入完成：已到主選單"));
        return;
    }
    if (answered) {
        // The same question on the same screen: already answered.
        if (seen.row == answeredAt.row && seen.others == answeredAt.others &&
            seen.cursorRow.startsWith(answeredAt.cursorRow.trimmed()))
            return;
        answered = false;
    }
    if (!codeAsked && oneTimeCode.isValid() && !oneTimeCode.pattern().isEmpty() &&
        oneTimeCode.match(seen.cursorRow).hasMatch()) {
        codeAsked = true;
        answered = true;
        answeredAt = seen;
        emit OneTimeCodeDue();
        return;
    }
    for (Watched& w : watched) {
        if (!w.prompt.isValid() || !w.prompt.match(seen.cursorRow).hasMatch()) continue;
        if (w.sent >= MaxAnswersEach || w.reply.empty()) return;  // the rest is the user's
        ++w.sent;
        answered = true;
        answeredAt = seen;
        emit AnswerDue(w.reply);
        return;
    }
}
