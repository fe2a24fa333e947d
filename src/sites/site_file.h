// Saved sites and the file that holds them ($XDG_CONFIG_HOME/zbbs/sites.ini):
// the only place that reads or writes it. One section per site; keys this
// program does not know and comment lines are kept as they stand. Knows
// nothing of passwords (the keyring module keeps them) or of widgets.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"
#include "sites/article_reader_form.h"

// What an ESC in pasted text becomes on the way to the host. Board editors
// take Ctrl+U for the ESC that starts a colour code, so colour text pasted
// that way keeps its colours.
enum class PasteEscape {
    CtrlU,  // 0x15
    Esc,    // sent as it is
    Strip,  // left out
};

// A site's pasteEscape value: "ctrl-u", "esc" or "strip"; nothing for others.
std::optional<PasteEscape> PasteEscapeNamed(std::string_view name);

// The screen size a site asks for. Default: none chosen, 80 x 24 with the
// font following the window, and the host not told. Fixed: COLSxROWS, told
// to the host. Fit: the screen follows the window, taking as many whole
// cells as fit at the chosen font size (its cols and rows are unused).
struct ScreenSizeChoice {
    enum class Kind { Default, Fixed, Fit };
    Kind kind = Kind::Default;
    int cols = 0;
    int rows = 0;

    static ScreenSizeChoice Fixed(int cols, int rows) { return {Kind::Fixed, cols, rows}; }
    static ScreenSizeChoice Fit() { return {Kind::Fit, 0, 0}; }
    bool operator==(const ScreenSizeChoice&) const = default;
};

// A size as the site file writes it: "" (Default), "fit", or COLSxROWS from
// 80x24 to 200x100; nothing for anything else, with the reason in `why`.
std::optional<ScreenSizeChoice> ScreenSizeNamed(const QString& text, QString* why = nullptr);
QString ScreenSizeText(const ScreenSizeChoice& size);

// The prompts auto-login waits for, as regular expressions matched against
// the row that holds the cursor.
extern const QString DefaultLoginPrompt;
extern const QString DefaultPasswordPrompt;

// A question the board asks after the password and what goes back to it:
// `prompt` a regular expression matched against the row that holds the
// cursor, `reply` key names separated by blanks (as the reader's keys are
// named: "n Enter", "Space", "Enter").
struct LoginAnswer {
    QString prompt;
    QString reply;

    bool operator==(const LoginAnswer&) const = default;
};

// This board family's questions, in the order they are tried: the
// duplicate login (n: keep the other session), the failed-attempt records
// (Enter: the board's default), and any key (a space).
std::vector<LoginAnswer> DefaultLoginAnswers();
// The site file's form of the list: "PROMPT -> REPLY" items joined by " ;; ".
QString LoginAnswersText(const std::vector<LoginAnswer>& answers);
// The list a site file's text gives, or why it gives none.
std::optional<std::vector<LoginAnswer>> LoginAnswersNamed(const QString& text, QString* why = nullptr);
// Where the answers end: the main menu's title on the screen's top row.
extern const QString DefaultMainMenuPrompt;
// A one-time code asked for after the password: the user is asked, the code never kept.
extern const QString DefaultOneTimeCodePrompt;

// The bytes of a site's anti-idle string: printable ASCII as it stands, ^X
// for a control byte (^@ NUL .. ^_, ^? DEL), \e for ESC, \\ and \^ for
// themselves. Nothing for a string that holds anything else.
std::optional<std::string> AntiIdleStringBytes(const QString& text);

// How many scrolled-off rows a page keeps unless the site says, and the most it may ask.
constexpr int DefaultScrollbackRows = 2000;
constexpr int MaxScrollbackRows = 50000;

struct Site {
    QString name;     // the section's name
    QString address;  // any form the connect dialog's host box takes
    QString origin;   // WebSocket Origin header; empty: the connection's default
    QString user;
    bool autoLogin = false;
    QString loginPrompt = DefaultLoginPrompt;
    QString passwordPrompt = DefaultPasswordPrompt;
    // After the password: the board's questions and their answers, up to the main menu.
    std::vector<LoginAnswer> loginAnswers = DefaultLoginAnswers();
    QString mainMenuPrompt = DefaultMainMenuPrompt;
    QString oneTimeCodePrompt = DefaultOneTimeCodePrompt;
    int antiIdleSeconds = 0;  // 0: off
    // What anti-idle sends, as AntiIdleStringBytes reads it; empty: two NULs.
    QString antiIdleString;
    bool reconnect = false;
    PasteEscape pasteEscape = PasteEscape::CtrlU;
    bool doubleByteKeys = false;
    bool mouseBrowsing = false;
    // Rows kept of what scrolled off the screen's top.
    int scrollbackRows = DefaultScrollbackRows;
    // The board's article reader, for reading whole articles.
    ArticleReaderForm articleReader;
    // The session log: rows that leave the screen go to a file of the day.
    bool sessionLog = false;
    int pasteWrap = 0;  // pasted lines broken before this column; 0: off
    // The board's encoding, and whether it draws East Asian Ambiguous
    // characters two cells wide (unset: as the encoding has it).
    EncodingKind encoding = EncodingKind::Big5Uao;
    std::optional<bool> ambiguousWide;
    // size=COLSxROWS or size=fit; the key empty or left out: none chosen.
    ScreenSizeChoice size;

