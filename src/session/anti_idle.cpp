// One single-shot timer, started again by everything sent, each wait drawn
// within the jitter of the chosen time.
#include "session/anti_idle.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

std::string AntiIdleBytes(std::string_view configured) {
    if (configured.empty()) return std::string(2, '\0');
    std::string bytes(configured);
    while (bytes.size() < 2) bytes += configured;
    return bytes;
}

AntiIdle::AntiIdle(QObject* parent)
    : QObject(parent), draw([] { return QRandomGenerator::global()->generateDouble() * 2 - 1; }) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);  // never early: the host must have seen the whole idle time
    connect(&timer, &QTimer::timeout, this, &AntiIdle::Due);
}

void AntiIdle::Start(std::chrono::milliseconds idle) {
    if (idle.count() <= 0) {
        Stop();
        return;
    }
    chosen = idle;
    running = true;
    Restart();
}

void AntiIdle::Stop() {
    running = false;
    timer.stop();
}

void AntiIdle::Sent() {
    // Also the bytes sent when the wait was over: the next wait begins with them.
    if (running) Restart();
}

void AntiIdle::SetPaused(bool pause) {
    if (pause == paused) return;
    paused = pause;
    if (running) Restart();
}

void AntiIdle::Restart() {
    if (paused) {
        timer.stop();
        return;
    }
    const double share = 1 + Jitter * std::clamp(draw(), -1.0, 1.0);
    const auto wait = static_cast<long long>(std::llround(static_cast<double>(chosen.count()) * share));
    timer.setInterval(std::chrono::milliseconds(std::max(1LL, wait)));
    timer.start();
}
