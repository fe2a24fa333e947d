// Telnet (RFC 854) processing of received bytes: takes the commands out,
// answers them from a fixed table, passes the data bytes on. No I/O: bytes
// in, (data, answers) out, with its place and each option's state kept
// between chunks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TelnetProcessor {
public:
    // Longest subnegotiation kept: the option byte and SEND, the only one
    // answered. A longer one overflows and is dropped whole.
    static constexpr std::size_t SubnegotiationCapacity = 2;
    // Most answers given to the commands of one option in one connection: a
    // host that keeps switching an option on and off is answered this many
    // times and then no more.
    static constexpr std::uint8_t AnswersPerOption = 8;

    // The terminal type sent for TERMINAL-TYPE SEND ("dumb" when empty).
    void SetTerminal(std::string terminal);
    const std::string& Terminal() const;

    // The window size told to the host (NAWS): none (0 x 0) refuses the
    // option, as before any size is chosen; with one, DO NAWS gets WILL NAWS
    // and the size. Returns what to send at once: the new size when the
    // host takes it already, or WILL NAWS when it was refused before.
    std::string SetWindowSize(int cols, int rows);

    // Appends the chunk's data bytes to `data` and the answers it calls for
    // to `answers`.
    void Process(std::string_view chunk, std::string& data, std::string& answers);
    // True when the whole chunk is data, so that Process would pass it on
    // unchanged and answer nothing: no command is under way and no IAC
    // starts one. Such a chunk can go on as it is, without Process.
    bool AllData(std::string_view chunk) const;

    // Forget any command in progress and every option's state (a new connection).
    void Reset();

private:
    enum class State {
        Data,      // plain data bytes
        Iac,       // after IAC
        Option,    // after IAC WILL/WONT/DO/DONT, waiting for the option
        SbData,    // inside a subnegotiation: the option byte, then its data
        SbIac,     // after IAC inside a subnegotiation
    };

    // What was last agreed for one side of an option (RFC 1143's NO and YES),
    // and Asked: our WILL went and waits for the host's DO or DONT (the one
    // option the client offers by itself is the window size, chosen late).
    enum class Agreed : std::uint8_t { Nothing, Off, On, Asked };
    struct OptionState {
        Agreed host = Agreed::Nothing;  // the host's side: its WILL or WONT
        Agreed ours = Agreed::Nothing;  // our side: the host's DO or DONT
        std::uint8_t answers = 0;
    };

    State AfterIac(std::uint8_t byte, std::string& data);
    void Negotiate(std::uint8_t option, std::string& answers);
    void Collect(std::uint8_t byte);
    void FinishSubnegotiation(std::string& answers) const;
    void PutWindowSize(std::string& answers) const;

    State state = State::Data;
    std::uint8_t verb = 0;  // WILL, WONT, DO or DONT of the command in progress
    std::array<std::uint8_t, SubnegotiationCapacity> sb{};
    std::size_t sbLength = 0;
    bool sbTooLong = false;
    std::string terminal;
    int windowCols = 0;  // 0: no size is told
    int windowRows = 0;
    bool sizeAskedForUnsized = false;  // the host's DO NAWS came before any size: refused, to be offered
    std::array<OptionState, 256> options{};
};
