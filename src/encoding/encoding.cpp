// The three encodings: Big5-UAO on the generated UAO table with code page 950
// (the C library's iconv) behind it, GB18030 through iconv, UTF-8 by hand, and
// character widths from ICU. Each pair is converted once and then cached.
#include "encoding/encoding.h"

#include <iconv.h>
#include <unicode/uchar.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "encoding/uao_table.h"

namespace {

// Lies above 0x10FFFF, so it cannot be mistaken for a converted character. The pair and quad
// functions replace it before they store or return a code.
constexpr char32_t NoCharacter = 0xFFFFFFFF;  // in the caches: not converted

// One conversion of the C library, opened once; iconv keeps state, so each
// use takes the lock.
class Converter {
public:
    // A conversion the C library does not have throws nothing here: iconv_open returns -1, and
    // from then on Convert gives nothing, which callers treat like a character that cannot be
    // converted.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Usable()) iconv_close(cd_);
    }
    // A copy would hold the same descriptor and close it a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // `in` whole into `out`; the bytes written, or nothing if any of it fails.
    std::optional<std::size_t> Convert(const void* in, std::size_t inSize, void* out, std::size_t outSize) {
        if (!Usable()) return std::nullopt;
        const std::lock_guard lock(mutex_);
        char* inPtr = const_cast<char*>(static_cast<const char*>(in));
        char* outPtr = static_cast<char*>(out);
        std::size_t inLeft = inSize, outLeft = outSize;
        // The call without buffers puts the descriptor back into its initial state, so that a
        // conversion that failed halfway leaves nothing behind for this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // An invalid sequence, one cut off at the end and an output buffer that is too small all
        // come back as -1, so none of them yields partial output.
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0)
            return std::nullopt;
        return outSize - outLeft;
    }

private:
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_;
    std::mutex mutex_;
};

// The one character `bytes` make in `converter` (to UTF-32LE), or nothing:
// glibc turns some lone bytes into a character of their own, so two
// characters mean the bytes are not one.
char32_t OneCharacter(Converter& converter, const char* bytes, std::size_t size) {
    // Room for more than one character, so that a second one is seen: one character writes 4
    // bytes, two write 8 and are refused. The UTF-32LE bytes are used directly as char32_t, which
    // relies on a little-endian machine.
    char32_t out[4] = {};
    const std::optional<std::size_t> written = converter.Convert(bytes, size, out, sizeof out);
    return written && *written == sizeof(char32_t) ? out[0] : NoCharacter;
}

// Opened at the first call and then shared by all threads; the lock inside Convert lets them take
// turns.
Converter& Cp950ToUnicode() {
    static Converter converter("UTF-32LE", "CP950");
    return converter;
}

Converter& Gb18030ToUnicode() {
    static Converter converter("UTF-32LE", "GB18030");
    return converter;
}

// The characters of all pairs of one lead byte, converted together the first
// time any of them is asked for.
struct LeadRow {
    // One flag per row, so only the lead bytes that turn up cost 256 conversions, and threads
    // filling different rows do not wait for the same flag.
    std::once_flag filled;
    std::array<char32_t, 256> code;
};

// `lead` must be 0x80 or higher, since it picks the row: 0x80 is row 0 and 0xFF row 127. DecodeAt
// keeps lower bytes away.
char32_t Big5Pair(unsigned char lead, unsigned char trail) {
    static std::array<LeadRow, 128> table;
    LeadRow& row = table[lead - 0x80];
    std::call_once(row.filled, [&row, lead] {
        for (int t = 0; t < 256; ++t) {
            const auto trail = static_cast<unsigned char>(t);
            const int uao = UaoPairIndex(lead, trail);
            // An entry of 0 in the UAO table counts as no character, just like a pair without an
            // index; both go on to code page 950, and what that refuses too becomes a question
            // mark.
            char32_t code = uao >= 0 && UaoPairCharacters[uao] != 0 ? char32_t{UaoPairCharacters[uao]} : NoCharacter;
            if (code == NoCharacter) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                code = OneCharacter(Cp950ToUnicode(), pair, 2);
            }
            row.code[t] = code == NoCharacter ? U'?' : code;
        }
    });
    // Read without a lock: call_once holds other threads back until the row is full, and nothing
    // writes to it afterwards.
    return row.code[trail];
}

