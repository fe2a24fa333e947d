// One single-shot timer, started again by everything sent.
#include "session/anti_idle.h"

AntiIdle::AntiIdle(QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);  // never early: the host must have seen the whole idle time
    connect(&timer, &QTimer::timeout, this, &AntiIdle::Due);
}

void AntiIdle::Start(std::chrono::milliseconds idle) {
    if (idle.count() <= 0) {
        Stop();
        return;
    }
    timer.setInterval(idle);
    running = true;
    timer.start();
}

void AntiIdle::Stop() {
    running = false;
    timer.stop();
}

void AntiIdle::Sent() {
    // Also the NUL sent when the wait was over: the next wait begins with it.
    if (running) timer.start();
}
