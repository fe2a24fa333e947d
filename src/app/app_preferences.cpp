// Reading and writing the preferences file through QSettings: each key read
// by one rule, a wrong value an error that names the file and the key.
#include "app/app_preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

#include "app/app_font_size.h"

namespace {

// One table serves both reading and writing, so a shape is saved under the name that Load accepts.
struct CursorShapeName {
    CursorShape shape;
    const char* name;
};
constexpr CursorShapeName CursorShapeNames[] = {
    {CursorShape::Underline, "underline"}, {CursorShape::Block, "block"}, {CursorShape::Bar, "bar"}};

QString CursorShapeText(CursorShape shape) {
    for (const auto& entry : CursorShapeNames)
        if (entry.shape == shape) return QLatin1String(entry.name);
    return {};
}

// Reads the file's keys into a Preferences, collecting the first wrong value.
class Reader {
public:
    // Keeps a reference, so the settings must outlive the reader. Load also moves the settings
    // into a group and back while the reader is in use.
    explicit Reader(const QSettings& settings) : settings(settings) {}

    QString Text(const char* key, const QString& fallback) const {
        return settings.value(QLatin1String(key), fallback).toString();
    }
    // A missing key leaves the value as it was, which is the default. "TRUE" and "1" are taken,
    // "yes" is reported and changes nothing.
    void Bool(const char* key, bool& value) {
        if (!settings.contains(QLatin1String(key))) return;
        const QString text = Text(key, {});
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1")
            value = true;
        else if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0")
            value = false;
        else
            Wrong(key, QString::fromUtf8("「%1」不是 true 或 false").arg(text));
    }
    template <class Number>
    void InRange(const char* key, Number& value, Number low, Number high) {
        if (!settings.contains(QLatin1String(key))) return;
        const QString text = Text(key, {});
        bool ok = false;
        // Read as a double for whole numbers as well, so that a fraction is noticed: for an int,
        // "2.5" becomes 2, which differs from 2.5 and is refused, while "3.0" passes as 3.
        const double read = text.toDouble(&ok);
        const auto number = static_cast<Number>(read);
        if (!ok || read < low || read > high || static_cast<double>(number) != read) {
            Wrong(key, QString::fromUtf8("「%1」不是 %2 到 %3 的數字").arg(text).arg(low).arg(high));
            return;
        }
        value = number;
    }
    void Wrong(const QString& key, const QString& why) {
        // Reading goes on after a wrong value, but only the first one is kept for the message.
        if (error.isEmpty()) error = QString::fromUtf8("%1：%2").arg(key, why);
    }

    QString error;

private:
    const QSettings& settings;
};

// The order is that of QRect's constructor; ReadWindow and SaveWindow both go by position in this
// list.
constexpr const char* WindowKeys[] = {"window/x", "window/y", "window/width", "window/height"};

// The program's own record of its window, not a choice of the user's: one
// that cannot be used is passed over, never an error of the file.
std::optional<WindowGeometry> ReadWindow(const QSettings& settings) {
    int numbers[std::size(WindowKeys)] = {};
    for (std::size_t i = 0; i < std::size(WindowKeys); ++i) {
        bool ok = false;
        // A missing key reads as empty text, which is no number, so a partial record counts as
        // none.
        numbers[i] = settings.value(QLatin1String(WindowKeys[i])).toString().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    const QRect normal(numbers[0], numbers[1], numbers[2], numbers[3]);
    // Only the size is checked: a negative x or y is a valid place on a desktop with several
    // screens.
    if (normal.width() <= 0 || normal.height() <= 0) return std::nullopt;
    const QString maximized = settings.value(QStringLiteral("window/maximized")).toString().toLower();
    return WindowGeometry{normal, maximized == u"true" || maximized == u"1"};
}

}  // namespace

Preferences::Preferences() : cjkFamily(ScreenFontFamily) {}

ScreenStyle Preferences::Style() const {
    ScreenStyle style;
    const NamedPalette* named = PaletteNamed(palette.toStdString());
    // A name that no palette has falls back to the default colours instead of failing. The screen
    // face and the font size are not part of the style and have to be taken from the preferences
    // directly.
    style.palette = named ? *named->colours : DefaultPalette;
    style.latinFamily = latinFamily;
    style.lineSpacing = lineSpacing;
    style.minimumContrast = minimumContrast;
    style.cursorShape = cursorShape;
    style.cursorBlinks = cursorBlinks;
    return style;
}

QStringList PendingDefaultKeys() {
    QStringList keys;
    const QStringList known = DefaultableSiteKeys();
    // Names that a site already reads are left out, so a key drops off this list once
    // DefaultableSiteKeys has it.
    for (const char* key : DefaultKeyNames)
        if (!known.contains(QLatin1String(key))) keys << QLatin1String(key);
    return keys;
}

PreferencesFile::PreferencesFile(QString path) : path(std::move(path)) {}

QString PreferencesFile::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/zbbs/zbbs.conf");
}

