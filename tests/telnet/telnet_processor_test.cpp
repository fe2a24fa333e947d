// Telnet processing: one table of received bytes with the data and answers
// they must give, replayed whole, split at every byte and byte by byte. The
// negotiation rows show each command's first answer, the commands that only
// confirm a state and get none, and the bound on a host that keeps switching.
#include "telnet/telnet_processor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Case {
    const char* name;
    std::string input;
    std::string data;
    std::string answers;
    std::string terminal = "DEC-VT100";
    int cols = 0;  // the window size told, none when 0
    int rows = 0;
};
// GoogleTest finds this by argument-dependent lookup, so it has to live in the same namespace as
// Case. A failing row is then shown by its name instead of a dump of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The full terminal type answer: IAC SB, option 18 hex, IS (00), the name, IAC SE. The s suffix
// keeps the zero byte, which would otherwise end the string. The name is a separate literal
// because a hex escape takes every hex digit after it, so the D, E and C of the name would be read
// into the escape. It is defined above Cases, whose rows copy it during start-up.
const std::string TtypeIsVt100 = "\xFF\xFA\x18\x00"s + "DEC-VT100" + "\xFF\xF0";

// Gives an empty string for a count of zero. A plain literal passed here is cut at its first zero
// byte, so a sequence holding one needs the s suffix.
std::string Times(int count, const std::string& bytes) {
    std::string out;
    for (int i = 0; i < count; ++i) out += bytes;
    return out;
}
// Answers per option to a host that keeps switching it, written out rather
// than read from the header, so that a raised bound fails here.
constexpr int Cap = 8;

