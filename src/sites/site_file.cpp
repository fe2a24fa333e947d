// Reading and writing the site file. Our own small INI reader, so that a
// broken file can be reported by its line, and a writer that changes only
// the lines of the site being saved.
#include "sites/site_file.h"

#include "terminal/screen_buffer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

// The Chinese words match anywhere in the text tested, but the English ones need a colon with
// nothing but blanks after it up to the end. "login: " matches; "Last login: Monday" does not.
const QString DefaultLoginPrompt = QStringLiteral(u"(?i)(請輸入代號|\\b(login|user ?name|user ?id)\\s*:\\s*$)");
// The word boundary keeps "compass:" from matching, while "Pass:" and "password: " both do.
const QString DefaultPasswordPrompt = QStringLiteral(u"(?i)(請輸入(您的)?密碼|\\bpass(word)?\\s*:\\s*$)");
const QString DefaultMainMenuPrompt = QStringLiteral(u"主功能表|主選單");
// OTP must stand as a word of its own; "one-?time" takes both "onetime" and "one-time".
const QString DefaultOneTimeCodePrompt = QStringLiteral(u"(?i)(驗證碼|認證碼|一次性密碼|動態密碼|\\bOTP\\b|one-?time)");

namespace {
// The blanks belong to both separators, so "->" or ";;" without blanks around it is ordinary text
// in a prompt.
const QString AnswerArrow = QStringLiteral(" -> ");
const QString AnswerSeparator = QStringLiteral(" ;; ");
}  // namespace

// Turns the written form into the bytes to send: "^H" gives 0x08, "\e" or "^[" gives ESC, and "\^"
// gives a plain "^". One character that fits no rule makes the whole text invalid, and lower case
// after "^" fits none. Empty text is valid and gives no bytes.
std::optional<std::string> AntiIdleStringBytes(const QString& text) {
    std::string bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Zero stands for the end of the text. It matches none of the escapes, so a lone "^" or
        // "\" at the end is refused.
        const char16_t next = i + 1 < text.size() ? text[i + 1].unicode() : 0;
        // "?" (0x3f) lies just below "@" (0x40), outside the range of the next case, so DEL needs
        // a case of its own.
        if (c == u'^' && next == u'?') {
            bytes += '\x7f';
            ++i;
        } else if (c == u'^' && next >= u'@' && next <= u'_') {
            // The distance from "@" is the control code: "H" is 0x48, less 0x40 gives 8. "^@"
            // gives a zero byte, which std::string holds like any other.
            bytes += static_cast<char>(next - u'@');
            ++i;
        } else if (c == u'\\' && next == u'e') {
            bytes += '\x1b';
            ++i;
        } else if (c == u'\\' && (next == u'\\' || next == u'^')) {
            bytes += static_cast<char>(next);
            ++i;
        } else if (c >= 0x20 && c < 0x7f && c != u'^' && c != u'\\') {
            bytes += static_cast<char>(c);
        } else {
            return std::nullopt;
        }
    }
    return bytes;
}

// Each reply is a row of key names with blanks between, as LoginAnswersNamed demands: "n Enter" is
// the character n and then a carriage return.
std::vector<LoginAnswer> DefaultLoginAnswers() {
    return {{QStringLiteral(u"您想刪除其他重複登入的連線嗎"), QStringLiteral("n Enter")},
            {QStringLiteral(u"您要刪除以上錯誤嘗試的記錄嗎"), QStringLiteral("Enter")},
            {QStringLiteral(u"按任意鍵繼續"), QStringLiteral("Space")}};
}

// The reverse of LoginAnswersNamed; the two must agree on the separators, since the site file
// keeps the answers as this one line.
QString LoginAnswersText(const std::vector<LoginAnswer>& answers) {
    QStringList items;
    for (const LoginAnswer& answer : answers) items << answer.prompt + AnswerArrow + answer.reply;
    return items.join(AnswerSeparator);
}

// Splits the text into items, and each item into a prompt and its reply. The first bad item fails
// the whole list, so a caller never gets part of it. `why` may be null and is set only on failure.
std::optional<std::vector<LoginAnswer>> LoginAnswersNamed(const QString& text, QString* why) {
    const auto fail = [&](const QString& reason) -> std::optional<std::vector<LoginAnswer>> {
        if (why) *why = reason;
        return std::nullopt;
    };
    std::vector<LoginAnswer> answers;
    if (text.trimmed().isEmpty()) return answers;  // no answers: every question is the user's
    for (const QString& item : text.split(AnswerSeparator)) {
        // The last arrow divides, so a prompt may hold one itself: "a -> b -> Enter" gives the
        // prompt "a -> b" and the reply "Enter".
        const qsizetype arrow = item.lastIndexOf(AnswerArrow);
        if (arrow < 0) return fail(QString::fromUtf8("「%1」不是「提示 -> 回答」的形式").arg(item));
        // simplified() turns each run of blanks into one, so splitting the reply at single blanks
        // below gives no empty key names.
        LoginAnswer answer{item.left(arrow).trimmed(), item.mid(arrow + AnswerArrow.size()).simplified()};
        const QRegularExpression pattern(answer.prompt);
        if (answer.prompt.isEmpty() || !pattern.isValid())
            return fail(QString::fromUtf8("「%1」不是正規表示式").arg(answer.prompt));
        // Splitting an empty reply would still give one empty key, so it is caught here with a
        // reason of its own.
        if (answer.reply.isEmpty()) return fail(QString::fromUtf8("「%1」的回答是空的").arg(answer.prompt));
        for (const QString& key : answer.reply.split(u' '))
            if (!ReaderKeyBytes(key))
                return fail(NotAReaderKey(key));
        answers.push_back(std::move(answer));
    }
    return answers;
}

