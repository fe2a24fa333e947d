// The entry point: the application object, the command line, the three forms,
// the message loop. An error during start-up goes to the error box like any other.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/app_error_box.h"
#include "zbbs_version.h"

#include "render/fonts.h"

#include <QLineEdit>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* Usage =
    "usage: zbbs [ADDRESS | --site NAME]...\n"
    "       zbbs --help | --version\n"
    "Starts the client and connects to each ADDRESS, and opens each saved site NAME, at once, a page for each.\n"
    "ADDRESS: host[:port], telnet://host[:port], ws[s]://host[:port][/path] or ssh://[user@]host[:port]\n";

// One page to open at start: an address, or a saved site by its name.
struct StartPage {
    bool site = false;
    QString text;
};

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse } action = Action::Run;
    QList<StartPage> pages;  // Run: what to open at start, one page each, in order
};

// --help and --version win over everything else, and need no display; so
// does a --site without its name (the toolkit's options take none).
CommandLine::Action AskedToPrint(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return CommandLine::Action::Help;
        if (argument == "--version") return CommandLine::Action::Version;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--site" && i + 1 == argc) return CommandLine::Action::Refuse;
        if (argument.starts_with("--site=") &&
            argument.find_first_not_of(" \t", std::string_view("--site=").size()) == std::string_view::npos)
            return CommandLine::Action::Refuse;
    }
    return CommandLine::Action::Run;
}

// What is left once the toolkit took its own options: --site NAME (or
// --site=NAME) names a saved site, another option is misuse, anything else
// is an address, which the window judges (a bad one shows there, as if
// typed into the connect dialog; so does an unknown site).
CommandLine ReadCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        QString site;
        if (argument == u"--site" && i + 1 < arguments.size())
            site = arguments.at(++i);
        else if (argument.startsWith(u"--site="))
            site = argument.mid(7);
        else if (argument.startsWith(u'-'))
            return {CommandLine::Action::Refuse, {}};
        else {
            line.pages.append({false, argument.trimmed()});
            continue;
        }
        if (site.trimmed().isEmpty()) return {CommandLine::Action::Refuse, {}};
        line.pages.append({true, site});
    }
    return line;
}

// Opens an address or a site given at start in the page; an error is
// printed as well as shown, since whoever started the program may be
// watching the terminal.
void OpenAtStart(SessionPage* page, const StartPage& start) {
    try {
        if (start.site)
            Form1->OpenSiteByName(page, start.text);
        else
            Form1->ConnectPageTo(page, start.text);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zbbs: %s\n", error.what());
        ShowCurrentError();
    }
}

}  // namespace

int main(int argc, char** argv) {
    switch (AskedToPrint(argc, argv)) {
    case CommandLine::Action::Help:
        std::fputs(Usage, stdout);
        return 0;
    case CommandLine::Action::Version:
        std::printf("zbbs %s\n", ZbbsVersion);
        return 0;
    case CommandLine::Action::Refuse:
        std::fputs(Usage, stderr);
        return 2;
    default:
        break;
    }
    ZbbsApplication application(argc, argv);  // takes the toolkit's own options
    ZbbsApplication::setDesktopFileName(QStringLiteral("org.zbbs.zbbs"));
    const CommandLine line = ReadCommandLine(ZbbsApplication::arguments().mid(1));
    if (line.action == CommandLine::Action::Refuse) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        InstallFontSubstitutions();
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form3 = new TForm3(Form1);
        Form1->show();
        if (!line.pages.isEmpty()) {
            // Once the window shows, as if typed into the connect dialog,
            // which offers the first address again next time (to be mended,
            // if it was bad); the first page shows.
            for (const StartPage& start : line.pages) {
                if (start.site) continue;
                Form3->Edit1->setText(start.text);
                break;
            }
            QTimer::singleShot(0, Form1, [&line] {
                for (int i = 0; i < line.pages.size(); ++i)
                    OpenAtStart(i == 0 ? Form1->ts1() : Form1->AddPage(), line.pages.at(i));
            });
        } else {
            // The last run's pages, when the preferences ask for them.
            QTimer::singleShot(0, Form1, [] { Form1->ReopenLastPages(); });
        }
        ZbbsApplication::exec();
    } catch (...) {
        ShowCurrentError();
    }
    delete Form1;  // the dialogs go with it; an open connection closes
    return 0;
}