const std::vector<Case> Cases = {
    {"PlainData", "hello\r\n\x1b[1;31mworld", "hello\r\n\x1b[1;31mworld", ""},
    {"NulIsData", "a\0b"s, "a\0b"s, ""},
    {"WillEcho", "\xFF\xFB\x01", "", "\xFF\xFD\x01"},
    {"WillEndOfRecord", "\xFF\xFB\x19", "", "\xFF\xFD\x19"},
    {"WillSuppressGoAhead", "\xFF\xFB\x03", "", "\xFF\xFE\x03"},
    {"WillBinary", "\xFF\xFB\x00"s, "", "\xFF\xFE\x00"s},
    {"WillTerminalTypeRefused", "\xFF\xFB\x18", "", "\xFF\xFE\x18"},
    {"WontEcho", "\xFF\xFC\x01", "", "\xFF\xFE\x01"},
    {"WontOther", "\xFF\xFC\x2A", "", "\xFF\xFE\x2A"},
    {"DoTerminalType", "\xFF\xFD\x18", "", "\xFF\xFB\x18"},
    {"DoEcho", "\xFF\xFD\x01", "", "\xFF\xFB\x01"},
    {"DoNaws", "\xFF\xFD\x1F", "", "\xFF\xFC\x1F"},
    // With a window size chosen: WILL and the size, 16 bits each, high byte first.
    {"DoNawsWithASize", "\xFF\xFD\x1F", "", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x64\x00\x28\xFF\xF0"s, "DEC-VT100", 100, 40},
    {"DoNawsAgainIsNotAnsweredAgain", "\xFF\xFD\x1F\xFF\xFD\x1F", "",
     "\xFF\xFB\x1F\xFF\xFA\x1F\x00\xC8\x00\x64\xFF\xF0"s, "DEC-VT100", 200, 100},
    {"DontNawsAfterTheSize", "\xFF\xFD\x1F\xFF\xFE\x1F", "",
     "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFC\x1F"s, "DEC-VT100", 80, 24},
    {"SizeByte255Doubled", "\xFF\xFD\x1F", "", "\xFF\xFB\x1F\xFF\xFA\x1F\x00\xFF\xFF\x01\x2C\xFF\xF0"s,
     "DEC-VT100", 255, 300},
    {"OtherOptionsUnchangedBySize", "\xFF\xFD\x03\xFF\xFD\x18", "", "\xFF\xFC\x03\xFF\xFB\x18", "DEC-VT100", 100, 40},
    {"DoSuppressGoAhead", "\xFF\xFD\x03", "", "\xFF\xFC\x03"},
    {"DoEndOfRecordRefused", "\xFF\xFD\x19", "", "\xFF\xFC\x19"},
    {"DontEcho", "\xFF\xFE\x01", "", "\xFF\xFC\x01"},
    {"DontTerminalType", "\xFF\xFE\x18", "", "\xFF\xFC\x18"},
    {"OptionByteIac", "\xFF\xFD\xFF", "", "\xFF\xFC\xFF"},
    {"TerminalTypeSend", "\xFF\xFA\x18\x01\xFF\xF0", "", TtypeIsVt100},
    {"SendUnderAnyOption", "\xFF\xFA\x27\x01\xFF\xF0", "", TtypeIsVt100},
    {"EmptyTerminalIsDumb", "\xFF\xFA\x18\x01\xFF\xF0", "", "\xFF\xFA\x18\x00"s + "dumb\xFF\xF0", ""},
    {"TerminalWithIacDoubled", "\xFF\xFA\x18\x01\xFF\xF0", "", "\xFF\xFA\x18\x00"s + "a\xFF\xFF" + "b\xFF\xF0",
     "a\xFF" "b"},
    {"OtherSubnegotiationIgnored", "\xFF\xFA\x18\x00xterm\xFF\xF0"s, "", ""},
    {"SendWithMoreBytesIgnored", "\xFF\xFA\x18\x01\x01\xFF\xF0", "", ""},
    {"EmptySubnegotiationIgnored", "\xFF\xFA\xFF\xF0", "", ""},
    {"SubnegotiationWithoutSendIgnored", "\xFF\xFA\x18\xFF\xF0", "", ""},
    {"IacIacInsideSubnegotiationIsOneByte", "\xFF\xFA\x18\xFF\xFF\xFF\xF0" "x", "x", ""},
    {"IacIacAsSubnegotiationOption", "\xFF\xFA\xFF\xFF\x01\xFF\xF0", "", TtypeIsVt100},
    {"DataInsideSubnegotiationNotDelivered", "a\xFF\xFA\x05hidden\xFF\xF0" "b", "ab", ""},
    {"CommandBreaksOffSubnegotiation", "\xFF\xFA\x18\x01\xFF\xFD\x18" "z", "z", "\xFF\xFB\x18"},
    // Lengths written out: the option byte and SEND are answered, one byte
    // more is dropped, however long the rest.
    {"SendThenOneMoreByteIgnored", "\xFF\xFA\x18\x01\x00\xFF\xF0"s, "", ""},
    {"SendThenIacIacIgnored", "\xFF\xFA\x18\x01\xFF\xFF\xFF\xF0", "", ""},
    {"OverlongSubnegotiationIgnored", "\xFF\xFA\x18\x01" + std::string(64, 'x') + "\xFF\xF0" + "ok", "ok", ""},
    {"OverlongSendIgnored", "\xFF\xFA\x18" + std::string(640, '\x01') + "\xFF\xF0", "", ""},
    {"SubnegotiationAfterOverlongStartsAfresh",
     "\xFF\xFA\x18" + std::string(1000, 'x') + "\xFF\xF0" + "\xFF\xFA\x18\x01\xFF\xF0", "", TtypeIsVt100},
    {"IacIacIsDataFF", "A\xFF\xFF" "B", "A\xFF" "B", ""},
    {"IacNopDropped", "a\xFF\xF1" "b", "ab", ""},
    {"IacGoAheadDropped", "a\xFF\xF9" "b", "ab", ""},
    {"IacAreYouThereDropped", "\xFF\xF6", "", ""},
    {"IacDataMarkAndBreakDropped", "\xFF\xF2\xFF\xF3" "c", "c", ""},
    {"IacEndOfRecordDropped", "\xFF\xEF" "d", "d", ""},
    {"IacSeOutsideSubnegotiationDropped", "e\xFF\xF0" "f", "ef", ""},
    {"IacLowByteDropped", "\xFF" "A" "B", "B", ""},
    // A command that confirms what was last agreed is not answered again.
    {"RepeatedDoAnsweredOnce", "\xFF\xFD\x18\xFF\xFD\x18", "", "\xFF\xFB\x18"},
    {"RepeatedWillAnsweredOnce", "\xFF\xFB\x01\xFF\xFB\x01", "", "\xFF\xFD\x01"},
    {"WontConfirmingOurDontNotAnswered", "\xFF\xFB\x03\xFF\xFC\x03", "", "\xFF\xFE\x03"},
    {"DontConfirmingOurWontNotAnswered", "\xFF\xFD\x1F\xFF\xFE\x1F", "", "\xFF\xFC\x1F"},
    {"RepeatedWontAnsweredOnce", "\xFF\xFC\x01\xFF\xFC\x01", "", "\xFF\xFE\x01"},
    {"RepeatedDontAnsweredOnce", "\xFF\xFE\x18\xFF\xFE\x18", "", "\xFF\xFC\x18"},
    // A blind acknowledger answers our DONT with WONT, our WILL/WONT with DONT
    // and our DO with WILL: one round and it is over.
    {"BlindAcknowledgerGetsOneRound",
     "\xFF\xFB\x03\xFF\xFD\x18\xFF\xFB\x01"
     "\xFF\xFC\x03\xFF\xFE\x18\xFF\xFB\x01"
     "\xFF\xFE\x18",
     "", "\xFF\xFE\x03\xFF\xFB\x18\xFF\xFD\x01" "\xFF\xFC\x18"},
    // A real change is answered each time.
    {"EchoSwitchedOffAndOn", "\xFF\xFB\x01\xFF\xFC\x01\xFF\xFB\x01", "", "\xFF\xFD\x01\xFF\xFE\x01\xFF\xFD\x01"},
    {"TerminalTypeWithdrawnAndAskedAgain", "\xFF\xFD\x18\xFF\xFE\x18\xFF\xFD\x18", "",
     "\xFF\xFB\x18\xFF\xFC\x18\xFF\xFB\x18"},
    {"RefusedOptionAskedAgainRefusedAgain", "\xFF\xFB\x03\xFF\xFC\x03\xFF\xFB\x03", "", "\xFF\xFE\x03\xFF\xFE\x03"},
    {"HostAndOurSideKeptApart", "\xFF\xFB\x01\xFF\xFD\x01\xFF\xFB\x01\xFF\xFD\x01", "",
     "\xFF\xFD\x01\xFF\xFB\x01"},
    // A host that keeps switching gets a bounded number of answers per option.
    {"FlippingHostAnswersBounded", Times(100, "\xFF\xFB\x01\xFF\xFC\x01"), "",
     Times(Cap / 2, "\xFF\xFD\x01\xFF\xFE\x01")},
    {"RepeatedRefusalBounded", Times(100, "\xFF\xFB\x03\xFF\xFC\x03"), "", Times(Cap, "\xFF\xFE\x03")},
    {"BoundIsPerOption", Times(100, "\xFF\xFD\x18\xFF\xFE\x18") + "\xFF\xFD\x01" "x", "x",
     Times(Cap / 2, "\xFF\xFB\x18\xFF\xFC\x18") + "\xFF\xFB\x01"},
    {"RepeatedSendAnsweredTwice", "\xFF\xFA\x18\x01\xFF\xF0\xFF\xFA\x18\x01\xFF\xF0", "",
     TtypeIsVt100 + TtypeIsVt100},
    {"BoardOpening",
     "\xC5w\x00"
     "\xFF\xFD\x18\xFF\xFA\x18\x01\xFF\xF0\xFF\xFD\x1F\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00"
     "\x1b[H\x1b[2J"s,
     "\xC5w\x00\x1b[H\x1b[2J"s,
     "\xFF\xFB\x18" + TtypeIsVt100 + "\xFF\xFC\x1F\xFF\xFD\x01\xFF\xFE\x03\xFF\xFE\x00\xFF\xFC\x00"s},
    {"CommandsBetweenData", "ab\xFF\xFB\x01" "cd\xFF\xFE\x01" "ef", "abcdef", "\xFF\xFD\x01\xFF\xFC\x01"},
};

struct Result {
    std::string data;
    std::string answers;
};

// As the connection feeds it: a chunk that is all data passes by Process.
Result Feed(const Case& c, const std::vector<std::string_view>& chunks) {
    TelnetProcessor processor;
    processor.SetTerminal(c.terminal);
    Result result;
    result.answers = processor.SetWindowSize(c.cols, c.rows);  // nothing is under way: nothing to send
    for (std::string_view chunk : chunks) {
        if (processor.AllData(chunk))
            result.data += chunk;
        else
            processor.Process(chunk, result.data, result.answers);
    }
    return result;
}

// Makes unprintable bytes readable in a failure message: FF FD becomes "FF FD " with a trailing
// space, which does no harm as both sides of a comparison pass through here.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : bytes) {
        // Where char is signed, FF is -1, and shifting that would index before the digits. As
        // unsigned, FD is 253: the high half is 15, F, and the low half 13, D.
        const auto b = static_cast<unsigned char>(ch);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

class TelnetProcessorTest : public ::testing::TestWithParam<Case> {};

// Data and answers are compared separately, so the order between a data byte and an answer is not
// checked.
TEST_P(TelnetProcessorTest, WholeChunk) {
    const Case& c = GetParam();
    const Result r = Feed(c, {c.input});
    EXPECT_EQ(Hex(r.data), Hex(c.data));
    EXPECT_EQ(Hex(r.answers), Hex(c.answers));
}

// The place within a command carries over between chunks, wherever the cut falls.
TEST_P(TelnetProcessorTest, SplitAnywhere) {
    const Case& c = GetParam();
    const std::string_view input = c.input;
    // The cut runs up to and including the size, so the first and last rounds pass an empty chunk,
    // which must change nothing. The three bytes of WillEcho give four cuts, with cut 2 parting
    // the command from its option.
    for (std::size_t cut = 0; cut <= input.size(); ++cut) {
        const Result r = Feed(c, {input.substr(0, cut), input.substr(cut)});
        EXPECT_EQ(Hex(r.data), Hex(c.data)) << "cut at " << cut;
        EXPECT_EQ(Hex(r.answers), Hex(c.answers)) << "cut at " << cut;
    }
    // A single cut interrupts the input once; here the state has to survive a call boundary after
    // every byte.
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < input.size(); ++i) {
        // substr on a string_view points into the row's own input. On a std::string it would
        // return a temporary, and the stored view would dangle.
        bytes.push_back(input.substr(i, 1));
    }
    const Result r = Feed(c, bytes);
    EXPECT_EQ(Hex(r.data), Hex(c.data)) << "byte by byte";
    EXPECT_EQ(Hex(r.answers), Hex(c.answers)) << "byte by byte";
}

