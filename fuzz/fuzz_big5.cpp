// Fuzzes the Big5 conversion the painter and the text input use: host bytes
// to text and back must keep the text, and no text a user can type or paste
// may come out as a byte 0xFF (that byte would start a telnet command).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QString>

#include "render/big5.h"

namespace {

void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

bool HasIac(const std::string& bytes) { return bytes.find('\xFF') != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input as host bytes: what the screen shows converts back to bytes
    // that show the same.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString text = Big5ToUnicode(bytes);
    // A byte gives one unit; a pair gives one character of at most two units.
    Require(text.size() <= static_cast<qsizetype>(size), "at most one character per byte");
    const std::string encoded = UnicodeToBig5Uao(text);
    Require(!HasIac(encoded), "no 0xFF from shown text");
    Require(Big5ToUnicode(encoded) == text, "shown text survives a round trip");

    // The input as UTF-16 code units, lone surrogates and all: anything typed
    // or pasted. Each character becomes one or two bytes, never 0xFF.
    const auto units = static_cast<qsizetype>(size / 2);
    QString typed(units, QChar());
    for (qsizetype i = 0; i < units; ++i) typed[i] = QChar(static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8)));
    const std::string sent = UnicodeToBig5Uao(typed);
    Require(!HasIac(sent), "no 0xFF from typed text");
    Require(sent.size() <= static_cast<std::size_t>(units) * 2, "at most two bytes per character");
    return 0;
}
