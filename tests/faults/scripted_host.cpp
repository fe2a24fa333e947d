// The fault tests' host thread: accept one client, run the script, close.
// Every wait is bounded by the host's deadline and by the test's end.
#include "scripted_host.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Plays the server end of a loopback TCP connection on a thread of its own. The constructor binds
// the port and then starts the thread, which accepts clients one after the other and runs the
// script for each. Send, WaitUntil and Close all go through Pump, the one place that reads the
// socket, so the client's bytes are collected whichever of them is waiting. Received locks the
// mutex because another thread may call it while Pump appends; the destructor touches fd only
// after the join.
constexpr auto HostLifetime = std::chrono::minutes(4);
}

ScriptedHost::ScriptedHost(Script script, int clients) : deadline(std::chrono::steady_clock::now() + HostLifetime) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
    // back. This comes before the thread starts, so Port() is settled once the constructor
    // returns; it stays 0 if one of the three calls fails.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 4) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    thread = std::thread([this, script = std::move(script), clients] { Run(script, clients); });
}

ScriptedHost::~ScriptedHost() {
    // Must come before the join: the accept loop and Pump look at stop between polls of at most 50
    // and 20 ms, which is what ends a waiting script.
    stop = true;
    thread.join();
    if (fd >= 0) ::close(fd);
    ::close(listener);
}

std::string ScriptedHost::Received() const {
    std::lock_guard lock(mutex);
    return received;
}

void ScriptedHost::Run(const Script& script, int clients) {
    for (int client = 0; client < clients && !stop; ++client) {
        pollfd p{listener, POLLIN, 0};
        while (!stop && std::chrono::steady_clock::now() < deadline) {
            if (::poll(&p, 1, 50) > 0) {
                fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                break;
            }
        }
        if (fd < 0) break;
        clientClosed = false;
        ++accepted;
        script(*this);
        // The last client's socket stays open after its script, until the destructor closes it.
        if (client + 1 < clients && fd >= 0) Close();  // the next client gets a fresh start
    }
    finished = true;
}

// One step of at most about 20 ms: reads up to 64 KB if there is any, then reports whether the
// socket takes data. True with writable false means only "not yet", so callers loop.
bool ScriptedHost::Pump(bool wantWrite, bool& writable) {
    writable = false;
    if (fd < 0 || stop || std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{fd, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 20) < 0) return errno == EINTR;
    if (p.revents & POLLIN) {
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            std::lock_guard lock(mutex);
            received.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            clientClosed = true;
        }
    }
    if (p.revents & (POLLERR | POLLHUP)) clientClosed = true;
    writable = (p.revents & POLLOUT) != 0;
    return !clientClosed;
}

bool ScriptedHost::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        bool writable = false;
        if (!Pump(true, writable)) return false;
        if (!writable) continue;
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
        else if (errno != EAGAIN && errno != EINTR) return false;
    }
    return true;
}

bool ScriptedHost::WaitUntil(const std::function<bool()>& done) {
    bool writable = false;
    while (!done()) {
        if (!Pump(false, writable)) return false;
    }
    return true;
}

void ScriptedHost::Close() {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_WR);
    // Wait for the client to close its side, so that no RST cuts our data short.
    bool writable = false;
    // Ends on the client's EOF, but also on stop or the deadline, so a client that stays open
    // cannot hold the thread for good.
    while (Pump(false, writable)) {
    }
    ::close(fd);
    fd = -1;
}

void ScriptedHost::Reset() {
    if (fd < 0) return;
    const linger abortive{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    ::close(fd);
    fd = -1;
}
