// The board's questions after the password, answered as a saved site says:
// each answer goes only when its prompt is on the cursor's row, once each
// time the prompt comes and at most twice in one login; a one-time code
// prompt is handed to the user. The run ends at the main menu or after
// 30 s. Sends nothing itself and knows nothing of the connection.
#pragma once

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <string>
#include <vector>

#include "sites/site_file.h"

class LoginAnswers : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultRunMs = 30000;
    // How many times one answer goes in one login.
    static constexpr int MaxAnswersEach = 2;

    explicit LoginAnswers(QObject* parent = nullptr);

    // The password went: the questions may come. Patterns that are no
    // regular expression never match.
    void Start(const std::vector<LoginAnswer>& answers, const QString& mainMenu, const QString& oneTimeCode);
    // Ends the run without a word (the connection closed, the user typed).
    void Stop();
    bool Running() const { return running; }
    void SetRunMs(int ms) { runTimer.setInterval(ms); }

    // What the screen shows now: the text of the row holding the cursor and
    // its number, the text of the top row, and a digest of all the other
    // rows, by which a new screen is told from the old one.
    struct Seen {
        QString cursorRow;
        int row = 0;
        QString topRow;
        std::size_t others = 0;
    };
    void ScreenChanged(const Seen& seen);

signals:
    void AnswerDue(const std::string& bytes);  // send these now
    void OneTimeCodeDue();                     // ask the user for the code, send it with Enter
    void Finished(const QString& message);     // for the status area

private:
    struct Watched {
        QRegularExpression prompt;
        std::string reply;
        int sent = 0;
    };
    void Finish(const QString& message);

    bool running = false;
    std::vector<Watched> watched;
    QRegularExpression mainMenu;
    QRegularExpression oneTimeCode;
    bool codeAsked = false;
    // Where the last answer went: while its question is still shown there
    // (the host echoes, or has not drawn the next screen yet), it is no new one.
    bool answered = false;
    Seen answeredAt;
    QTimer runTimer;
};
