// Telnet byte state machine and the fixed answer table. Knows nothing of
// sockets or Qt: the connection feeds it chunks and sends what it answers.
#include "telnet/telnet_processor.h"

#include <utility>

namespace {

constexpr std::uint8_t IAC = 255;
constexpr std::uint8_t DONT = 254;
constexpr std::uint8_t DO = 253;
constexpr std::uint8_t WONT = 252;
constexpr std::uint8_t WILL = 251;
constexpr std::uint8_t SB = 250;
constexpr std::uint8_t SE = 240;

constexpr std::uint8_t OptEcho = 1;
constexpr std::uint8_t OptTerminalType = 24;
constexpr std::uint8_t OptEndOfRecord = 25;
constexpr std::uint8_t OptWindowSize = 31;  // NAWS

constexpr std::uint8_t TerminalTypeIs = 0;
constexpr std::uint8_t TerminalTypeSend = 1;

// One row per answer; AnyOption matches whatever an earlier row of the same
// verb did not, and a row marked Sized only while a window size is told.
// Negotiate decides whether a command is answered at all, this table what
// the answer is.
constexpr int AnyOption = -1;
enum class When : std::uint8_t { Always, Sized };
struct AnswerRule {
    std::uint8_t received;
    int option;
    std::uint8_t answer;
    When when = When::Always;
};
constexpr AnswerRule AnswerTable[] = {
    {WILL, OptEcho, DO},           // the host echoes: let it
    {WILL, OptEndOfRecord, DO},
    {WILL, AnyOption, DONT},
    {WONT, AnyOption, DONT},
    {DO, OptTerminalType, WILL},   // the host will ask for the terminal type
    {DO, OptEcho, WILL},
    {DO, OptWindowSize, WILL, When::Sized},  // the size follows at once
    {DO, AnyOption, WONT},
    {DONT, AnyOption, WONT},
};

constexpr std::uint8_t AnswerVerb(std::uint8_t received, std::uint8_t option, bool sized) {
    for (const AnswerRule& rule : AnswerTable) {
        if (rule.received == received && (rule.option == AnyOption || rule.option == option) &&
            (rule.when == When::Always || sized)) {
            return rule.answer;
        }
    }
    return WONT;  // not reached: every verb has an AnyOption row
}

static_assert(AnswerVerb(WILL, 3, false) == DONT && AnswerVerb(DO, 31, false) == WONT &&
              AnswerVerb(DO, 31, true) == WILL && AnswerVerb(DO, 24, false) == WILL);

void Put(std::string& out, std::uint8_t byte) { out.push_back(static_cast<char>(byte)); }

}  // namespace

void TelnetProcessor::SetTerminal(std::string value) { terminal = std::move(value); }

const std::string& TelnetProcessor::Terminal() const { return terminal; }

std::string TelnetProcessor::SetWindowSize(int cols, int rows) {
    const bool sized = cols > 0 && rows > 0;
    const bool changed = cols != windowCols || rows != windowRows;
    windowCols = sized ? cols : 0;
    windowRows = sized ? rows : 0;
    std::string out;
    OptionState& o = options[OptWindowSize];
    if (!sized || !changed) return out;
    if (o.ours == Agreed::On) {
        PutWindowSize(out);
    } else if (sizeAskedForUnsized && o.ours == Agreed::Off && o.answers < AnswersPerOption) {
        // The host asked and was refused before a size was chosen: offer it now.
        sizeAskedForUnsized = false;
        o.ours = Agreed::Asked;
        ++o.answers;
        Put(out, IAC);
        Put(out, WILL);
        Put(out, OptWindowSize);
    }
    return out;
}

// IAC SB NAWS width height IAC SE, each a 16-bit number, high byte first;
// a 255 byte in them doubled as inside any subnegotiation.
void TelnetProcessor::PutWindowSize(std::string& answers) const {
    Put(answers, IAC);
    Put(answers, SB);
    Put(answers, OptWindowSize);
    for (const int value : {windowCols, windowRows}) {
        for (const int byte : {value >> 8 & 0xFF, value & 0xFF}) {
            Put(answers, static_cast<std::uint8_t>(byte));
            if (byte == IAC) Put(answers, IAC);
        }
    }
    Put(answers, IAC);
    Put(answers, SE);
}

void TelnetProcessor::Reset() {
    options = {};
    sizeAskedForUnsized = false;
    state = State::Data;
    verb = 0;
    sbLength = 0;
    sbTooLong = false;
}