// The row name becomes part of the test name, as in Table/TelnetProcessorTest.WholeChunk/WillEcho.
// GoogleTest therefore needs row names that are unique, not empty and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, TelnetProcessorTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct AllDataCase {
    const char* name;
    std::string before;  // processed first
    std::string chunk;
    bool allData;
};
void PrintTo(const AllDataCase& c, std::ostream* os) { *os << c.name; }

const std::vector<AllDataCase> AllDataCases = {
    {"PlainBytes", "", "ab\x1b[m\xA4\x40", true},
    {"Empty", "", "", true},
    {"AfterAFinishedCommand", "\xFF\xFB\x01", "abc", true},
    {"IacInTheChunk", "", "ab\xFF\xFF", false},
    {"AfterALoneIac", "a\xFF", "\xFB\x01", false},
    {"AfterAVerb", "\xFF\xFD", "\x18", false},
    {"InsideASubnegotiation", "\xFF\xFA\x18", "\x01", false},
};

class AllDataTest : public ::testing::TestWithParam<AllDataCase> {};

TEST_P(AllDataTest, OnlyWhereNothingIsUnderWay) {
    TelnetProcessor processor;
    std::string data;
    std::string answers;
    processor.Process(GetParam().before, data, answers);
    EXPECT_EQ(processor.AllData(GetParam().chunk), GetParam().allData);
}

