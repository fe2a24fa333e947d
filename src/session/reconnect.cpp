// The back-off and its countdown.
#include "session/reconnect.h"

#include <algorithm>

Reconnect::Reconnect(QObject* parent) : QObject(parent) {
    tick.setInterval(1000);
    stable.setSingleShot(true);
    stable.setInterval(StableSeconds * 1000);
    connect(&stable, &QTimer::timeout, this, [this] { attempt = 0; });
    connect(&tick, &QTimer::timeout, this, [this] {
        if (--secondsLeft > 0) {
            emit Countdown(secondsLeft);
            return;
        }
        tick.stop();
        emit Due();
    });
}

int Reconnect::DelaySeconds(int attempt) {
    // 5 s doubled for each earlier try, 60 s at most.
    return attempt >= 4 ? 60 : 5 << std::max(attempt, 0);
}

void Reconnect::SetSecondMs(int ms) {
    tick.setInterval(ms);
    stable.setInterval(StableSeconds * ms);
}

void Reconnect::Lost() {
    stable.stop();  // it did not last: the waits keep growing
    secondsLeft = DelaySeconds(attempt);
    attempt = std::min(attempt + 1, 4);
    tick.start();
    emit Countdown(secondsLeft);
}

void Reconnect::Opened() {
    tick.stop();
    stable.start();
}

void Reconnect::Stop() {
    tick.stop();
    stable.stop();
    attempt = 0;
    secondsLeft = 0;
}