namespace {

// One line of a section: a key and its value, or (key empty) a comment or
// blank line kept as it was.
struct Entry {
    // Empty for comments and blank lines; ReadSite and WriteSite tell those from settings by this.
    QString key;
    // The value with its outer blanks and one pair of quotes already taken off by ReadValue.
    QString value;
    // The line as it was read, without its line ending. An entry with a key but an empty raw was
    // set by a save, and Text builds its line from key and value.
    QString raw;
    // Counted from 1 for messages; 0 for a line a save has added.
    int line = 0;
};

// Keeps all lines below a header, unknown keys and comments too, so that writing the file back
// loses none of them.
struct Section {
    QString name;
    int line = 0;
    std::vector<Entry> entries;
};

// Expects a trimmed line. Only a mark at its start makes a comment, so a ";" or "#" further on
// stays part of the value.
bool IsComment(const QString& trimmed) {
    return trimmed.isEmpty() || trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// A value with blanks at either end, or one that starts with a quote, is
// written in quotes; the reader takes one pair of quotes off.
QString ValueText(const QString& value) {
    // The value " a" is written as `" a"`, which keeps its blank from the reader's trimming. One
    // that begins with a quote gets a further pair, and the reader takes off just that pair.
    const bool quote = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace() || value.front() == u'"');
    return quote ? u'"' + value + u'"' : value;
}

QString ReadValue(const QString& text) {
    const QString value = text.trimmed();
    // The length check keeps a lone quote from being taken for both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"') return value.mid(1, value.size() - 2);
    return value;
}

std::optional<bool> ReadBool(const QString& value) {
    const QString v = value.toLower();
    if (v == u"true" || v == u"1") return true;
    if (v == u"false" || v == u"0") return false;
    return std::nullopt;
}

QString BoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

struct PasteEscapeName {
    PasteEscape value;
    std::string_view name;
};
// Both directions use this table, so a new way of pasting escapes needs only its row here to be
// read and written.
constexpr PasteEscapeName PasteEscapeNames[] = {
    {PasteEscape::CtrlU, "ctrl-u"}, {PasteEscape::Esc, "esc"}, {PasteEscape::Strip, "strip"}};

}  // namespace

// Matches exactly; the site file's rule lowers the case before it asks.
std::optional<PasteEscape> PasteEscapeNamed(std::string_view name) {
    for (const auto& entry : PasteEscapeNames)
        if (entry.name == name) return entry.value;
    return std::nullopt;
}

