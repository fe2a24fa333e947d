// A board's character encoding (Big5-UAO, UTF-8 or GB18030): how host bytes
// become characters, how wide each is on the screen, and how text goes back to
// bytes for the host. Plain C++; knows nothing of the screen, Qt or the connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class EncodingKind : std::uint8_t { Big5Uao, Utf8, Gb18030 };

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

// One character of a byte encoding from its first byte on: how many bytes it
// takes and what it shows.
struct ByteCharacter {
    int length = 1;
    char32_t code = 0;
    friend bool operator==(const ByteCharacter&, const ByteCharacter&) = default;
};

// Text as the host gets it, and how many of its characters the encoding
// could not carry (each went as "?").
struct HostText {
    std::string bytes;
    int unmappable = 0;
};

class Encoding {
public:
    Encoding() = default;  // Big5-UAO, what boards have always sent
    explicit Encoding(EncodingKind kind) : kind_(kind), ambiguousWide_(kind == EncodingKind::Utf8) {}
    Encoding(EncodingKind kind, bool ambiguousWide) : kind_(kind), ambiguousWide_(ambiguousWide) {}

    // "big5-uao", "utf-8" or "gb18030", in any case; nothing for another name.
    static std::optional<Encoding> Named(std::string_view name);

    EncodingKind Kind() const { return kind_; }
    // Whether East Asian Ambiguous characters (box drawing, ○, ※) take two
    // cells, as the boards draw them. Only UTF-8 screens look at it.
    bool AmbiguousWide() const { return ambiguousWide_; }
    // Whether the screen keeps host bytes in its cells (Big5-UAO, GB18030)
    // rather than one character per cell (UTF-8).
    bool KeepsBytes() const { return kind_ != EncodingKind::Utf8; }
    // Whether cells may keep characters beside their bytes: UTF-8 always,
    // GB18030 for its four-byte sequences (two cells each). Not Big5-UAO.
    bool KeepsCharacters() const { return kind_ != EncodingKind::Big5Uao; }
    std::string_view Name() const;   // as a site file spells it: "big5-uao"
    std::string_view Label() const;  // as a person reads it: "Big5-UAO"

    // Byte-keeping encodings: the character that starts at bytes[0] (not
    // empty), paired as the screen pairs cells. A byte of 0x80 or above takes
    // the next byte as its second, whatever it is; GB18030 takes four bytes
    // where the second is a digit and the four make a sequence. What is no
    // character shows as "?" in Big5-UAO (as boards have always had it) and as
    // U+FFFD in GB18030. A lone byte of 0x80 or above at the end stands alone.
    ByteCharacter DecodeAt(std::string_view bytes) const;
    // The bytes the character at bytes[0] (not empty) takes in any of the
    // encodings: DecodeAt's length, or for UTF-8 the lead byte's sequence up
    // to the first byte that does not carry it on (a stray byte alone).
    int LengthAt(std::string_view bytes) const;
    // All of `bytes` as characters: the pairing above, or UTF-8 with one
    // U+FFFD per run of bad bytes (an unfinished sequence at the end included).
    std::u32string Decode(std::string_view bytes) const;

    // Text for the host. Each character the encoding cannot carry (a lone
    // surrogate among them) goes as "?" and is counted. Never a byte 0xFF,
    // which would start a telnet command.
    HostText Encode(std::u32string_view text) const;

    // Cells a character takes on a UTF-8 screen: 0 for a combining mark
    // (it joins the cell before), 2 for East Asian Wide and Fullwidth, and
    // for Ambiguous when AmbiguousWide(), else 1.
    int CellWidth(char32_t c) const {
        if (c < 0x10000) return BasicPlaneWidths()[c] >> (ambiguousWide_ ? 2 : 0) & 3;
        return WidthOutsideTheBasicPlane(c);
    }
    // CellWidth for a run of characters, with the table looked up once.
    class Widths {
    public:
        explicit Widths(const Encoding& encoding)
            : encoding_(encoding), table_(BasicPlaneWidths()), shift_(encoding.ambiguousWide_ ? 2 : 0) {}
        int operator()(char32_t c) const {
            return c < 0x10000 ? table_[c] >> shift_ & 3 : encoding_.WidthOutsideTheBasicPlane(c);
        }

    private:
        const Encoding& encoding_;
        const std::uint8_t* table_;
        int shift_;
    };

    friend bool operator==(const Encoding&, const Encoding&) = default;

private:
    // The widths of the basic plane, looked up once: bits 0-1 with ambiguous
    // characters narrow, bits 2-3 with them wide.
    static const std::uint8_t* BasicPlaneWidths();
    int WidthOutsideTheBasicPlane(char32_t c) const;

    EncodingKind kind_ = EncodingKind::Big5Uao;
    bool ambiguousWide_ = false;
};

// UTF-8 as it arrives in chunks: a sequence cut at a chunk's end is kept and
// finished by the next chunk, so any split of a stream gives the same
// characters. Each run of bad bytes (a stray or impossible byte, an overlong
// form, a surrogate, a sequence broken off) gives one U+FFFD. Fixed size.
class Utf8Decoder {
public:
    // Feeds one byte; calls out(char32_t) for each character it completes
    // (at most two: the U+FFFD of a broken sequence, then the byte itself).
    template <typename Emit>
    void Feed(std::uint8_t b, Emit&& out);
    // The end of the stream: an unfinished sequence becomes U+FFFD.
    template <typename Emit>
    void Finish(Emit&& out);
    bool Pending() const { return need_ != 0; }
    // Neither in a sequence nor in a run of bad bytes: an ASCII byte now is
    // simply itself.
    bool Idle() const { return need_ == 0 && !inBadRun_; }
    friend bool operator==(const Utf8Decoder&, const Utf8Decoder&) = default;

private:
    template <typename Emit>
    void Bad(Emit&& out) {
        if (!inBadRun_) out(ReplacementCharacter);
        inBadRun_ = true;
        need_ = 0;
        low_ = 0x80;
        high_ = 0xBF;
    }
    char32_t code_ = 0;
    std::uint8_t need_ = 0;       // continuation bytes still to come
    std::uint8_t low_ = 0x80;     // the range the next continuation byte must lie in:
    std::uint8_t high_ = 0xBF;    // narrower after E0, ED, F0 and F4
    bool inBadRun_ = false;
};

template <typename Emit>
void Utf8Decoder::Feed(std::uint8_t b, Emit&& out) {
    if (need_ != 0) {
        if (b >= low_ && b <= high_) {
            code_ = code_ << 6 | (b & 0x3F);
            low_ = 0x80;
            high_ = 0xBF;
            if (--need_ == 0) {
                inBadRun_ = false;
                out(code_);
            }
            return;
        }
        Bad(out);  // broken off: the byte starts afresh
    }
    if (b < 0x80) {
        inBadRun_ = false;
        out(char32_t{b});
    } else if (b >= 0xC2 && b <= 0xDF) {
        code_ = b & 0x1F;
        need_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        code_ = b & 0x0F;
        need_ = 2;
        if (b == 0xE0) low_ = 0xA0;   // shorter forms are overlong
        if (b == 0xED) high_ = 0x9F;  // D800..DFFF are surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        code_ = b & 0x07;
        need_ = 3;
        if (b == 0xF0) low_ = 0x90;
        if (b == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
    } else {
        Bad(out);  // a continuation byte alone, C0, C1, F5..FF
    }
}

template <typename Emit>
void Utf8Decoder::Finish(Emit&& out) {
    if (need_ != 0) Bad(out);
    inBadRun_ = false;
}
