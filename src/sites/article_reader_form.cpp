// The reader's default form and the names of the keys it may use.
#include "sites/article_reader_form.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// Both members are NUL-terminated. No key sequence here holds a zero byte, so ReaderKeyBytes can
// copy bytes as a C string.
struct NamedKey {
    const char16_t* name;
    const char* bytes;
};
constexpr NamedKey ReaderKeys[] = {
    {u"PgDn", "\x1b[6~"}, {u"PgUp", "\x1b[5~"}, {u"Up", "\x1b[A"},    {u"Down", "\x1b[B"},  {u"Left", "\x1b[D"},
    {u"Right", "\x1b[C"}, {u"Home", "\x1b[1~"}, {u"End", "\x1b[4~"},  {u"Space", " "},      {u"Enter", "\r"},
};

}  // namespace

// Names are tried first, ignoring case, so "pgdn" gives ESC [ 6 ~. After that a single character
// from 0x21 to 0x7e stands for itself: "q" gives "q". A blank is refused and must be written as
// Space; an empty name gives nothing.
std::optional<std::string> ReaderKeyBytes(const QString& name) {
    for (const NamedKey& key : ReaderKeys)
        if (name.compare(QString::fromUtf16(key.name), Qt::CaseInsensitive) == 0) return std::string(key.bytes);
    if (name.size() == 1 && name.front().unicode() > 0x20 && name.front().unicode() < 0x7f)
        return std::string(1, static_cast<char>(name.front().unicode()));
    return std::nullopt;
}

QString NotAReaderKey(const QString& name) {
    QStringList names;
    for (const NamedKey& key : ReaderKeys) names << QString::fromUtf16(key.name);
    return QString::fromUtf8("「%1」不是按鍵名稱（%2 或一個字元）").arg(name, names.join(QString::fromUtf8("、")));
}

// Only the first fault is told. Validity comes before the groups, since a pattern that does not
// compile has no groups to look for.
QString ArticleReaderFormError(const ArticleReaderForm& form) {
    const QRegularExpression footer(form.footer);
    if (!footer.isValid())
        return QString::fromUtf8("「%1」不是正規表示式（%2）").arg(form.footer, footer.errorString());
    const QStringList groups = footer.namedCaptureGroups();
    if (!groups.contains(u"first") || !groups.contains(u"last"))
        return QString::fromUtf8("頁尾的樣式要有 (?<first>…) 和 (?<last>…) 兩組");
    for (const QString* key : {&form.nextPage, &form.previousPage, &form.lineDown, &form.lineUp})
        if (!ReaderKeyBytes(*key)) return NotAReaderKey(*key);
    return {};
}