// Works by rows like Big5Pair and has the same precondition on `lead`, but iconv is the only
// source and a failed pair becomes ReplacementCharacter instead of a question mark.
char32_t Gb18030Pair(unsigned char lead, unsigned char trail) {
    static std::array<LeadRow, 128> table;
    LeadRow& row = table[lead - 0x80];
    std::call_once(row.filled, [&row, lead] {
        for (int t = 0; t < 256; ++t) {
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(t)};
            const char32_t code = OneCharacter(Gb18030ToUnicode(), pair, 2);
            row.code[t] = code == NoCharacter ? ReplacementCharacter : code;
        }
    });
    return row.code[trail];
}

// Four-byte sequences are rare on a screen; each is converted once.
char32_t Gb18030Quad(const char* bytes) {
    static std::mutex mutex;
    static std::unordered_map<std::uint32_t, char32_t> known;
    std::uint32_t key;
    // Copied rather than cast, as the bytes may lie at any alignment. The key follows the
    // machine's byte order, which does not matter because it is used only in this map.
    std::memcpy(&key, bytes, sizeof key);
    {
        // Held for the lookup only, not during the conversion. Two threads may therefore convert
        // the same sequence at once; emplace then keeps the first entry, and both have the same
        // code.
        const std::lock_guard lock(mutex);
        if (const auto it = known.find(key); it != known.end()) return it->second;
    }
    char32_t code = OneCharacter(Gb18030ToUnicode(), bytes, 4);
    if (code == NoCharacter) code = ReplacementCharacter;
    const std::lock_guard lock(mutex);
    // With 65536 entries the map stops growing; further sequences are still converted, but anew
    // each time.
    if (known.size() < 1 << 16) known.emplace(key, code);  // bounded: the four-byte space is 1.6 million
    return code;
}

constexpr bool IsDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }

// `bytes` must not be empty. A high byte alone at the end takes one byte and gives
// ReplacementCharacter.
ByteCharacter Gb18030At(std::string_view bytes) {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return {1, b0};
    if (bytes.size() < 2) return {1, ReplacementCharacter};
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    // A digit as second byte marks a four-byte sequence: 81 30 81 30 passes both tests and is read
    // as one character, U+0080.
    if (b0 >= 0x81 && b0 <= 0xFE && IsDigit(b1) && bytes.size() >= 4) {
        const auto b2 = static_cast<unsigned char>(bytes[2]), b3 = static_cast<unsigned char>(bytes[3]);
        if (b2 >= 0x81 && b2 <= 0xFE && IsDigit(b3)) return {4, Gb18030Quad(bytes.data())};
    }
    // Four-byte sequences that are cut short or broken end up here too: 81 30 at the end of the
    // text is an incomplete sequence to iconv, so it takes two bytes and gives one
    // ReplacementCharacter.
    return {2, Gb18030Pair(b0, b1)};
}

// ---- text for the host -------------------------------------------------------

// The pair to send for each character of the basic plane (lead << 8 | trail),
// 0 for none: the UAO table turned round, then the table's own choices.
const std::array<std::uint16_t, 0x10000>& UaoSendTable() {
    // Built on the heap because the array takes 128 KiB, a lot for a stack; the static pointer
    // then keeps it until the program ends.
    static const auto table = [] {
        auto send = std::make_unique<std::array<std::uint16_t, 0x10000>>();
        send->fill(0);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const int i = UaoPairIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
                // The first pair found wins: where several pairs show the same character, the scan
                // keeps the lowest, for example 0xA140 before 0xA240.
                if (i >= 0 && UaoPairCharacters[i] != 0 && (*send)[UaoPairCharacters[i]] == 0)
                    (*send)[UaoPairCharacters[i]] = static_cast<std::uint16_t>(lead << 8 | trail);
            }
        }
        // Has to come after the scan, since it overwrites whatever pair the scan chose.
        for (std::size_t i = 0; i < UaoSendPairCount; ++i) (*send)[UaoSendPairs[i].character] = UaoSendPairs[i].big5;
        return send;
    }();
    return *table;
}