    bool operator==(const Site&) const = default;
};

// Widest column paste wrapping may break at.
constexpr int MaxPasteWrap = 1000;

// The keys the preferences' defaults give a site that does not name them
// (and a quick connection); some are read only once their feature is there.
inline constexpr const char* DefaultKeyNames[] = {"encoding",       "ambiguousWide", "size",
                                                  "antiIdleSeconds", "antiIdleString", "pasteEscape",
                                                  "doubleByteKeys",  "mouseBrowsing",  "pasteWrap",
                                                  "reconnect",       "scrollbackRows"};

// One of those keys as a site reads it, into `site`: the reason its value is
// wrong (empty when it is right); nothing when a site reads no such key.
std::optional<QString> ReadSiteKey(const QString& key, const QString& value, Site& site);
// Those of DefaultKeyNames a site reads, each written as the file writes it.
QStringList DefaultableSiteKeys();
QString SiteKeyText(const QString& key, const Site& site);
// The encoding a site's screen reads in.
Encoding SiteEncoding(const Site& site);

// Longest anti-idle wait a site may ask for: a day.
constexpr int MaxAntiIdleSeconds = 86400;

struct SiteDocument;
struct FileRead;

// Why `name` cannot name a site (empty when it can): it must not be blank,
// hold brackets or control characters, or have blanks around it.
QString SiteNameError(const QString& name);

// Largest site file read: a file of sites is a few kilobytes, so anything
// past this is not one (a link to a device, a file grown by mistake).
constexpr qint64 MaxSiteFileBytes = 1 << 20;

// How many site names and keys the reader has compared in this process:
// its work grows with the file's length, never faster.
qint64 SiteFileComparisons();

// The site file as last read. A file that is missing holds no sites; one
// that cannot be read, is no regular file, is larger than MaxSiteFileBytes
// or is broken leaves Error() set (naming the file and, where there is one,
// the line) and is never written over. Only regular files are opened, and
// never in a way that waits.
class SiteFile {
public:
    explicit SiteFile(QString path = DefaultPath());

    // $XDG_CONFIG_HOME/zbbs/sites.ini (~/.config when the variable is unset).
    static QString DefaultPath();

    const QString& Path() const { return path; }
    // What a site holds for a key its section does not name (the
    // preferences' defaults); Site{} until set. Read again at the next Load.
    void SetDefaults(const Site& defaults);

    // Reads the file when it changed (its size, time or inode) since the
    // last read, else keeps what that read gave; false when it cannot be
    // read or is broken. A broken file's sites that were read whole are in
    // Sites() all the same.
    bool Load();
    const QString& Error() const { return error; }
    const std::vector<Site>& Sites() const { return sites; }
    const Site* Find(const QString& name) const;
    QStringList Names() const;

    // Adds `site` (oldName empty) or replaces the site called `oldName` with
    // it, renaming it when the names differ; its other keys and comments
    // stay. Under a lock file beside it (sites.ini.lock) the file is read
    // again, the one change made to what it holds now and the whole written
    // at once, so that saves from other windows or processes are kept.
    // False, with Error() set and the file untouched, when the file is
    // broken, the lock is not had, the name is taken or not a site's name,
    // or writing fails.
    bool Save(const QString& oldName, const Site& site);
    // Deletes the site's section; false as for Save.
    bool Remove(const QString& name);

private:
    // What tells the file's content apart without reading it.
    struct Stamp {
        bool missing = false;
        qint64 device = 0, inode = 0, size = 0, modifiedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    // Takes what a read gave: the sites, or the error; `document` the file's parts.
    bool Take(const FileRead& read, SiteDocument& document);
    // Reads the file, lets `edit` change it and writes it back.
    bool Change(const std::function<QString(SiteDocument&)>& edit);

    QString path;
    // The file as the last read found it; unset when the next Load must read.
    std::optional<Stamp> loaded;
    Site base;  // the defaults
    QString error;
    std::vector<Site> sites;
};
