// How a board's article reader is read: the pattern of its footer and the
// keys that page it, as a saved site gives them. Knows nothing of screens.
#pragma once

#include <QString>
#include <optional>
#include <string>

// The footer of the largest board family's reader, on the screen's last row:
// "瀏覽 第 1/3 頁 ( 33%)  目前顯示: 第 01~22 行". The groups first and last
// name the lines shown; page and pages, when the pattern has them, the page.
// A literal, so that forms made before main() (static sites, tables) have it.
inline constexpr char16_t DefaultArticleFooter[] =
    u"第\\s*(?<page>\\d+)\\s*/\\s*(?<pages>\\d+)\\s*頁.*第\\s*(?<first>\\d+)\\s*~\\s*(?<last>\\d+)\\s*行";

// How a board's reader is read: its footer and the keys that move it. A key
// is a key's name (PgDn, PgUp, Up, Down, Left, Right, Home, End, Space,
// Enter) or one printable character.
struct ArticleReaderForm {
    QString footer = QString::fromUtf16(DefaultArticleFooter);
    QString nextPage = QStringLiteral("PgDn");
    QString previousPage = QStringLiteral("PgUp");
    QString lineDown = QStringLiteral("Down");
    QString lineUp = QStringLiteral("Up");

    bool operator==(const ArticleReaderForm&) const = default;
};

// The bytes a reader key's name sends; nothing for a name that is none.
std::optional<std::string> ReaderKeyBytes(const QString& name);
// What is said of `name` when it is no reader key: the names there are.
QString NotAReaderKey(const QString& name);
// Why the form cannot be used (empty when it can): a footer that is no
// regular expression or lacks the groups first and last, or a key that is none.
QString ArticleReaderFormError(const ArticleReaderForm& form);