namespace {

QString PasteEscapeText(PasteEscape value) {
    for (const auto& entry : PasteEscapeNames)
        if (entry.value == value) return QString::fromLatin1(entry.name.data(), static_cast<qsizetype>(entry.name.size()));
    return {};
}

// The known keys: how each is read into a site and written from one. A read
// gives the reason the value is wrong, or an empty string.
struct KeyRule {
    // Spelled exactly as in the file. RuleFor compares case too, so "Address" would be an unknown
    // key.
    const char* key;
    // Changes the site only when the value is good.
    QString (*read)(const QString& value, Site& site);
    // Must give text that `read` takes back to the same setting: WriteSite compares these texts to
    // decide whether a line has to change.
    QString (*write)(const Site& site);
};

// `into` keeps its old value when the text is no boolean.
QString NeedBool(const QString& value, bool& into) {
    const std::optional<bool> b = ReadBool(value);
    if (!b) return QString::fromUtf8("「%1」不是 true 或 false").arg(value);
    into = *b;
    return {};
}

QString NeedPattern(const QString& value, QString& into) {
    const QRegularExpression pattern(value);
    // An empty pattern is a valid regular expression that matches any text, so the validity check
    // alone would let it through.
    if (value.isEmpty()) return QString::fromUtf8("提示是空的");
    if (!pattern.isValid())
        return QString::fromUtf8("「%1」不是正規表示式（%2，在第 %3 個字元）")
            .arg(value, pattern.errorString())
            .arg(pattern.patternErrorOffset());
    into = value;
    return {};
}

// Keeps the name as it was written rather than its bytes, so that a save writes the same name
// back.
QString NeedReaderKey(const QString& value, QString& into) {
    if (!ReaderKeyBytes(value)) return NotAReaderKey(value);
    into = value;
    return {};
}

// Each setting that is read from or written to the file has its row here. The order matters for
// saving: keys new to a section are added in this order. A key without a row is skipped when a
// site is read, yet its line stays in the file.
const KeyRule KeyRules[] = {
    {"address",
     [](const QString& v, Site& s) {
         // This catches an address line without a value; a section with no address line at all is
         // found by ReadSite.
         if (v.isEmpty()) return QString::fromUtf8("位址是空的");
         s.address = v;
         return QString();
     },
     [](const Site& s) { return s.address; }},
    {"origin", [](const QString& v, Site& s) { s.origin = v; return QString(); }, [](const Site& s) { return s.origin; }},
    {"user", [](const QString& v, Site& s) { s.user = v; return QString(); }, [](const Site& s) { return s.user; }},
    {"autoLogin", [](const QString& v, Site& s) { return NeedBool(v, s.autoLogin); },
     [](const Site& s) { return BoolText(s.autoLogin); }},
    {"loginPrompt", [](const QString& v, Site& s) { return NeedPattern(v, s.loginPrompt); },
     [](const Site& s) { return s.loginPrompt; }},
    {"passwordPrompt", [](const QString& v, Site& s) { return NeedPattern(v, s.passwordPrompt); },
     [](const Site& s) { return s.passwordPrompt; }},
    {"loginAnswers",
     [](const QString& v, Site& s) {
         QString why;
         // Parsed into a local first, so that a bad list leaves the site's answers as they were.
         const std::optional<std::vector<LoginAnswer>> answers = LoginAnswersNamed(v, &why);
         if (!answers) return why;
         s.loginAnswers = *answers;
         return QString();
     },
     [](const Site& s) { return LoginAnswersText(s.loginAnswers); }},
    {"mainMenuPrompt", [](const QString& v, Site& s) { return NeedPattern(v, s.mainMenuPrompt); },
     [](const Site& s) { return s.mainMenuPrompt; }},
    {"oneTimeCodePrompt", [](const QString& v, Site& s) { return NeedPattern(v, s.oneTimeCodePrompt); },
     [](const Site& s) { return s.oneTimeCodePrompt; }},
    {"antiIdleString",
     [](const QString& v, Site& s) {
         // The bytes are worked out only as a check. The text itself is stored, so "^H" goes back
         // into the file as "^H".
         if (!AntiIdleStringBytes(v))
             return QString::fromUtf8("「%1」不是可印出的 ASCII（控制字元寫成 ^X，ESC 寫成 \\e）").arg(v);
         s.antiIdleString = v;
         return QString();
     },
     [](const Site& s) { return s.antiIdleString; }},
    {"antiIdleSeconds",
     [](const QString& v, Site& s) {
         // toInt gives 0 for text that is no number, so `ok` is what tells "abc" from a real 0.
         bool ok = false;
         const int seconds = v.toInt(&ok);
         if (!ok || seconds < 0 || seconds > MaxAntiIdleSeconds)
             return QString::fromUtf8("「%1」不是 0 到 %2 的秒數").arg(v).arg(MaxAntiIdleSeconds);
         s.antiIdleSeconds = seconds;
         return QString();
     },
     [](const Site& s) { return QString::number(s.antiIdleSeconds); }},
    {"reconnect", [](const QString& v, Site& s) { return NeedBool(v, s.reconnect); },
     [](const Site& s) { return BoolText(s.reconnect); }},
    {"pasteEscape",
     [](const QString& v, Site& s) {
         if (const std::optional<PasteEscape> named = PasteEscapeNamed(v.toLower().toStdString())) {
             s.pasteEscape = *named;
             return QString();
         }
         return QString::fromUtf8("「%1」不是 ctrl-u、esc 或 strip").arg(v);
     },
     [](const Site& s) { return PasteEscapeText(s.pasteEscape); }},
    {"doubleByteKeys", [](const QString& v, Site& s) { return NeedBool(v, s.doubleByteKeys); },
     [](const Site& s) { return BoolText(s.doubleByteKeys); }},
    {"mouseBrowsing", [](const QString& v, Site& s) { return NeedBool(v, s.mouseBrowsing); },
     [](const Site& s) { return BoolText(s.mouseBrowsing); }},
    {"scrollbackRows",
     [](const QString& v, Site& s) {
         bool ok = false;
         const int rows = v.toInt(&ok);
         // Both ends belong to the range, so 0 and MaxScrollbackRows itself are accepted.
         if (!ok || rows < 0 || rows > MaxScrollbackRows)
             return QString::fromUtf8("「%1」不是 0 到 %2 的列數").arg(v).arg(MaxScrollbackRows);
         s.scrollbackRows = rows;
         return QString();
     },
     [](const Site& s) { return QString::number(s.scrollbackRows); }},
    {"articleFooter",
     [](const QString& v, Site& s) {
         // The check wants a whole form, so the new footer is tried in a copy and the site's own
         // form stays unchanged when it fails.
         ArticleReaderForm form = s.articleReader;
         form.footer = v;
         if (QString why = ArticleReaderFormError(form); !why.isEmpty()) return why;
         s.articleReader.footer = v;
         return QString();
     },
     [](const Site& s) { return s.articleReader.footer; }},
    {"articleNextPage", [](const QString& v, Site& s) { return NeedReaderKey(v, s.articleReader.nextPage); },
     [](const Site& s) { return s.articleReader.nextPage; }},
    {"articlePreviousPage", [](const QString& v, Site& s) { return NeedReaderKey(v, s.articleReader.previousPage); },
     [](const Site& s) { return s.articleReader.previousPage; }},
    {"articleLineDown", [](const QString& v, Site& s) { return NeedReaderKey(v, s.articleReader.lineDown); },
     [](const Site& s) { return s.articleReader.lineDown; }},
    {"articleLineUp", [](const QString& v, Site& s) { return NeedReaderKey(v, s.articleReader.lineUp); },
     [](const Site& s) { return s.articleReader.lineUp; }},
    {"sessionLog", [](const QString& v, Site& s) { return NeedBool(v, s.sessionLog); },
     [](const Site& s) { return BoolText(s.sessionLog); }},
    {"pasteWrap",
     [](const QString& v, Site& s) {
         bool ok = false;
         const int column = v.toInt(&ok);
         if (!ok || column < 0 || column > MaxPasteWrap)
             return QString::fromUtf8("「%1」不是 0（關）到 %2 的欄數").arg(v).arg(MaxPasteWrap);
         s.pasteWrap = column;
         return QString();
     },
     [](const Site& s) { return QString::number(s.pasteWrap); }},
    {"encoding",
     [](const QString& v, Site& s) {
         if (const std::optional<Encoding> named = Encoding::Named(v.toStdString())) {
             // Only the kind is stored here; the width of ambiguous characters has its own key,
             // and SiteEncoding joins the two.
             s.encoding = named->Kind();
             return QString();
         }
         return QString::fromUtf8("「%1」不是 big5-uao、utf-8 或 gb18030").arg(v);
     },
     [](const Site& s) {
         const std::string_view name = Encoding(s.encoding).Name();
         return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
     }},
    {"ambiguousWide",
     [](const QString& v, Site& s) {
         if (v.isEmpty()) {
             // The setting has three states: true, false, and unset, which is written as empty
             // text and so reads back as unset.
             s.ambiguousWide.reset();  // as the encoding has it
             return QString();
         }
         bool wide = false;
         QString why = NeedBool(v, wide);
         if (why.isEmpty()) s.ambiguousWide = wide;
         return why;
     },
     [](const Site& s) { return s.ambiguousWide ? BoolText(*s.ambiguousWide) : QString(); }},
    {"size",
     [](const QString& v, Site& s) {
         QString why;
         // `why` stays empty when the size is good, and that empty text is what tells the caller
         // so.
         if (const std::optional<ScreenSizeChoice> size = ScreenSizeNamed(v, &why)) s.size = *size;
         return why;
     },
     [](const Site& s) { return ScreenSizeText(s.size); }},
};

}  // namespace