INSTANTIATE_TEST_SUITE_P(Table, AllDataTest, ::testing::ValuesIn(AllDataCases),
                         [](const ::testing::TestParamInfo<AllDataCase>& info) { return std::string(info.param.name); });

// The first flood uses up the echo option's 8 answers. The second gets the same 8 only if Reset
// clears the count; with the count kept it would get none.
TEST(TelnetProcessor, ResetForgetsWhatWasAgreed) {
    TelnetProcessor processor;
    std::string data;
    std::string answers;
    const std::string flipping = Times(100, "\xFF\xFB\x01\xFF\xFC\x01");
    processor.Process(flipping, data, answers);
    processor.Reset();
    // Process appends, so the answers from the first flood have to go before the second is
    // compared.
    answers.clear();
    processor.Process(flipping, data, answers);
    EXPECT_EQ(Hex(answers), Hex(Times(Cap / 2, "\xFF\xFD\x01\xFF\xFE\x01")));
}

// The input stops inside a subnegotiation, after its option byte and before IAC SE. If Reset kept
// that place, "abc" would be swallowed as subnegotiation content and data would stay empty.
TEST(TelnetProcessor, ResetForgetsCommandInProgress) {
    TelnetProcessor processor;
    std::string data;
    std::string answers;
    processor.Process("\xFF\xFA\x18", data, answers);
    processor.Reset();
    processor.Process("abc", data, answers);
    EXPECT_EQ(data, "abc");
    EXPECT_EQ(answers, "");
}

}  // namespace

