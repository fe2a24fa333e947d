// The link finder: a scan over decoded characters for an address prefix,
// then the run of link characters after it, across the screen's edge where
// a long line was broken, less the punctuation that ends a sentence and
// whatever would make it open another host than it shows.
#include "terminal/link_finder.h"

#include <algorithm>
#include <string_view>

namespace {

// Prefixes that start a link; "www." has no scheme and opens as http.
constexpr std::string_view Prefixes[] = {"https://", "http://", "ftp://", "telnet://",
                                         "ssh://",   "wss://",  "ws://",  "www."};
constexpr std::string_view BareName = "www.";

// A character a link may hold: printable ASCII from one cell, less blanks
// and the quotes and angle brackets that text puts around addresses. A
// double-byte character never is, whatever it decodes to, nor one the eye
// cannot see.
bool IsLinkChar(const ScreenChar& c) {
    if (c.hidden || c.width != 1 || c.code <= 0x20 || c.code >= 0x7F) return false;
    return c.code != '<' && c.code != '>' && c.code != '"' && c.code != '\'';
}

bool IsAsciiAlnum(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char32_t Lower(char32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// A link starts only where a word starts: "xhttp://" and "a.www." are not links.
bool MayStartAfter(const RowChars& row, int index, std::string_view prefix) {
    if (index == 0) return true;
    const ScreenChar& before = row.chars[index - 1];
    if (before.width != 1 || before.hidden) return true;
    if (IsAsciiAlnum(before.code)) return false;
    return prefix != BareName || std::u32string_view(U".-_@/").find(before.code) == std::u32string_view::npos;
}

// The prefix that stands at `index`, matched without regard to case, or an empty view.
std::string_view PrefixAt(const RowChars& row, int index) {
    for (std::string_view prefix : Prefixes) {
        const int length = static_cast<int>(prefix.size());
        if (index + length > row.count) continue;
        bool same = true;
        for (int k = 0; k < length && same; ++k) {
            const ScreenChar& c = row.chars[index + k];
            same = c.width == 1 && !c.hidden && Lower(c.code) == static_cast<char32_t>(prefix[k]);
        }
        if (same && MayStartAfter(row, index, prefix)) return prefix;
    }
    return {};
}

struct Place {
    int row;
    int index;
};

// Sentence punctuation after a link, and a closing bracket it does not open.
bool TrailsOff(const std::vector<char32_t>& text) {
    const char32_t last = text.back();
    if (std::u32string_view(U".,;:!?").find(last) != std::u32string_view::npos) return true;
    char32_t open = 0;
    if (last == ')') open = '(';
    if (last == ']') open = '[';
    if (last == '}') open = '{';
    if (open == 0) return false;
    return std::count(text.begin(), text.end(), open) < std::count(text.begin(), text.end(), last);
}

bool IsWebPrefix(std::string_view prefix) {
    return prefix == "https://" || prefix == "http://" || prefix == "ftp://" || prefix == BareName;
}

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char32_t c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }

// Where the link must end so that it opens what it shows: before a
// backslash (browsers read it as "/", others keep it as "%5C" and take
// what follows "@" for the host), and in a web address before an "@" ahead
// of the path, whose user-info part makes the host a different one than it
// seems to be.
std::size_t UnambiguousLength(std::string_view prefix, const std::vector<char32_t>& text) {
    const std::size_t authority = prefix == BareName ? 0 : prefix.size();
    bool inAuthority = true;
    for (std::size_t i = authority; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == '\\') return i;
        if (c == '/' || c == '?' || c == '#') inAuthority = false;
        if (inAuthority && c == '@' && IsWebPrefix(prefix)) return i;
    }
    return text.size();
}

// A host whose last label is a number (decimal, or hexadecimal after
// "0x") is read as an IPv4 address in any of the old shorthand forms
// ("0x7f.1", "127.1", "2130706433", "010.0.0.1"); only four plain
// decimals 0..255 say the address they stand for.
bool IsPlainHost(std::u32string_view host) {
    if (!host.empty() && host.back() == '.') host.remove_suffix(1);
    const std::size_t lastDot = host.rfind(U'.');
    const std::u32string_view last = lastDot == std::u32string_view::npos ? host : host.substr(lastDot + 1);
    const bool hex = last.size() >= 2 && last[0] == '0' && Lower(last[1]) == 'x' &&
                     std::all_of(last.begin() + 2, last.end(), IsHexDigit);
    const bool decimal = !last.empty() && std::all_of(last.begin(), last.end(), IsDigit);
    if (!hex && !decimal) return true;  // a name
    int parts = 0;
    for (std::size_t start = 0; start <= host.size(); ++parts) {
        std::size_t end = host.find(U'.', start);
        if (end == std::u32string_view::npos) end = host.size();
        const std::u32string_view part = host.substr(start, end - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit)) return false;
        if (part.size() > 1 && part[0] == '0') return false;  // octal in the shorthand
        int value = 0;
        for (char32_t c : part) value = value * 10 + static_cast<int>(c - '0');
        if (value > 255) return false;
        start = end + 1;
    }
    return parts == 4;
}