// Reads what ScreenSizeText writes: empty text is the default, "fit" is the window's fit, and
// "COLSxROWS" is fixed, with "x" in either case. Both limits are included. `why` may be null and
// is set only on failure.
std::optional<ScreenSizeChoice> ScreenSizeNamed(const QString& text, QString* why) {
    if (text.isEmpty()) return ScreenSizeChoice{};
    if (text == u"fit") return ScreenSizeChoice::Fit();
    // Empty parts are kept, so "100x" has two parts and fails on the second as no number, while
    // "100x30x2" has three and is refused for that.
    const QStringList parts = text.split(u'x', Qt::KeepEmptyParts, Qt::CaseInsensitive);
    // Both flags stay false unless there are exactly two parts, so the range test below cannot
    // pass on the zeros put in their place.
    bool colsOk = false, rowsOk = false;
    const int cols = parts.size() == 2 ? parts[0].toInt(&colsOk) : 0;
    const int rows = parts.size() == 2 ? parts[1].toInt(&rowsOk) : 0;
    if (colsOk && rowsOk && cols >= ScreenCols && cols <= MaxScreenCols && rows >= ScreenRows && rows <= MaxScreenRows)
        return ScreenSizeChoice::Fixed(cols, rows);
    if (why)
        *why = QString::fromUtf8("「%1」不是 fit，也不是 %2x%3 到 %4x%5 的「欄x列」")
                   .arg(text).arg(ScreenCols).arg(ScreenRows).arg(MaxScreenCols).arg(MaxScreenRows);
    return std::nullopt;
}

// The default size gives empty text. RecentAddresses relies on that to leave the field out of its
// line.
QString ScreenSizeText(const ScreenSizeChoice& size) {
    switch (size.kind) {
    case ScreenSizeChoice::Kind::Fixed: return QStringLiteral("%1x%2").arg(size.cols).arg(size.rows);
    case ScreenSizeChoice::Kind::Fit: return QStringLiteral("fit");
    case ScreenSizeChoice::Kind::Default: break;
    }
    return QString();
}

namespace {

bool Defaultable(const char* key) {
    // Comparing through a string_view compares the characters; two plain const char* would compare
    // only addresses.
    for (const char* name : DefaultKeyNames)
        if (std::string_view(name) == key) return true;
    return false;
}

// Null means the key is not ours, which callers take as a reason to skip it, not as an error in
// the file.
const KeyRule* RuleFor(const QString& key) {
    for (const KeyRule& rule : KeyRules)
        if (key == QLatin1String(rule.key)) return &rule;
    return nullptr;
}

}  // namespace