bool PreferencesFile::Load() {
    // Everything from an earlier read is forgotten first, so a file that has been mended since is
    // no longer held as broken.
    values = Preferences{};
    window.reset();
    error.clear();
    detail.clear();
    broken = false;
    const QFileInfo info(path);
    // A missing file is no error: the defaults hold and, as nothing is marked broken, a later save
    // may create it.
    if (!info.exists()) return true;
    // The reason and the mark are set before Writable is called, because it builds the message
    // from the one and only speaks when it finds the other.
    const auto fail = [this](const QString& why) {
        brokenWhy = why;
        broken = true;
        Writable();  // says so
        values = Preferences{};
        return false;
    };
    if (!info.isFile() || !info.isReadable()) return fail(QString::fromUtf8("無法讀取"));
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() == QSettings::AccessError) return fail(QString::fromUtf8("無法讀取"));
    if (settings.status() == QSettings::FormatError) return fail(QString::fromUtf8("不是 INI 格式"));

    // Filled apart from the values in force, which are replaced only when the whole file has
    // proved good.
    Preferences read;
    Reader reader(settings);
    read.cjkFamily = reader.Text("screen/cjkFamily", read.cjkFamily).trimmed();
    // A blank family in the file means the built-in one, so the screen face is never empty.
    if (read.cjkFamily.isEmpty()) read.cjkFamily = ScreenFontFamily;
    read.latinFamily = reader.Text("screen/latinFamily", {}).trimmed();
    reader.InRange("screen/lineSpacing", read.lineSpacing, 0, MaxLineSpacing);
    reader.InRange("screen/fontSize", read.fontSize, 0, MaxScreenFontSize);
    // InRange has let through 0 to the maximum; this closes the gap between 0, which has a meaning
    // of its own, and the smallest size. After a value InRange refused, the size is still the
    // default 0 and this check stays quiet.
    if (read.fontSize > 0 && read.fontSize < MinScreenFontSize)
        reader.Wrong(QStringLiteral("screen/fontSize"),
                     QString::fromUtf8("「%1」不是 0，也不是 %2 到 %3 的數字")
                         .arg(reader.Text("screen/fontSize", {})).arg(MinScreenFontSize).arg(MaxScreenFontSize));
    if (settings.contains(QStringLiteral("screen/cursorShape"))) {
        const QString shape = reader.Text("screen/cursorShape", {});
        const auto found = std::find_if(std::begin(CursorShapeNames), std::end(CursorShapeNames), [&](const CursorShapeName& e) {
            return shape.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0;
        });
        if (found == std::end(CursorShapeNames))
            reader.Wrong(QStringLiteral("screen/cursorShape"), QString::fromUtf8("「%1」不是 underline、block 或 bar").arg(shape));
        else
            read.cursorShape = found->shape;
    }
    reader.Bool("screen/cursorBlinks", read.cursorBlinks);
    const QString palette = reader.Text("colours/palette", read.palette);
    // Looked up and kept in lower case, while the message below quotes the name as it was typed.
    read.palette = palette.toLower();
    if (!PaletteNamed(read.palette.toStdString())) {
        QStringList names;
        for (const NamedPalette& p : Palettes) names << QString::fromLatin1(p.name.data(), static_cast<qsizetype>(p.name.size()));
        reader.Wrong(QStringLiteral("colours/palette"),
                     QString::fromUtf8("「%1」不是 %2 之一").arg(palette, names.join(QString::fromUtf8("、"))));
    }
    reader.InRange("colours/minimumContrast", read.minimumContrast, 1.0, MaxMinimumContrast);

    // Inside the group the keys come without their "defaults/" prefix, as ReadSiteKey takes them;
    // the messages put it back. The group must be ended before the full key names below are read.
    settings.beginGroup(QStringLiteral("defaults"));
    for (const QString& key : settings.childKeys()) {
        const QString value = settings.value(key).toString();
        // Three outcomes: no answer means that no site reads the key, and it is kept as written;
        // an empty answer means the value was taken; any other text says what is wrong with it.
        if (const std::optional<QString> why = ReadSiteKey(key, value, read.defaults)) {
            if (!why->isEmpty()) reader.Wrong(QStringLiteral("defaults/") + key, *why);
        } else {
            read.otherDefaults.insert(key, value);
        }
    }
    settings.endGroup();

    reader.Bool("behaviour/askBeforeClosing", read.askBeforeClosing);
    reader.InRange("behaviour/pasteQuestionLines", read.pasteQuestionLines, 0, MaxPasteQuestionLines);
    reader.Bool("behaviour/pasteQuestionControls", read.pasteQuestionControls);
    reader.Bool("behaviour/activityUrgency", read.activityUrgency);
    reader.Bool("behaviour/activityNotification", read.activityNotification);
    reader.Bool("behaviour/reopenPages", read.reopenPages);
    reader.Bool("images/preview", read.images.preview);
    if (settings.contains(QStringLiteral("images/trustedHosts"))) {
        // The file's list replaces the built-in hosts and does not add to them, so an empty entry
        // means that no host is trusted.
        read.images.trustedHosts.clear();
        // A list as QSettings writes it, or one typed by hand with commas.
        for (const QString& entry : settings.value(QStringLiteral("images/trustedHosts")).toStringList())
            for (const QString& part : entry.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                if (part.trimmed().isEmpty()) continue;
                const std::optional<QString> host = TrustedHostName(part);
                if (!host)
                    reader.Wrong(QStringLiteral("images/trustedHosts"),
                                 QString::fromUtf8("「%1」不是主機名稱").arg(part.trimmed()));
                else if (!read.images.trustedHosts.contains(*host))
                    read.images.trustedHosts << *host;
            }
    }
    read.lastPages = settings.value(QStringLiteral("session/pages")).toStringList();

    // One wrong value puts all the defaults in force, not just that key's, and the window's place
    // is then not read either.
    if (!reader.error.isEmpty()) return fail(reader.error);
    values = std::move(read);
    window = ReadWindow(settings);
    return true;
}