// Surrogates (0xD800 to 0xDFFF) and values above 0x10FFFF are no characters; Encode counts them as
// unmappable without asking an encoding.
constexpr bool IsScalarValue(char32_t c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

// The bytes of one character, or nothing where the encoding has none.
std::optional<std::string> Big5Bytes(const Encoding& big5, char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    // The send table ends at 0xFFFF, so characters beyond it must skip the lookup and go straight
    // to code page 950. The same happens to those whose entry is 0.
    if (c < 0x10000) {
        if (const std::uint16_t pair = UaoSendTable()[c]; pair != 0)
            return std::string{static_cast<char>(pair >> 8), static_cast<char>(pair & 0xFF)};
    }
    static Converter toCp950("CP950", "UTF-32LE");
    char out[8];
    const std::optional<std::size_t> written = toCp950.Convert(&c, sizeof c, out, sizeof out);
    if (!written || *written == 0) return std::nullopt;
    // Code page 950 sends some characters as bytes the screen shows as
    // something else (a lone 0x80, pairs the UAO table gives other
    // characters): those have no code here.
    std::string bytes(out, *written);
    // Accepted only if the bytes decode back to exactly this one character. A failed decoding
    // gives a question mark, which cannot match, because ASCII was answered above.
    if (big5.Decode(bytes) != std::u32string(1, c)) return std::nullopt;
    return bytes;
}

std::optional<std::string> Gb18030Bytes(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    static Converter toGb18030("GB18030", "UTF-32LE");
    char out[8];
    // No check by decoding back as in Big5Bytes: what iconv gives is sent. A GB18030 character has
    // at most four bytes, so the buffer is large enough.
    const std::optional<std::size_t> written = toGb18030.Convert(&c, sizeof c, out, sizeof out);
    if (!written || *written == 0) return std::nullopt;
    return std::string(out, *written);
}

// Has a result for every input, so the caller must keep surrogates out. U+4E2D takes the
// three-byte branch: 4 goes into E4, 0x38 into B8 and 0x2D into AD.
std::optional<std::string> Utf8Bytes(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Only `a` is lowered, so `b` must be lower case already, as the strings from Name() are. Letters
// outside ASCII are compared as they stand, whatever the locale.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

}  // namespace

// Compares with Name() in full apart from case: "UTF-8" is found, "utf8" gives nothing.
std::optional<Encoding> Encoding::Named(std::string_view name) {
    for (const EncodingKind kind : {EncodingKind::Big5Uao, EncodingKind::Utf8, EncodingKind::Gb18030}) {
        const Encoding encoding(kind);
        if (EqualsIgnoringCase(name, encoding.Name())) return encoding;
    }
    return std::nullopt;
}

// These strings must stay lower case, or Named() would no longer find them.
std::string_view Encoding::Name() const {
    switch (kind_) {
    case EncodingKind::Utf8: return "utf-8";
    case EncodingKind::Gb18030: return "gb18030";
    case EncodingKind::Big5Uao: break;
    }
    return "big5-uao";
}

// Differs from Name() in capitals only, so Named() accepts a label as well.
std::string_view Encoding::Label() const {
    switch (kind_) {
    case EncodingKind::Utf8: return "UTF-8";
    case EncodingKind::Gb18030: return "GB18030";
    case EncodingKind::Big5Uao: break;
    }
    return "Big5-UAO";
}

// `bytes` must not be empty. UTF-8 has no branch of its own here and would be read as Big5 pairs,
// which is why Decode and LengthAt handle it before they call this.
ByteCharacter Encoding::DecodeAt(std::string_view bytes) const {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (kind_ == EncodingKind::Gb18030) return Gb18030At(bytes);
    if (b0 < 0x80) return {1, b0};
    if (bytes.size() < 2) return {1, U'?'};
    return {2, Big5Pair(b0, static_cast<unsigned char>(bytes[1]))};
}

int Encoding::LengthAt(std::string_view bytes) const {
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) return 1;
    // Big5 needs only the number of bytes left, while GB18030 must look at the following bytes to
    // tell two from four, so it asks the decoder.
    if (kind_ != EncodingKind::Utf8) return kind_ == EncodingKind::Big5Uao ? (bytes.size() < 2 ? 1 : 2) : DecodeAt(bytes).length;
    // The first byte announces a length, but counting stops at the first byte that does not
    // continue the sequence: E4 B8 41 announces 3 and gives 2, leaving the 41 to be a character of
    // its own. A stray continuation byte counts as 1.
    const int sequence = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    int length = 1;
    while (length < sequence && static_cast<std::size_t>(length) < bytes.size() &&
           (static_cast<unsigned char>(bytes[static_cast<std::size_t>(length)]) & 0xC0) == 0x80)
        ++length;
    return length;
}