// The file in a form that can be written back: Parse fills it, an edit changes it and Text turns
// it into lines again. Take reads the sites out of it.
struct SiteDocument {
    std::vector<QString> preamble;  // comments and blank lines before the first section
    std::vector<Section> sections;
    bool lastCutShort = false;  // the read stopped inside the last section

    // The pointer goes into the vector, so adding or erasing a section makes it invalid; Save
    // fetches it anew after adding one.
    Section* Find(const QString& name) {
        const auto found = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == name; });
        return found == sections.end() ? nullptr : &*found;
    }
};

namespace {

QString AtLine(int line, const QString& what) { return QString::fromUtf8("第 %1 行：%2").arg(line).arg(what); }

// Relaxed order is enough, since the counter guards no other data.
std::atomic<qint64> comparisons{0};

// Name equality that counts its calls, so that tests can see the reader's work.
struct CountedEqual {
    bool operator()(const QString& a, const QString& b) const {
        comparisons.fetch_add(1, std::memory_order_relaxed);
        return a == b;
    }
};
// Names seen so far and the line each was first on.
using FirstLines = std::unordered_map<QString, int, std::hash<QString>, CountedEqual>;

// Notes `name` on `line`; the line it was first on when it is there already.
std::optional<int> SeenBefore(FirstLines& seen, const QString& name, int line) {
    comparisons.fetch_add(1, std::memory_order_relaxed);  // the look-up itself
    // try_emplace leaves an existing entry alone, so a name keeps the line of its first
    // appearance, which is the one messages give.
    const auto [first, added] = seen.try_emplace(name, line);
    return added ? std::nullopt : std::optional<int>(first->second);
}

// Takes the file's bytes apart; the error names the line, not yet the file.
QString Parse(const QByteArray& bytes, SiteDocument& document) {
    FirstLines sectionLines;  // each name looked up once, not against every section before it
    FirstLines keyLines;      // the current section's keys
    QByteArrayView rest(bytes);
    if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);  // a byte-order mark some editors write
    int number = 0;
    while (!rest.isEmpty()) {
        ++number;
        // A last line without a newline is taken whole, and a newline at the very end starts no
        // further line.
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView bytesOfLine = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        // Lets files with CRLF endings be read. The carriage return is not kept in raw, so a save
        // writes plain newlines.
        if (bytesOfLine.endsWith('\r')) bytesOfLine.chop(1);
        // Each line gets a decoder of its own so that an error belongs to that line. Stateless
        // makes a character cut off at the line's end an error instead of a wait for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(bytesOfLine);
        // Set before the decoding is judged: a line that cannot be read may belong to the section
        // above, so that section no longer counts as whole.
        document.lastCutShort = !document.sections.empty();
        if (decoder.hasError()) return AtLine(number, QString::fromUtf8("不是 UTF-8 文字"));
        const QString trimmed = line.trimmed();

        if (IsComment(trimmed)) {
            // A comment below a header belongs to the section above it, even when it stands just
            // before the next header. Removing that site removes the comment with it.
            if (document.sections.empty())
                document.preamble.push_back(line);
            else
                document.sections.back().entries.push_back({{}, {}, line, number});
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            document.lastCutShort = false;  // a bad header ends the section before it whole
            if (!trimmed.endsWith(u']')) return AtLine(number, QString::fromUtf8("站台名稱少了結尾的「]」"));
            const QString name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // The same check as in Save, so a name that can be saved can also be read. "[ ]" ends
            // here as an empty name.
            if (const QString why = SiteNameError(name); !why.isEmpty()) return AtLine(number, why);
            // Names must be unique, as sites are found, saved and removed by name.
            if (const std::optional<int> first = SeenBefore(sectionLines, name, number))
                return AtLine(number, QString::fromUtf8("站台「%1」重複了（第一次在第 %2 行）").arg(name).arg(*first));
            document.sections.push_back({name, number, {}});
            // Keys need to be unique only within their section, so each header starts afresh.
            keyLines.clear();
            continue;
        }
        // A bad line from here on belongs to the section being read.
        document.lastCutShort = !document.sections.empty();
        // The first "=" divides, so a value may hold more of them: "user=a=b" gives the value
        // "a=b".
        const qsizetype equals = trimmed.indexOf(u'=');
        if (equals < 0) return AtLine(number, QString::fromUtf8("不是「key=value」，也不是「[站台名稱]」"));
        const QString key = trimmed.left(equals).trimmed();
        if (key.isEmpty()) return AtLine(number, QString::fromUtf8("有值卻沒有鍵名"));
        // Must come before the use of sections.back() below, which needs at least one section.
        if (document.sections.empty()) return AtLine(number, QString::fromUtf8("「%1」在第一個 [站台名稱] 之前").arg(key));
        Section& section = document.sections.back();
        if (const std::optional<int> first = SeenBefore(keyLines, key, number))
            return AtLine(number, QString::fromUtf8("%1 在 [%2] 裡重複了（第一次在第 %3 行）").arg(key, section.name).arg(*first));
        // The value is stored cleaned and the line as it stood; a save that does not change this
        // key writes the line back unchanged.
        section.entries.push_back({key, ReadValue(trimmed.mid(equals + 1)), line, number});
    }
    return {};
}