namespace {

// The size told again when it changes, and the option offered late when it
// was refused before a size was chosen.
struct SizeChangeCase {
    const char* name;
    std::string before;    // received with no size chosen, or with `first`
    std::pair<int, int> first;
    std::pair<int, int> next;
    std::string sentForNext;  // what SetWindowSize(next) returns
    std::string after = "";   // received afterwards
    std::string answersAfter = "";
};
void PrintTo(const SizeChangeCase& c, std::ostream* os) { *os << c.name; }

const SizeChangeCase SizeChangeCases[] = {
    {"ChangeAfterAgreementSendsTheNewSize", "\xFF\xFD\x1F", {100, 40}, {132, 50},
     "\xFF\xFA\x1F\x00\x84\x00\x32\xFF\xF0"s},
    {"SameSizeSendsNothing", "\xFF\xFD\x1F", {100, 40}, {100, 40}, ""},
    {"SizeBeforeTheHostAsksWaits", "", {0, 0}, {100, 40}, "", "\xFF\xFD\x1F",
     "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x64\x00\x28\xFF\xF0"s},
    {"RefusedBeforeIsOfferedThenTold", "\xFF\xFD\x1F", {0, 0}, {100, 40}, "\xFF\xFB\x1F", "\xFF\xFD\x1F",
     "\xFF\xFA\x1F\x00\x64\x00\x28\xFF\xF0"s},
    {"OfferDeclinedSendsNoSize", "\xFF\xFD\x1F", {0, 0}, {100, 40}, "\xFF\xFB\x1F", "\xFF\xFE\x1F", ""},
    // The host switched it off itself: no offer, but a later DO is answered.
    {"HostSaidDontSendsNothing", "\xFF\xFD\x1F\xFF\xFE\x1F", {100, 40}, {132, 50}, "", "\xFF\xFD\x1F",
     "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x84\x00\x32\xFF\xF0"s},
    {"NoSizeAgainSendsNothing", "\xFF\xFD\x1F", {100, 40}, {0, 0}, ""},
};

class TelnetWindowSize : public ::testing::TestWithParam<SizeChangeCase> {};

TEST_P(TelnetWindowSize, ToldAsTheHostAgreed) {
    const SizeChangeCase& c = GetParam();
    TelnetProcessor processor;
    std::string data, answers;
    processor.SetWindowSize(c.first.first, c.first.second);
    processor.Process(c.before, data, answers);
    EXPECT_EQ(Hex(processor.SetWindowSize(c.next.first, c.next.second)), Hex(c.sentForNext));
    answers.clear();
    processor.Process(c.after, data, answers);
    EXPECT_EQ(Hex(answers), Hex(c.answersAfter));
    EXPECT_EQ(data, "");
}

INSTANTIATE_TEST_SUITE_P(Table, TelnetWindowSize, ::testing::ValuesIn(SizeChangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetWindowSize, KeptForTheNextConnection) {
    TelnetProcessor processor;
    processor.SetWindowSize(100, 40);
    processor.Reset();
    std::string data, answers;
    processor.Process("\xFF\xFD\x1F", data, answers);
    EXPECT_EQ(Hex(answers), Hex("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x64\x00\x28\xFF\xF0"s));
}

}  // namespace