void PreferencesFile::Fail(const QString& what, const QString& where) {
    // Detail is the second part alone, so a caller can put its own first line above it.
    error = what + u'\n' + where;
    detail = where;
}

bool PreferencesFile::Writable() {
    if (!broken) return true;
    // The second line holds the path, then the key and the complaint that Load found, or just the
    // complaint when the file could not be read at all.
    Fail(QString::fromUtf8("設定檔有誤，修好之前不會寫入："), path + u' ' + brokenWhy);
    return false;
}

// Every save writes the same way: never over a broken file, and a failed
// write is reported with the file's name.
template <typename Body>
bool PreferencesFile::Write(Body&& body) {
    // Asked before anything is touched, so a broken file does not even get its directory made.
    if (!Writable()) return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    body(settings);
    // Writes now instead of when the settings object goes away, so that the status below tells of
    // this write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        Fail(QString::fromUtf8("無法寫入設定檔："), path);
        return false;
    }
    return true;
}

bool PreferencesFile::Save(const Preferences& preferences) {
    // Set before the write, so the new values are in force even when it fails.
    values = preferences;
    if (!Write([&](QSettings& settings) { WriteValues(settings, preferences); })) return false;
    // Only a successful save of the preferences clears an old error; SaveWindow leaves it
    // standing.
    error.clear();
    detail.clear();
    return true;
}

