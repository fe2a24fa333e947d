// Throughput of ParseTerminalData on four kinds of host output, each fed
// whole and in 1,500-byte chunks (one TCP segment), and of libvterm on the
// same bytes as the reference; the run ends with our ratio against it. The
// two Big5 board streams also run converted to UTF-8, on a UTF-8 screen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "terminal/interpreter.h"
#include "terminal/screen_buffer.h"

#ifdef ZBBS_HAVE_LIBVTERM
#include <vterm.h>
#endif

namespace {

namespace fs = std::filesystem;

constexpr std::size_t SegmentBytes = 1500;
constexpr std::size_t GeneratedBytes = 1 << 20;
constexpr std::size_t SgrDenseBytes = 58'000'000;

// A small deterministic generator, so that every run measures the same bytes.
class Lcg {
public:
    std::uint32_t Next(std::uint32_t bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33) % bound;
    }

private:
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
};

// (a) Plain text lines of 40 to 79 printable bytes ending in CR LF: after the
// first screenful every line scrolls the whole screen.
std::string AsciiLines() {
    Lcg random;
    std::string out;
    while (out.size() < GeneratedBytes) {
        const std::uint32_t length = 40 + random.Next(40);
        for (std::uint32_t i = 0; i < length; ++i)
            out += random.Next(6) == 0 ? ' ' : static_cast<char>(0x21 + random.Next(0x5E));
        out += "\r\n";
    }
    return out;
}

// (b) The board's screen files, each shown as a host shows a screen file:
// cursor home, screen cleared, then the file with its LF sent as CR LF.
std::string CorpusScreens(const fs::path& corpus) {
    std::vector<fs::path> files;
    for (const char* folder : {"pttbbs-etc", "pttbbs-articles"}) {
        const fs::path dir = corpus / folder;
        if (!fs::is_directory(dir)) return {};
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::string out;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        out += "\x1b[H\x1b[2J";
        for (const char c : bytes) {
            if (c == '\n') out += '\r';
            out += c;
        }
    }
    return out;
}

// (c) A screen painted the way a full-screen board program repaints: cursor
// positions, colour changes and short runs of Big5 text, now and then an
// erase to the end of the row.
std::string SgrAndCursorDense() {
    Lcg random;
    std::string out;
    while (out.size() < GeneratedBytes) {
        out += "\x1b[" + std::to_string(1 + random.Next(24)) + ";" + std::to_string(1 + random.Next(80)) + "H";
        switch (random.Next(4)) {
        case 0: out += "\x1b[m"; break;
        case 1: out += "\x1b[1;3" + std::to_string(random.Next(8)) + "m"; break;
        case 2: out += "\x1b[;3" + std::to_string(random.Next(8)) + ";4" + std::to_string(random.Next(8)) + "m"; break;
        default: out += "\x1b[0;1;5;3" + std::to_string(random.Next(8)) + ";44m"; break;
        }
        const std::uint32_t pairs = 1 + random.Next(4);
        for (std::uint32_t i = 0; i < pairs; ++i) {
            out += static_cast<char>(0xA4 + random.Next(8));
            out += static_cast<char>(0x40 + random.Next(63));
        }
        if (random.Next(8) == 0) out += "\x1b[K";
    }
    return out;
}

