// A host for the fault tests: a thread of its own with plain sockets on
// 127.0.0.1 at an ephemeral port, so that it keeps sending (and reading what
// the client sends) while the GUI thread works. Knows nothing of the window.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class ScriptedHost {
public:
    // Runs on the host's thread once the client is accepted.
    using Script = std::function<void(ScriptedHost&)>;
    // Serves `clients` clients one after the other, each with the script.
    explicit ScriptedHost(Script script, int clients = 1);
    ~ScriptedHost();  // stops the script's waits and joins the thread
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    std::uint16_t Port() const { return port; }
    // How many clients have been accepted so far.
    int Accepted() const { return accepted; }
    bool Finished() const { return finished; }
    std::string Received() const;

    // For the script. Each reads what the client sends meanwhile and gives
    // false once the client is gone, the test ends or the deadline passes.
    bool Send(std::string_view bytes);
    bool WaitUntil(const std::function<bool()>& done);
    void Close();  // orderly: FIN after everything sent
    void Reset();  // abortive: SO_LINGER 0, the client gets RST

private:
    bool Pump(bool wantWrite, bool& writable);
    void Run(const Script& script, int clients);

    int listener = -1;
    int fd = -1;
    std::uint16_t port = 0;
    bool clientClosed = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<int> accepted{0};
    std::chrono::steady_clock::time_point deadline;
    mutable std::mutex mutex;
    std::string received;
    std::thread thread;
};