// The site a section describes, from `base` for the keys it does not name,
// or the reason (naming the line) it is not one.
QString ReadSite(const Section& section, Site& site, const Site& base) {
    // Starting from the base gives each key the section leaves out its default. On failure `site`
    // is left partly filled, and Take drops it.
    site = base;
    site.name = section.name;
    bool hasAddress = false;
    for (const Entry& entry : section.entries) {
        const KeyRule* rule = entry.key.isEmpty() ? nullptr : RuleFor(entry.key);
        if (!rule) continue;  // a comment, or a key kept for someone else
        if (const QString why = rule->read(entry.value, site); !why.isEmpty())
            return AtLine(entry.line, QString::fromUtf8("%1：%2").arg(entry.key, why));
        // Reached only after the value was accepted. The address has to come from the section
        // itself and is never taken from the defaults.
        hasAddress |= entry.key == u"address";
    }
    // There is no address line to point at, so the message names the header's line.
    if (!hasAddress) return AtLine(section.line, QString::fromUtf8("站台「%1」沒有 address（位址）").arg(section.name));
    return {};
}

// Sets the known keys of `site` in the section: in place where the key is
// there already, appended where not, and left out where the value is the
// key's default and the file did not name it.
void WriteSite(const Site& site, Section& section, const Site& defaults) {
    // Only the name changes on a rename; the section keeps its place, its comments and its unknown
    // keys.
    section.name = site.name;
    for (const KeyRule& rule : KeyRules) {
        const QString key = QLatin1String(rule.key);
        // Values are compared in their written form, so a single test of equality serves booleans,
        // numbers and lists alike.
        const QString value = rule.write(site);
        const auto entry = std::find_if(section.entries.begin(), section.entries.end(),
                                        [&](const Entry& e) { return e.key == key; });
        if (entry != section.entries.end()) {
            // A line that already says this (perhaps as "1" for "true") stays as it is.
            Site probe;
            // With "1" in the file and true in the site, the probe reads true and writes "true",
            // which equals the value, so the line is left alone. Otherwise the entry is replaced
            // with an empty raw, and Text writes it anew.
            if (rule.read(entry->value, probe).isEmpty() && rule.write(probe) == value) continue;
            *entry = {key, value, {}, entry->line};
        } else if (key == u"address" || value != rule.write(defaults)) {
            // After the section's last key, before the comments or blank lines that end it.
            auto after = std::find_if(section.entries.rbegin(), section.entries.rend(),
                                      [](const Entry& e) { return !e.key.isEmpty(); });
            // base() of the reverse iterator points just past the last key. In a section without
            // keys it is the beginning, so the new key goes right below the header.
            section.entries.insert(after.base(), {key, value, {}, 0});
        }
    }
}

QByteArray Text(const SiteDocument& document) {
    QString text;
    for (const QString& line : document.preamble) text += line + u'\n';
    for (const Section& section : document.sections) {
        text += u'[' + section.name + QStringLiteral("]\n");
        // Lines that were not changed go out from raw. A blank line has neither key nor raw and
        // comes out as an empty line, not as "=".
        for (const Entry& entry : section.entries)
            text += (entry.raw.isEmpty() && !entry.key.isEmpty() ? entry.key + u'=' + ValueText(entry.value) : entry.raw) + u'\n';
    }
    return text.toUtf8();
}

// A value that would not survive the trip through one line of the file.
QString ValueError(const Site& site) {
    // A line break inside a value would be read back as a further line: the user "a" followed by a
    // newline and "b=c" would become a second key named b.
    for (const KeyRule& rule : KeyRules) {
        const QString value = rule.write(site);
        if (value.contains(u'\n') || value.contains(u'\r'))
            return QString::fromUtf8("站台的 %1 不能有換行。").arg(QLatin1String(rule.key));
    }
    return {};
}

}  // namespace

Encoding SiteEncoding(const Site& site) {
    const Encoding plain(site.encoding);
    // A width chosen for the site wins; without one the encoding's own applies.
    return Encoding(site.encoding, site.ambiguousWide.value_or(plain.AmbiguousWide()));
}

QString SiteNameError(const QString& name) {
    if (name.trimmed().isEmpty()) return QString::fromUtf8("站台要有名稱。");
    // Parse trims what stands between the brackets, so a name with outer blanks would come back as
    // a different one.
    if (name.trimmed() != name) return QString::fromUtf8("站台名稱的開頭和結尾不能是空白。");
    // Brackets mark the header, and a line break, which is a control character, would split it in
    // two.
    for (const QChar c : name)
        if (c == u'[' || c == u']' || c.category() == QChar::Other_Control)
            return QString::fromUtf8("站台名稱不能有方括號或控制字元。");
    return {};
}

// There are three outcomes: nullopt when the key may not have a default, an empty string when the
// value was taken, and otherwise the reason it is wrong.
std::optional<QString> ReadSiteKey(const QString& key, const QString& value, Site& site) {
    const KeyRule* rule = RuleFor(key);
    if (!rule || !Defaultable(rule->key)) return std::nullopt;
    return rule->read(value, site);
}

