// Reconnecting one page after the host closed or the network dropped: waits
// 5 s before the first try, then 10, 20, 40 and 60 s between tries from then
// on, counting down each second. Connects nothing itself.
#pragma once

#include <QObject>
#include <QTimer>

class Reconnect : public QObject {
    Q_OBJECT
public:
    // A connection that lasted this long was a good one: the next loss waits 5 s again.
    static constexpr int StableSeconds = 60;

    explicit Reconnect(QObject* parent = nullptr);

    // The wait before try number `attempt` (0 for the first): 5, 10, 20, 40, 60, 60, ... s.
    static int DelaySeconds(int attempt);

    // The connection was lost, or a try failed: count down to the next try.
    void Lost();
    // A try (or the first connection) is open.
    void Opened();
    // 斷線, Esc or a new connection: no more tries until the next loss.
    void Stop();
    bool Waiting() const { return tick.isActive(); }
    int SecondsLeft() const { return secondsLeft; }
    // How long one second of the countdown lasts (tests make it short).
    void SetSecondMs(int ms);

signals:
    void Countdown(int secondsLeft);  // when a wait starts, then every second
    void Due();                       // connect again now

private:
    int attempt = 0;
    int secondsLeft = 0;
    QTimer tick;
    QTimer stable;
};
