// Anti-idle for one page: when nothing has gone to the host for about the
// chosen time, it is time to send the anti-idle bytes (two NULs unless the
// site says otherwise) in one write. Boards count input as activity only
// when two bytes come close together, and some take keys at a perfectly
// regular interval for a robot's, so each wait is drawn anew within ±10 %
// of the chosen time. Sends nothing itself.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// The bytes one anti-idle write sends for a configured string: the string
// itself, repeated to at least two bytes; two NULs for an empty one.
std::string AntiIdleBytes(std::string_view configured);

class AntiIdle : public QObject {
    Q_OBJECT
public:
    // How far a wait may differ from the chosen time, as a share of it.
    static constexpr double Jitter = 0.1;
    // Gives a number in [-1, 1]: where in the jitter a wait falls.
    using Draw = std::function<double()>;

    explicit AntiIdle(QObject* parent = nullptr);

    // Starts the wait (0 turns anti-idle off).
    void Start(std::chrono::milliseconds idle);
    void Stop();
    bool Running() const { return running; }
    // Something went to the host: the wait starts again, drawn anew.
    void Sent();
    // While paused (a login step or question is open) nothing is due; the
    // wait starts afresh when the pause ends.
    void SetPaused(bool paused);
    bool Paused() const { return paused; }

    // What one anti-idle write sends (AntiIdleBytes of the configured string).
    const std::string& Bytes() const { return bytes; }
    void SetBytes(std::string_view configured) { bytes = AntiIdleBytes(configured); }

    // The wait now under way, for tests.
    std::chrono::milliseconds CurrentWait() const { return std::chrono::milliseconds(timer.interval()); }
    // Tests choose where the waits fall.
    void SetDraw(Draw draw) { this->draw = std::move(draw); }

signals:
    void Due();  // nothing was sent for the whole wait

private:
    void Restart();

    bool running = false;
    bool paused = false;
    std::chrono::milliseconds chosen{0};
    std::string bytes = AntiIdleBytes({});
    Draw draw;
    QTimer timer;
};
