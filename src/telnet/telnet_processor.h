// Telnet (RFC 854) processing of received bytes: takes the commands out,
// answers them from a fixed table, passes the data bytes on. No I/O: bytes
// in, (data, answers) out, with its place kept between chunks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TelnetProcessor {
public:
    // The terminal type sent for TERMINAL-TYPE SEND ("dumb" when empty).
    void SetTerminal(std::string terminal);
    const std::string& Terminal() const;

    // Appends the chunk's data bytes to `data` and the answers it calls for
    // to `answers`.
    void Process(std::string_view chunk, std::string& data, std::string& answers);

    // Forget any command in progress (a new connection).
    void Reset();

    // (private state defined by the implementation)
};