bool TelnetProcessor::AllData(std::string_view chunk) const {
    return state == State::Data && chunk.find(static_cast<char>(IAC)) == std::string_view::npos;
}

void TelnetProcessor::Process(std::string_view chunk, std::string& data, std::string& answers) {
    std::size_t i = 0;
    while (i < chunk.size()) {
        if (state == State::Data) {
            // Hot path: hand the whole run up to the next IAC over at once.
            const std::size_t next = chunk.find(static_cast<char>(IAC), i);
            if (next == std::string_view::npos) {
                data.append(chunk.substr(i));
                return;
            }
            data.append(chunk.substr(i, next - i));
            i = next + 1;
            state = State::Iac;
            continue;
        }

        const auto byte = static_cast<std::uint8_t>(chunk[i++]);
        switch (state) {
        case State::Data:
            break;  // handled above
        case State::Iac:
            state = AfterIac(byte, data);
            break;
        case State::Option:
            Negotiate(byte, answers);
            state = State::Data;
            break;
        case State::SbData:
            if (byte == IAC) {
                state = State::SbIac;
            } else {
                Collect(byte);
                state = State::SbData;
            }
            break;
        case State::SbIac:
            if (byte == SE) {
                FinishSubnegotiation(answers);
                state = State::Data;
            } else if (byte == IAC) {
                Collect(IAC);  // IAC IAC: one 0xFF byte of the subnegotiation
                state = State::SbData;
            } else {
                // A command inside a subnegotiation breaks it off unanswered;
                // the command itself is taken as it stands.
                state = AfterIac(byte, data);
            }
            break;
        }
    }
}

// A command that only confirms what was last agreed for its side of the
// option gets no answer (RFC 854: a party does not acknowledge a request to
// enter a mode it is already in), so a host that acknowledges every answer
// cannot start an endless exchange. Anything else is answered from the table
// while the option's answers last.
void TelnetProcessor::Negotiate(std::uint8_t option, std::string& answers) {
    OptionState& o = options[option];
    Agreed& side = verb == WILL || verb == WONT ? o.host : o.ours;
    const Agreed asked = verb == WILL || verb == DO ? Agreed::On : Agreed::Off;
    const bool sized = windowCols > 0;
    if (side == Agreed::Asked) {
        // The host's reply to our own offer: agreed without another word.
        side = asked;
        if (side == Agreed::On && option == OptWindowSize && sized) PutWindowSize(answers);
        return;
    }
    if (side == asked || o.answers == AnswersPerOption) {
        return;
    }
    const std::uint8_t answer = AnswerVerb(verb, option, sized);
    side = answer == DO || answer == WILL ? Agreed::On : Agreed::Off;
    if (option == OptWindowSize && (verb == DO || verb == DONT)) sizeAskedForUnsized = verb == DO && !sized;
    ++o.answers;
    Put(answers, IAC);
    Put(answers, answer);
    Put(answers, option);
    if (answer == WILL && option == OptWindowSize) PutWindowSize(answers);
}

TelnetProcessor::State TelnetProcessor::AfterIac(std::uint8_t byte, std::string& data) {
    switch (byte) {
    case IAC:  // IAC IAC: one data byte 0xFF
        Put(data, IAC);
        return State::Data;
    case WILL:
    case WONT:
    case DO:
    case DONT:
        verb = byte;
        return State::Option;
    case SB:  // collected afresh for every subnegotiation
        sbLength = 0;
        sbTooLong = false;
        return State::SbData;
    default:  // NOP, GA, SE outside a subnegotiation and the rest: dropped
        return State::Data;
    }
}

void TelnetProcessor::Collect(std::uint8_t byte) {
    if (sbLength == sb.size()) {
        sbTooLong = true;
        return;
    }
    sb[sbLength++] = byte;
}

void TelnetProcessor::FinishSubnegotiation(std::string& answers) const {
    // Only SEND (any option byte before it, nothing after) calls for an
    // answer: TERMINAL-TYPE IS. Anything longer overflowed the buffer.
    if (sbTooLong || sbLength < 2 || sb[1] != TerminalTypeSend) {
        return;
    }
    Put(answers, IAC);
    Put(answers, SB);
    Put(answers, OptTerminalType);
    Put(answers, TerminalTypeIs);
    for (const char c : terminal.empty() ? std::string_view("dumb") : std::string_view(terminal)) {
        answers.push_back(c);
        if (static_cast<std::uint8_t>(c) == IAC) {
            Put(answers, IAC);  // inside a subnegotiation 0xFF is sent doubled
        }
    }
    Put(answers, IAC);
    Put(answers, SE);
}
