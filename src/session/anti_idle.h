// Anti-idle for one page: when nothing has gone to the host for the chosen
// time, it is time to send one NUL byte, which boards ignore but which keeps
// their idle timers and NAT entries alive. Sends nothing itself.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>

class AntiIdle : public QObject {
    Q_OBJECT
public:
    explicit AntiIdle(QObject* parent = nullptr);

    // Starts the wait (0 turns anti-idle off).
    void Start(std::chrono::milliseconds idle);
    void Stop();
    bool Running() const { return running; }
    // Something went to the host: the wait starts again.
    void Sent();

signals:
    void Due();  // nothing was sent for the whole wait

private:
    bool running = false;
    QTimer timer;
};
