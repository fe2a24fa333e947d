// Telnet (RFC 854) processing of received bytes: takes the commands out,
// answers them from a fixed table, passes the data bytes on. No I/O: bytes
// in, (data, answers) out, with its place kept between chunks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TelnetProcessor {
public:
    // Longest subnegotiation kept (option byte included); longer ones are ignored.
    static constexpr std::size_t SubnegotiationCapacity = 64;

    // The terminal type sent for TERMINAL-TYPE SEND ("dumb" when empty).
    void SetTerminal(std::string terminal);
    const std::string& Terminal() const;

    // Appends the chunk's data bytes to `data` and the answers it calls for
    // to `answers`.
    void Process(std::string_view chunk, std::string& data, std::string& answers);

    // Forget any command in progress (a new connection).
    void Reset();

private:
    enum class State {
        Data,      // plain data bytes
        Iac,       // after IAC
        Option,    // after IAC WILL/WONT/DO/DONT, waiting for the option
        SbData,    // inside a subnegotiation: the option byte, then its data
        SbIac,     // after IAC inside a subnegotiation
    };

    State AfterIac(std::uint8_t byte, std::string& data);
    void Collect(std::uint8_t byte);
    void FinishSubnegotiation(std::string& answers) const;

    State state = State::Data;
    std::uint8_t verb = 0;  // WILL, WONT, DO or DONT of the command in progress
    std::array<std::uint8_t, SubnegotiationCapacity> sb{};
    std::size_t sbLength = 0;
    bool sbTooLong = false;
    std::string terminal;
};
