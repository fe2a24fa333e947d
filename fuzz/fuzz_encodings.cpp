// Fuzzes every decoder and encoder of the board encodings: host bytes to
// characters and back must keep the characters, a UTF-8 stream split anywhere
// must decode as if whole, and no text a user can type or paste may come out
// as a byte 0xFF (that byte would start a telnet command).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding/encoding.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool HasIac(const std::string& bytes) { return bytes.find('\xFF') != std::string::npos; }

std::u32string FedInTwo(std::string_view bytes, std::size_t cut) {
    std::u32string result;
    Utf8Decoder decoder;
    const auto emit = [&result](char32_t c) { result += c; };
    for (const char b : bytes.substr(0, cut)) decoder.Feed(static_cast<std::uint8_t>(b), emit);
    Utf8Decoder carried = decoder;  // what is kept between two chunks
    for (const char b : bytes.substr(cut)) carried.Feed(static_cast<std::uint8_t>(b), emit);
    carried.Finish(emit);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const Encoding encoding : {Encoding(EncodingKind::Big5Uao), Encoding(EncodingKind::Utf8),
                                    Encoding(EncodingKind::Gb18030)}) {
        // The input as host bytes: the characters shown go back to bytes that show the same.
        const std::u32string text = encoding.Decode(bytes);
        Require(text.size() <= size, "at most one character per byte");
        for (const char32_t c : text) {
            Require(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF), "only scalar values");
            Require(encoding.CellWidth(c) >= 0 && encoding.CellWidth(c) <= 2, "zero to two cells");
        }
        const HostText encoded = encoding.Encode(text);
        Require(!HasIac(encoded.bytes), "no 0xFF from shown text");
        Require(encoding.Decode(encoded.bytes) == text, "shown text survives a round trip");
        if (encoding.KeepsBytes()) {
            for (std::size_t i = 0; i < size;) {
                const ByteCharacter c = encoding.DecodeAt(bytes.substr(i));
                Require(c.length >= 1 && c.length <= 4 && i + static_cast<std::size_t>(c.length) <= size,
                        "a character lies inside its bytes");
                i += static_cast<std::size_t>(c.length);
            }
        } else if (size > 0) {
            Require(FedInTwo(bytes, data[0] % (size + 1)) == text, "a split stream decodes as if whole");
        }

        // The input as code points, surrogates and all: anything typed or
        // pasted. Each character becomes at most four bytes, never 0xFF.
        std::u32string typed;
        for (std::size_t i = 0; i + 3 < size; i += 4)
            typed += static_cast<char32_t>((data[i] | data[i + 1] << 8 | data[i + 2] << 16 | data[i + 3] << 24) % 0x110000);
        const HostText sent = encoding.Encode(typed);
        Require(!HasIac(sent.bytes), "no 0xFF from typed text");
        Require(sent.bytes.size() <= typed.size() * 4, "at most four bytes per character");
        Require(sent.unmappable >= 0 && static_cast<std::size_t>(sent.unmappable) <= typed.size(), "marks counted");
    }
    return 0;
}