QStringList DefaultableSiteKeys() {
    QStringList keys;
    for (const KeyRule& rule : KeyRules)
        if (Defaultable(rule.key)) keys << QLatin1String(rule.key);
    return keys;
}

// Answers for each key in the table, not only those that may have defaults; an unknown key gives
// empty text.
QString SiteKeyText(const QString& key, const Site& site) {
    const KeyRule* rule = RuleFor(key);
    return rule ? rule->write(site) : QString();
}

SiteFile::SiteFile(QString path) : path(std::move(path)) {}

void SiteFile::SetDefaults(const Site& defaults) {
    // The file's stamp may be unchanged, and Load would then keep the sites built from the old
    // defaults.
    loaded.reset();  // the sites are read again with these
    base = defaults;
    // Name and address belong to one site only, so neither may come from the defaults.
    base.name.clear();
    base.address.clear();
}

QString SiteFile::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zbbs/sites.ini");
}

// The file's bytes as one read gives them, or why there are none.
struct FileRead {
    // Kept apart from `error`, as no file yet simply means no sites, and a first save may create
    // it.
    bool missing = false;
    QByteArray bytes;
    QString error;  // empty: read
};

namespace {

// The cast comes before the multiplication, so that it is done in 64 bits whatever the width of
// time_t.
qint64 Nanoseconds(const timespec& t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Reads errno, so it has to be called before another system call can change it.
QString SystemError(const QString& path) {
    return QString::fromUtf8("無法讀取站台檔 %1：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
}

// Refuses what is no regular file or is too large, so that a device, a
// named pipe or a huge file neither blocks nor fills memory.
QString ShapeError(const QString& path, const struct stat& info) {
    if (!S_ISREG(info.st_mode))
        return QString::fromUtf8("站台檔 %1 不是一般檔案（是裝置、具名管道或資料夾），沒有讀取。").arg(path);
    // A file of exactly the limit is still accepted; one byte more is not.
    if (info.st_size > MaxSiteFileBytes)
        return QString::fromUtf8("站台檔 %1 太大（%2 位元組，上限 1 MiB），沒有讀取。").arg(path).arg(qint64(info.st_size));
    return {};
}

// Reads the whole file within the size limit. Bytes gathered before a failure may remain in the
// result, so callers must look at `error` first.
FileRead ReadSiteFile(const QString& path) {
    FileRead read;
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT) read.missing = true;
        else read.error = SystemError(path);
        return read;
    }
    // Checked before opening, as opening some devices does something; and
    // again on what was opened, which may have been swapped in meanwhile.
    if (read.error = ShapeError(path, info); !read.error.isEmpty()) return read;
    // O_NONBLOCK keeps the open from waiting for a named pipe's writer, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor from programs started
    // later.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A file deleted between the stat and the open is treated like one that was never there.
        if (errno == ENOENT) read.missing = true;
        else read.error = SystemError(path);
        return read;
    }
    if (::fstat(fd, &info) != 0) read.error = SystemError(path);
    else read.error = ShapeError(path, info);
    // One byte past the limit tells a file that grew since.
    while (read.error.isEmpty() && read.bytes.size() <= MaxSiteFileBytes) {
        char chunk[65536];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        // A signal interrupted the read before it gave anything, so it is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) read.error = SystemError(path);
        if (got <= 0) break;
        read.bytes.append(chunk, got);
    }
    ::close(fd);
    if (read.error.isEmpty() && read.bytes.size() > MaxSiteFileBytes) {
        // The size from fstat was still within the limit; putting in the count actually read makes
        // ShapeError give its message for a file that is too large.
        info.st_size = read.bytes.size();
        read.error = ShapeError(path, info);
    }
    return read;
}

}  // namespace

qint64 SiteFileComparisons() { return comparisons.load(std::memory_order_relaxed); }

// Reads the file only when its stamp differs from the last settled one, so it can be called often.
// False means a fault in the file, but the sites that could still be read are there to use.
bool SiteFile::Load() {
    const QByteArray name = QFile::encodeName(path);
    Stamp now;
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        // Only a file that does not exist counts as missing; another failure, such as a forbidden
        // folder, is reported through ReadSiteFile.
        now.missing = errno == ENOENT;
    } else {
        now = {false, qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), Nanoseconds(info.st_mtim)};
    }
    // An unchanged file gives the same result as before, so a broken one stays false and keeps its
    // message.
    if (loaded && *loaded == now) return error.isEmpty();

    loaded.reset();
    timespec readAt {};
    // The stamp was taken before the reading starts. A change in between makes the next stamp
    // differ, so the file is read again.
    clock_gettime(CLOCK_REALTIME, &readAt);
    const FileRead read = ReadSiteFile(path);
    // A file changed within the clock's last tick may change again with the
    // same time stamp: what it holds is read again next time.
    const bool settled = now.missing || Nanoseconds(readAt) - now.modifiedNs > 2000000000LL;
    // Without a remembered stamp the next Load reads again. A file modified one second before this
    // read is not settled; one modified three seconds before is.
    if (settled && (now.missing || now.inode != 0)) loaded = now;
    SiteDocument document;
    return Take(read, document);
}