// (d) A board list or menu, where the colour changes every few bytes: each
// of the 24 rows drawn from its start (ESC[r;1H), 10 to 13 words of 4 to 6
// bytes (Big5 pairs and ASCII mixed), each in its own colours
// (ESC[1;33;44m and the like) and followed by ESC[m, the row ended by ESC[K;
// screen after screen, to 58 MB.
std::string SgrDense() {
    Lcg random;
    std::string out;
    out.reserve(SgrDenseBytes + 4096);
    while (out.size() < SgrDenseBytes) {
        for (int row = 1; row <= ScreenRows; ++row) {
            out += "\x1b[" + std::to_string(row) + ";1H";
            const std::uint32_t words = 10 + random.Next(4);
            for (std::uint32_t w = 0; w < words; ++w) {
                out += random.Next(2) == 0 ? "\x1b[1;3" : "\x1b[3";
                out += static_cast<char>('0' + random.Next(8));
                if (random.Next(4) != 0) {
                    out += ";4";
                    out += static_cast<char>('0' + random.Next(8));
                }
                out += 'm';
                const std::uint32_t length = 4 + random.Next(3);
                for (std::uint32_t n = 0; n < length;) {
                    if (length - n >= 2 && random.Next(2) == 0) {
                        out += static_cast<char>(0xA4 + random.Next(0x23));
                        const std::uint32_t trail = random.Next(63 + 94);
                        out += static_cast<char>(trail < 63 ? 0x40 + trail : 0xA1 + (trail - 63));
                        n += 2;
                    } else {
                        out += static_cast<char>('a' + random.Next(26));
                        n += 1;
                    }
                }
                out += "\x1b[m";
            }
            out += "\x1b[K";
        }
    }
    return out;
}

struct Stream {
    const char* name;
    std::string bytes;
    std::string missing;  // why the stream could not be made, if it could not
    Encoding encoding = Encoding();
};

// A Big5 board stream as a UTF-8 board sends the same screens: each run of
// text bytes (with the parameter bytes between, which are ASCII) converted,
// the control bytes as they are.
std::string AsUtf8(const std::string& big5) {
    const Encoding from, to(EncodingKind::Utf8);
    std::string out;
    out.reserve(big5.size() * 3 / 2);
    for (std::size_t i = 0; i < big5.size();) {
        const auto text = [&](std::size_t at) {
            const auto b = static_cast<unsigned char>(big5[at]);
            return b >= 0x20 && b != 0x7F;
        };
        if (!text(i)) {
            out += big5[i++];
            continue;
        }
        std::size_t end = i;
        while (end < big5.size() && text(end)) ++end;
        out += to.Encode(from.Decode(std::string_view(big5).substr(i, end - i))).bytes;
        i = end;
    }
    return out;
}

std::vector<Stream>& Streams() {
    static std::vector<Stream> streams;
    return streams;
}

// Calls `feed` with the stream whole (segment 0) or segment by segment.
template <class Feed>
void FeedStream(const std::string& bytes, std::size_t segment, Feed&& feed) {
    if (segment == 0) {
        feed(bytes.data(), bytes.size());
        return;
    }
    for (std::size_t at = 0; at < bytes.size(); at += segment)
        feed(bytes.data() + at, std::min(segment, bytes.size() - at));
}

void RunOurs(benchmark::State& state, const Stream& stream, std::size_t segment) {
    if (!stream.missing.empty()) {
        state.SkipWithError(stream.missing.c_str());
        return;
    }
    auto screen = std::make_unique<ScreenBuffer>();
    SetEncoding(*screen, stream.encoding);
    ParserState parser;
    for (auto _ : state) {
        FeedStream(stream.bytes, segment, [&](const char* data, std::size_t size) {
            ParseTerminalData(*screen, parser, std::string_view(data, size));
        });
        benchmark::DoNotOptimize(screen->text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
}

#ifdef ZBBS_HAVE_LIBVTERM
// libvterm takes about four bytes of stack for every byte of one write, so a
// whole 58 MB stream needs a stack limit above 232 MB (scripts/bench lifts it).
bool StackHoldsLibvtermWrite(std::size_t bytes) {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0) return false;
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur / 4 > bytes + (1 << 20);
}

void RunLibvterm(benchmark::State& state, const Stream& stream, std::size_t segment) {
    if (!stream.missing.empty()) {
        state.SkipWithError(stream.missing.c_str());
        return;
    }
    if (!StackHoldsLibvtermWrite(segment == 0 ? stream.bytes.size() : segment)) {
        state.SkipWithError("stack limit too small for libvterm's whole-stream write: run with ulimit -s unlimited");
        return;
    }
    VTerm* vt = vterm_new(ScreenRows, ScreenCols);
    vterm_set_utf8(vt, stream.encoding.Kind() == EncodingKind::Utf8);
    VTermScreen* vtScreen = vterm_obtain_screen(vt);
    vterm_screen_reset(vtScreen, 1);
    for (auto _ : state) {
        FeedStream(stream.bytes, segment,
                   [&](const char* data, std::size_t size) { vterm_input_write(vt, data, size); });
        benchmark::ClobberMemory();
    }
    vterm_free(vt);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes.size()));
}
#endif

