// Fuzzes TelnetProcessor against a plain whole-buffer reading of the same
// bytes: the data out is the input with exactly its commands taken out, every
// answer is a command of the negotiation table, a command that confirms what
// was agreed is not answered, no option is answered more than its share, and
// a split changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "telnet/telnet_processor.h"

namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr std::string_view TerminalName = "DEC-VT100";

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

unsigned char TableAnswer(unsigned char verb, unsigned char option) {
    switch (verb) {
    case WILL: return option == 1 || option == 25 ? DO : DONT;
    case WONT: return DONT;
    case DO: return option == 1 || option == 24 ? WILL : WONT;
    default: return WONT;  // DONT
    }
}

std::string TerminalTypeIs() {
    std::string is = {char(IAC), char(SB), 24, 0};
    is += TerminalName;
    is += {char(IAC), char(SE)};
    return is;
}

struct Result {
    std::string data, answers;
};

// Per option: the last answer given on the host's side (to WILL/WONT) and on
// ours (to DO/DONT), 0 before any, and how many answers it has had.
struct Negotiation {
    unsigned char hostSide = 0, ourSide = 0;
    int answered = 0;
};

// The table's answer, unless the command asks for what its side already
// has or the option has had all its answers.
void Answer(std::map<unsigned char, Negotiation>& options, unsigned char verb, char option, std::string& answers) {
    Negotiation& n = options[static_cast<unsigned char>(option)];
    const bool hostSide = verb == WILL || verb == WONT;
    unsigned char& last = hostSide ? n.hostSide : n.ourSide;
    const bool asksOn = verb == WILL || verb == DO;
    const bool isOn = last == DO || last == WILL;
    if (last != 0 && asksOn == isOn) return;
    if (n.answered == TelnetProcessor::AnswersPerOption) return;
    last = TableAnswer(verb, static_cast<unsigned char>(option));
    ++n.answered;
    answers += {char(IAC), char(last), option};
}

// The whole stream at once. A command cut off by the end of the stream is
// neither data nor answered. Inside a subnegotiation IAC IAC is one byte and
// IAC SE ends it; IAC with anything else abandons it and is read as a command.
Result Reference(std::string_view in) {
    Result r;
    std::map<unsigned char, Negotiation> options;
    const std::size_t n = in.size();
    auto at = [&](std::size_t i) { return static_cast<unsigned char>(in[i]); };
    std::size_t i = 0;
    while (i < n) {
        if (at(i) != IAC) {
            r.data += in[i++];
            continue;
        }
        if (i + 1 == n) break;
        const unsigned char command = at(i + 1);
        if (command == IAC) {
            r.data += char(IAC);
            i += 2;
        } else if (command >= WILL && command <= DONT) {
            if (i + 2 == n) break;
            Answer(options, command, in[i + 2], r.answers);
            i += 3;
        } else if (command == SB) {
            std::string body;  // option byte onwards, IAC IAC undoubled
            std::size_t j = i + 2;
            bool ended = false, broken = false;
            while (j < n) {
                if (at(j) != IAC) {
                    body += in[j++];
                } else if (j + 1 == n) {
                    j = n;
                } else if (at(j + 1) == IAC) {
                    body += char(IAC);
                    j += 2;
                } else if (at(j + 1) == SE) {
                    ended = true;
                    j += 2;
                    break;
                } else {
                    broken = true;  // resume at this IAC as a command of its own
                    break;
                }
            }
            if (ended && body.size() == 2 && static_cast<unsigned char>(body[1]) == 1) r.answers += TerminalTypeIs();
            if (!ended && !broken) break;  // cut off by the end of the stream
            i = j;
        } else {
            i += 2;  // NOP, GA, a stray SE and the rest: dropped
        }
    }
    return r;
}

// Every answer is IAC verb option as the table says, or TERMINAL-TYPE IS.
void CheckAnswers(std::string_view a) {
    const std::string is = TerminalTypeIs();
    std::size_t i = 0;
    while (i < a.size()) {
        Require(static_cast<unsigned char>(a[i]) == IAC, "an answer starts with IAC");
        Require(i + 1 < a.size(), "an answer is whole");
        const auto verb = static_cast<unsigned char>(a[i + 1]);
        if (verb == SB) {
            Require(a.substr(i, is.size()) == is, "a subnegotiation answer is TERMINAL-TYPE IS");
            i += is.size();
            continue;
        }
        Require(i + 2 < a.size(), "an option answer is whole");
        const auto option = static_cast<unsigned char>(a[i + 2]);
        const bool agree = verb == DO || verb == WILL;
        Require(verb >= WILL && verb <= DONT, "an option answer is WILL, WONT, DO or DONT");
        Require(!agree || option == 1 || option == 25 || option == 24, "agreement only to ECHO, EOR or TTYPE");
        Require(verb != DO || option != 24, "never DO TTYPE");
        Require(verb != WILL || option != 25, "never WILL EOR");
        i += 3;
    }
}

Result Process(std::string_view first, std::string_view second) {
    TelnetProcessor p;
    p.SetTerminal(std::string(TerminalName));
    Result r;
    p.Process(first, r.data, r.answers);
    p.Process(second, r.data, r.answers);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // The first two bytes choose the split point; the rest is the host's stream.
    std::size_t split = 0;
    if (size >= 2) {
        split = bytes[0] | (bytes[1] << 8);
        bytes += 2;
        size -= 2;
    }
    const std::string_view in(reinterpret_cast<const char*>(bytes), size);
    split %= size + 1;

    const Result expected = Reference(in);
    const Result whole = Process(in, {});
    const Result parts = Process(in.substr(0, split), in.substr(split));
    CheckAnswers(whole.answers);
    Require(whole.data == expected.data, "data is the input without its commands");
    Require(whole.answers == expected.answers, "answers as the table gives them");
    Require(parts.data == whole.data, "same data for the split stream");
    Require(parts.answers == whole.answers, "same answers for the split stream");
    return 0;
}