std::u32string Encoding::Decode(std::string_view bytes) const {
    std::u32string result;
    result.reserve(bytes.size());
    if (kind_ == EncodingKind::Utf8) {
        Utf8Decoder decoder;
        const auto emit = [&result](char32_t c) { result += c; };
        for (const char b : bytes) decoder.Feed(static_cast<std::uint8_t>(b), emit);
        // The decoder carries state from byte to byte, so it must be told that the input is over,
        // in case the text ends inside a sequence.
        decoder.Finish(emit);
        return result;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const ByteCharacter c = DecodeAt(bytes.substr(i));
        result += c.code;
        // DecodeAt returns a length of at least 1, so the loop always moves on, even over bytes
        // that make no character.
        i += static_cast<std::size_t>(c.length);
    }
    return result;
}

// Does not fail on a character the encoding lacks: a question mark takes its place and is counted.
// "a" followed by 0xD800 gives "a?" with one unmappable; a question mark already in the text is
// not counted.
HostText Encoding::Encode(std::u32string_view text) const {
    HostText result;
    result.bytes.reserve(text.size() * 2);
    for (const char32_t c : text) {
        std::optional<std::string> bytes;
        if (IsScalarValue(c)) {
            switch (kind_) {
            case EncodingKind::Big5Uao: bytes = Big5Bytes(*this, c); break;
            case EncodingKind::Gb18030: bytes = Gb18030Bytes(c); break;
            case EncodingKind::Utf8: bytes = Utf8Bytes(c); break;
            }
        }
        if (bytes) {
            result.bytes += *bytes;
        } else {
            result.bytes += '?';
            ++result.unmappable;
        }
    }
    return result;
}

namespace {

int WidthFromIcu(char32_t c, bool ambiguousWide) {
    if (c < 0x7F) return 1;
    const auto type = u_charType(static_cast<UChar32>(c));
    // Must come before the East Asian width: combining marks such as U+0300 are listed there as
    // ambiguous and would otherwise take up one or two columns. The three code points named are
    // the zero-width space, non-joiner and joiner.
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || c == 0x200B || c == 0x200C || c == 0x200D)
        return 0;
    switch (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH: return 2;
    case U_EA_AMBIGUOUS: return ambiguousWide ? 2 : 1;
    default: return 1;
    }
}

}  // namespace

// Both width settings share one byte: bits 0 and 1 hold the width with ambiguous characters
// narrow, bits 2 and 3 the width with them wide. A narrow character is stored as 5 (1 and 1), a
// wide one as 10 (2 and 2), an ambiguous one as 9 (1 and 2), a combining mark as 0.
const std::uint8_t* Encoding::BasicPlaneWidths() {
    static const auto table = [] {
        auto widths = std::make_unique<std::array<std::uint8_t, 0x10000>>();
        for (char32_t c = 0; c < 0x10000; ++c)
            (*widths)[c] = static_cast<std::uint8_t>(WidthFromIcu(c, false) | WidthFromIcu(c, true) << 2);
        return widths;
    }();
    // Points to 65536 entries that stay valid until the program ends; the index must be below
    // 0x10000.
    return table->data();
}

// Not cached: each call asks ICU, with this object's own setting for ambiguous characters.
int Encoding::WidthOutsideTheBasicPlane(char32_t c) const { return WidthFromIcu(c, ambiguousWide_); }
