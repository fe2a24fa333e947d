// The entry point: the application object, the command line, the three forms,
// the message loop. An error during start-up goes to the error box like any other.
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "app/Unit3.h"
#include "app/app_error_box.h"
#include "zbbs_version.h"

#include "render/fonts.h"

#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* Usage =
    "usage: zbbs [ADDRESS]...\n"
    "       zbbs --help | --version\n"
    "Starts the client and connects to each ADDRESS at once, a page for each.\n"
    "ADDRESS: host, telnet://host[:port], ws[s]://host[:port][/path] or ssh://[user@]host[:port]\n";

// What the command line asks for.
struct CommandLine {
    enum class Action { Run, Help, Version, Refuse } action = Action::Run;
    QStringList addresses;  // Run: the addresses to connect to at start, one page each
};

// --help and --version win over everything else, and need no display.
CommandLine::Action AskedToPrint(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") return CommandLine::Action::Help;
        if (argument == "--version") return CommandLine::Action::Version;
    }
    return CommandLine::Action::Run;
}

// What is left once the toolkit took its own options: an option is misuse,
// anything else an address, which the window judges (a bad one shows there,
// as if typed into the connect dialog).
CommandLine ReadCommandLine(const QStringList& arguments) {
    CommandLine line;
    for (const QString& argument : arguments) {
        if (argument.startsWith(u'-')) return {CommandLine::Action::Refuse, {}};
        line.addresses << argument.trimmed();
    }
    return line;
}

// Connects the page to an address given at start; an error is printed as
// well as shown, since whoever started the program may be watching the terminal.
void ConnectAtStart(SessionPage* page, const QString& address) {
    try {
        Form1->ConnectPageTo(page, address);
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
        if (!line.addresses.isEmpty()) {
            // Once the window shows, as if typed into the connect dialog,
            // which offers the first again next time (to be mended, if it
            // was bad); the first page shows.
            Form3->Edit1->setText(line.addresses.front());
            QTimer::singleShot(0, Form1, [&line] {
                for (int i = 0; i < line.addresses.size(); ++i)
                    ConnectAtStart(i == 0 ? Form1->ts1() : Form1->AddPage(), line.addresses.at(i));
            });
        }
        ZbbsApplication::exec();
    } catch (...) {
        ShowCurrentError();
    }
    delete Form1;  // the dialogs go with it; an open connection closes
    return 0;
}