// The host of a link's text: after the scheme and any "user@", up to the port or the path.
std::u32string_view HostOf(std::string_view prefix, const std::vector<char32_t>& text) {
    std::u32string_view rest(text.data(), text.size());
    rest.remove_prefix(prefix == BareName ? 0 : prefix.size());
    rest = rest.substr(0, std::min(rest.size(), rest.find_first_of(U"/?#")));
    if (const std::size_t at = rest.rfind(U'@'); at != std::u32string_view::npos) rest.remove_prefix(at + 1);
    if (!rest.empty() && rest[0] == '[') return {};  // an IPv6 address in brackets
    return rest.substr(0, std::min(rest.size(), rest.find(U':')));
}

}  // namespace

bool LinkRunsOn(const RowChars& row, const RowChars& next) {
    if (row.count == 0 || next.count == 0) return false;
    const ScreenChar& last = row.chars[row.count - 1];
    const ScreenChar& first = next.chars[0];
    return last.col + last.width == row.cols && IsLinkChar(last) && first.col == 0 && IsLinkChar(first);
}

std::vector<Link> FindLinks(std::span<const RowChars> rows, int firstRow) {
    std::vector<Link> links;
    std::vector<Place> places;
    std::vector<char32_t> text;
    const int rowCount = static_cast<int>(rows.size());
    int row = 0;
    int index = 0;
    while (row < rowCount) {
        if (index >= rows[row].count) {
            ++row;
            index = 0;
            continue;
        }
        const std::string_view prefix = PrefixAt(rows[row], index);
        if (prefix.empty()) {
            ++index;
            continue;
        }
        // The run of link characters from the prefix on, row after row
        // while it reaches the edge and the next row takes it up.
        places.clear();
        text.clear();
        Place at{row, index};
        for (;;) {
            const RowChars& current = rows[at.row];
            if (at.index < current.count && IsLinkChar(current.chars[at.index])) {
                places.push_back(at);
                text.push_back(current.chars[at.index].code);
                ++at.index;
            } else if (at.index == current.count && at.row + 1 < rowCount && LinkRunsOn(current, rows[at.row + 1])) {
                at = {at.row + 1, 0};
            } else {
                break;
            }
        }
        const std::size_t shown = UnambiguousLength(prefix, text);
        text.resize(shown);
        places.resize(shown);
        while (text.size() > prefix.size() && TrailsOff(text)) {
            text.pop_back();
            places.pop_back();
        }
        // A prefix with nothing after it, or a host that is a number in disguise.
        if (text.size() <= prefix.size() || !IsPlainHost(HostOf(prefix, text))) {
            ++index;
            continue;
        }
        Link link;
        if (prefix == BareName) link.target = "http://";
        for (char32_t c : text) link.target += static_cast<char>(c);
        for (const Place& p : places) {
            const ScreenChar& c = rows[p.row].chars[p.index];
            if (link.spans.empty() || link.spans.back().row != firstRow + p.row)
                link.spans.push_back({firstRow + p.row, c.col, c.col + c.width});
            else
                link.spans.back().end = c.col + c.width;
        }
        links.push_back(std::move(link));
        row = places.back().row;
        index = places.back().index + 1;
    }
    return links;
}
