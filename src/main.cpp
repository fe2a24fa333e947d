// The entry point: the application object, the command line, the three forms,
// the message loop. An error during start-up goes to the error box like any other.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "app_error_box.h"

#include "connection/address.h"
#include "render/fonts.h"

#include <QLineEdit>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

constexpr const char* Usage =
    "usage: zbbs [ADDRESS]   ADDRESS: host, telnet://host[:port], ws[s]://host[:port][/path] "
    "or ssh://[user@]host[:port]\n";

// The address to connect to at start ("" for none), or nothing when the
// arguments are not one the connect dialog would take; then the reason, if
// there is one beyond the usage, is printed.
std::optional<QString> AddressArgument(const QStringList& arguments) {
    if (arguments.isEmpty()) return QString();
    if (arguments.size() > 1) return std::nullopt;
    const QString address = arguments.front().trimmed();
    if (address.isEmpty() || address.startsWith(u'-')) return std::nullopt;
    const ParsedAddress parsed = ParseAddress(address.toStdString());
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "zbbs: %s\n", parsed.error.c_str());
        return std::nullopt;
    }
    return address;
}

}  // namespace

int main(int argc, char** argv) {
    ZbbsApplication application(argc, argv);  // takes the toolkit's own options
    ZbbsApplication::setDesktopFileName(QStringLiteral("org.zbbs.zbbs"));
    const std::optional<QString> address = AddressArgument(ZbbsApplication::arguments().mid(1));
    if (!address) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        InstallFontSubstitutions();
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form3 = new TForm3(Form1);
        Form1->show();
        if (!address->isEmpty()) {
            // Once the window shows, as if typed into the connect dialog,
            // which offers it again next time.
            Form3->Edit1->setText(*address);
            QTimer::singleShot(0, Form1, [&address] { RunHandler([&] { Form1->ConnectToAddress(*address); }); });
        }
        ZbbsApplication::exec();
    } catch (...) {
        ShowCurrentError();
    }
    delete Form1;  // the dialogs go with it; an open connection closes
    return 0;
}