void PreferencesFile::WriteValues(QSettings& settings, const Preferences& preferences) {
    const Preferences defaults;
    // A key at its default is written only when the file had it.
    const auto put = [&](const QString& key, const QVariant& value, const QVariant& fallback) {
        // With a default of 0, a line spacing of 0 is not added to a file without the key. In a
        // file that says 3 it must be written, or the next Load would bring the 3 back.
        if (value != fallback || settings.contains(key))
            settings.setValue(key, value);
    };
    put(QStringLiteral("screen/cjkFamily"), preferences.cjkFamily, defaults.cjkFamily);
    put(QStringLiteral("screen/latinFamily"), preferences.latinFamily, defaults.latinFamily);
    put(QStringLiteral("screen/lineSpacing"), preferences.lineSpacing, defaults.lineSpacing);
    put(QStringLiteral("screen/fontSize"), preferences.fontSize, defaults.fontSize);
    put(QStringLiteral("screen/cursorShape"), CursorShapeText(preferences.cursorShape), CursorShapeText(defaults.cursorShape));
    put(QStringLiteral("screen/cursorBlinks"), preferences.cursorBlinks, defaults.cursorBlinks);
    put(QStringLiteral("colours/palette"), preferences.palette, defaults.palette);
    put(QStringLiteral("colours/minimumContrast"), preferences.minimumContrast, defaults.minimumContrast);
    // Compared as the text the file would hold, so one rule serves site keys of every type.
    for (const QString& key : DefaultableSiteKeys())
        put(QStringLiteral("defaults/") + key, SiteKeyText(key, preferences.defaults), SiteKeyText(key, defaults.defaults));
    for (auto other = preferences.otherDefaults.begin(); other != preferences.otherDefaults.end(); ++other) {
        // An empty value takes the key out of the file. One that is merely absent from the map is
        // not touched and stays as the file has it.
        if (other.value().isEmpty())
            settings.remove(QStringLiteral("defaults/") + other.key());
        else
            settings.setValue(QStringLiteral("defaults/") + other.key(), other.value());
    }
    put(QStringLiteral("behaviour/askBeforeClosing"), preferences.askBeforeClosing, defaults.askBeforeClosing);
    put(QStringLiteral("behaviour/pasteQuestionLines"), preferences.pasteQuestionLines, defaults.pasteQuestionLines);
    put(QStringLiteral("behaviour/pasteQuestionControls"), preferences.pasteQuestionControls, defaults.pasteQuestionControls);
    put(QStringLiteral("behaviour/activityUrgency"), preferences.activityUrgency, defaults.activityUrgency);
    put(QStringLiteral("behaviour/activityNotification"), preferences.activityNotification, defaults.activityNotification);
    put(QStringLiteral("behaviour/reopenPages"), preferences.reopenPages, defaults.reopenPages);
    put(QStringLiteral("images/preview"), preferences.images.preview, defaults.images.preview);
    put(QStringLiteral("images/trustedHosts"), preferences.images.trustedHosts, defaults.images.trustedHosts);
    put(QStringLiteral("session/pages"), preferences.lastPages, defaults.lastPages);
}

bool PreferencesFile::SaveWindow(const WindowGeometry& geometry) {
    // Kept even when the write fails, so Window answers with the latest geometry for the rest of
    // the run.
    window = geometry;
    return Write([&](QSettings& settings) {
        const QRect& normal = geometry.normal;
        const int numbers[] = {normal.x(), normal.y(), normal.width(), normal.height()};
        for (std::size_t i = 0; i < std::size(WindowKeys); ++i) settings.setValue(QLatin1String(WindowKeys[i]), numbers[i]);
        // Written even when false, so that an earlier true does not survive; ReadWindow takes a
        // missing key as false.
        settings.setValue(QStringLiteral("window/maximized"), geometry.maximized);
    });
}
