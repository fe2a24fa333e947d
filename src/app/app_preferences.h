// The user's preferences as one value, and the file that keeps them
// ($XDG_CONFIG_HOME/zbbs/zbbs.conf, Qt's INI format through QSettings). The
// window hands the parts down (the screen's style to each session, the
// defaults to the site file and quick connections, the picture previews to
// each page); nothing here knows a widget.
#pragma once

#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

#include "pictures/picture_links.h"
#include "render/painter.h"
#include "sites/site_file.h"

class QSettings;

struct Preferences {
    // [screen]
    QString cjkFamily;    // the screen face: double-byte glyphs and the cell size
    QString latinFamily;  // single-byte glyphs; empty: the screen face's own
    int lineSpacing = 0;  // pixels added below every row
    // The font size in points while the screen follows the window; 0: the
    // size the font had, following the window, when the screen began to.
    int fontSize = 0;
    CursorShape cursorShape = CursorShape::Underline;
    bool cursorBlinks = true;
    // [colours]
    QString palette = QStringLiteral("default");  // a name of Palettes
    double minimumContrast = 1.0;                 // 1: off

    // [defaults]: what a quick connection and a site that does not say
    // otherwise do, by the keys of a site.
    Site defaults;
    // Keys of [defaults] that no site reads yet, kept and shown as written.
    QMap<QString, QString> otherDefaults;

    // [behaviour]
    bool askBeforeClosing = true;     // a connected page, or the window with one
    int pasteQuestionLines = 5;       // a paste of more lines asks first; 0: never
    bool pasteQuestionControls = true;  // so does one holding control characters
    bool activityUrgency = false;     // data in a hidden page: the window asks for attention
    bool activityNotification = false;  // ... and the desktop shows a notification
    bool reopenPages = false;         // the last run's pages open again at start

    // [images]: the picture previews of trusted links.
    PictureSettings images;

    // [session]: what the last run had open, a page each ("site:NAME" or an address).
    QStringList lastPages;

    Preferences();
    bool operator==(const Preferences&) const = default;

    // The screen's style as the painter takes it.
    ScreenStyle Style() const;
};

// The keys [defaults] is written with and shown by that no site reads yet,
// so that they are offered before their features exist.
QStringList PendingDefaultKeys();

// [window]: where the main window was and how big (its size when not
// maximized), as the last run left it.
struct WindowGeometry {
    QRect normal;
    bool maximized = false;
    bool operator==(const WindowGeometry&) const = default;
};

// Limits of the numbers the file may hold.
constexpr int MaxLineSpacing = 20;
constexpr double MaxMinimumContrast = 21.0;
constexpr int MaxPasteQuestionLines = 10000;

// The preferences file as last read. One that is missing holds the defaults;
// one that cannot be read or holds a value that is wrong leaves Error() set
// (the file, the key and the value as written, in the window's words) and
// the defaults in force, and is never written over.
class PreferencesFile {
public:
    explicit PreferencesFile(QString path = DefaultPath());

    // $XDG_CONFIG_HOME/zbbs/zbbs.conf (~/.config when the variable is unset).
    static QString DefaultPath();
    const QString& Path() const { return path; }

    // Reads the file again; false when it cannot be read or is broken.
    bool Load();
    // What happened first, then the file and what is wrong in it below.
    const QString& Error() const { return error; }
    // The error's lines below the first: for a window that says what
    // happened in its own words.
    const QString& Detail() const { return detail; }
    const Preferences& Values() const { return values; }

    // Writes `preferences` (the keys of other programs' sections stay);
    // false, with Error() set and the file untouched, when the file was
    // found broken or writing fails. The values are in force either way.
    bool Save(const Preferences& preferences);

    // The window's geometry the file holds; none when it holds none, or
    // none that can be used (the window then opens as a first run's does).
    const std::optional<WindowGeometry>& Window() const { return window; }
    // Writes [window] only, and the other keys stay as the file has them;
    // false, the file untouched, when it was found broken or writing fails.
    bool SaveWindow(const WindowGeometry& geometry);

private:
    // False, with Error() set, when the file was found broken.
    bool Writable();
    template <typename Body>
    bool Write(Body&& body);
    static void WriteValues(QSettings& settings, const Preferences& preferences);
    void Fail(const QString& what, const QString& where);

    QString path;
    QString error;
    QString detail;
    QString brokenWhy;  // what was wrong with it, while broken
    bool broken = false;
    Preferences values;
    std::optional<WindowGeometry> window;
};