// Replaces both the sites and the error with what this read gave. A missing file is a success
// without sites.
bool SiteFile::Take(const FileRead& read, SiteDocument& document) {
    sites.clear();
    error.clear();
    if (read.missing) return true;
    if (!read.error.isEmpty()) {
        error = read.error;
        return false;
    }
    QString why = Parse(read.bytes, document);
    // A broken file still offers the sites it holds whole; the first fault is the error.
    if (!why.isEmpty() && document.lastCutShort) document.sections.pop_back();
    // With a bad line in the third section, the first two sites are still offered. A section with
    // a bad value is skipped by itself, and those after it are still read.
    for (const Section& section : document.sections) {
        Site site;
        if (const QString bad = ReadSite(section, site, base); !bad.isEmpty()) {
            // A fault found by Parse, or in an earlier section, stays the one reported.
            if (why.isEmpty()) why = bad;
            continue;
        }
        sites.push_back(site);
    }
    if (!why.isEmpty()) {
        error = QString::fromUtf8("站台檔有誤，修好之前不會寫入：\n%1 %2").arg(path, why);
        return false;
    }
    return true;
}

// The pointer is into the list of sites, which the next reading of the file replaces, so it must
// not be kept across Load, Save or Remove.
const Site* SiteFile::Find(const QString& name) const {
    const auto found = std::find_if(sites.begin(), sites.end(), [&](const Site& s) { return s.name == name; });
    return found == sites.end() ? nullptr : &*found;
}

QStringList SiteFile::Names() const {
    QStringList names;
    for (const Site& site : sites) names << site.name;
    return names;
}

// The one way to change the file: lock, read, edit, write, read again. `edit` returns a reason to
// give up, and then nothing is written.
bool SiteFile::Change(const std::function<QString(SiteDocument&)>& edit) {
    // The folder must be there before the lock file and the new file can be made in it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // One save at a time, across windows and processes: each reads the file
    // as it is now and makes only its own change to it.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Waits up to ten seconds for another save to finish. The lock is let go when this method
    // returns, on whichever path.
    if (!lock.tryLock(10000)) {
        error = QString::fromUtf8("無法鎖定站台檔 %1（%2.lock）：另一個視窗正在儲存，請稍後再試。").arg(path, path);
        return false;
    }
    // From here on the sites come from this read, so the earlier stamp no longer describes them;
    // Load must look afresh even if the save fails.
    loaded.reset();
    SiteDocument document;
    if (!Take(ReadSiteFile(path), document)) return false;  // the whole file sound, or it stays as it is
    if (const QString why = edit(document); !why.isEmpty()) {
        error = why;
        return false;
    }
    QSaveFile out(path);  // all or nothing: a failed write leaves the old file
    if (!out.open(QIODevice::WriteOnly) || out.write(Text(document)) < 0 || !out.commit()) {
        error = QString::fromUtf8("無法寫入站台檔 %1：%2").arg(path, out.errorString());
        return false;
    }
    // The file just written is read once more, so the sites in memory are those on disk, and the
    // result also tells whether they could be read back.
    loaded.reset();
    return Load();
}

// An empty oldName adds a site, the site's own name updates it, and a different one renames it.
// All checks come before the first change to the document.
bool SiteFile::Save(const QString& oldName, const Site& site) {
    return Change([&](SiteDocument& document) {
        if (QString why = SiteNameError(site.name); !why.isEmpty()) return why;
        if (site.address.trimmed().isEmpty()) return QString::fromUtf8("站台要有位址。");
        if (QString why = ValueError(site); !why.isEmpty()) return why;
        Section* existing = oldName.isEmpty() ? nullptr : document.Find(oldName);
        if (!oldName.isEmpty() && !existing) return QString::fromUtf8("沒有名為「%1」的站台。").arg(oldName);
        // Asked only when the name is new or changed, as an update would otherwise find the site
        // itself and refuse.
        if (site.name != oldName && document.Find(site.name))
            return QString::fromUtf8("已經有名為「%1」的站台了。").arg(site.name);
        if (!existing) {
            if (!document.sections.empty()) {
                // A blank line between the last site and the new one.
                std::vector<Entry>& last = document.sections.back().entries;
                // True when the section above is a bare header or ends in a key or a comment; one
                // that already ends in a blank line gets no second.
                if (last.empty() || !last.back().key.isEmpty() || !last.back().raw.trimmed().isEmpty())
                    last.push_back({{}, {}, {}, 0});
            }
            document.sections.push_back({site.name, 0, {}});
            // Adding a section may move the others in memory, so the pointer is taken only after
            // the insertion.
            existing = &document.sections.back();
        }
        WriteSite(site, *existing, base);
        return QString();
    });
}

bool SiteFile::Remove(const QString& name) {
    return Change([&](SiteDocument& document) {
        const auto found = std::find_if(document.sections.begin(), document.sections.end(),
                                        [&](const Section& s) { return s.name == name; });
        if (found == document.sections.end()) return QString::fromUtf8("沒有名為「%1」的站台。").arg(name);
        // The whole section goes, with its unknown keys and the comments down to the next header.
        document.sections.erase(found);
        return QString();
    });
}