// The console table as usual, then one line per stream and chunking with
// both engines' MB/s and our ratio against libvterm.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, as the library's own reporter does by default.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed = true;
                continue;
            }
            const auto rate = run.counters.find("bytes_per_second");
            if (rate == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.find('/');
            rates[name.substr(slash + 1)][name.substr(0, slash)] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %12s %12s %8s   (MB = 10^6 bytes, CPU time)\n", "interpreter stream", "zbbs MB/s",
                    "libvterm MB/s", "ratio");
        for (const auto& [stream, byEngine] : rates) {
            const auto ours = byEngine.find("zbbs");
            const auto theirs = byEngine.find("libvterm");
            if (ours == byEngine.end()) continue;  // only the reference was run
            const double oursMb = ours->second / 1e6;
            if (theirs == byEngine.end()) {
                std::printf("%-28s %12.1f %12s %8s\n", stream.c_str(), oursMb, "-", "-");
            } else {
                const double theirsMb = theirs->second / 1e6;
                std::printf("%-28s %12.1f %12.1f %7.2fx\n", stream.c_str(), oursMb, theirsMb, oursMb / theirsMb);
            }
        }
#ifndef ZBBS_HAVE_LIBVTERM
        std::printf("(libvterm not found when this was built: no reference figures)\n");
#endif
        std::fflush(stdout);
    }

    bool failed = false;

private:
    std::map<std::string, std::map<std::string, double>> rates;  // stream/chunking -> engine -> bytes/s
};

}  // namespace

int main(int argc, char** argv) {
    const fs::path corpus = ZBBS_CORPUS_DIR;
    std::vector<Stream>& streams = Streams();
    streams.push_back({"ascii_lines", AsciiLines(), {}});
    streams.push_back({"corpus_screens", CorpusScreens(corpus), {}});
    streams.push_back({"sgr_cursor", SgrAndCursorDense(), {}});
    streams.push_back({"sgr_dense", SgrDense(), {}});
    if (streams[1].bytes.empty()) {
        streams[1].missing = "screen files not found under " + corpus.string();
        std::fprintf(stderr, "error: %s\n", streams[1].missing.c_str());
    }
    const Encoding utf8(EncodingKind::Utf8);
    streams.push_back({"corpus_screens_utf8", AsUtf8(streams[1].bytes), streams[1].missing, utf8});
    streams.push_back({"sgr_dense_utf8", AsUtf8(streams[3].bytes), {}, utf8});

    for (const Stream& stream : streams) {
        for (const std::size_t segment : {std::size_t{0}, SegmentBytes}) {
            const std::string suffix = std::string(stream.name) + (segment == 0 ? "/whole" : "/1500");
            benchmark::RegisterBenchmark(("zbbs/" + suffix).c_str(), [&stream, segment](benchmark::State& s) {
                RunOurs(s, stream, segment);
            })->Unit(benchmark::kMicrosecond);
#ifdef ZBBS_HAVE_LIBVTERM
            benchmark::RegisterBenchmark(("libvterm/" + suffix).c_str(), [&stream, segment](benchmark::State& s) {
                RunLibvterm(s, stream, segment);
            })->Unit(benchmark::kMicrosecond);
#endif
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed || !streams[1].missing.empty() ? 1 : 0;
}
