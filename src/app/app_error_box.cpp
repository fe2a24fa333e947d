// Error box text, the box itself, and the catching event dispatch.
#include "app/app_error_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <utility>

#include "app/app_peer_text.h"

namespace {
// Brings errors to the user through one path: the exception is rethrown to read its text, a
// closing full stop is added where needed, and the result goes as peer text to the hook or to a
// modal box. The hook is a single pointer shared by the whole program, so setting it redirects
// later error boxes too.
ErrorBoxHook errorBoxHook = nullptr;
}

QString ErrorBoxText(const QString& message) {
    // Compares character codes: letters, digits and Chinese text gain the stop, while "!" and ")"
    // sort before "." and stay as they are.
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook) { return std::exchange(errorBoxHook, hook); }

void NameButtons(QMessageBox& box) {
    static constexpr std::pair<QMessageBox::StandardButton, const char*> Captions[] = {
        {QMessageBox::Yes, "是"}, {QMessageBox::No, "否"}, {QMessageBox::Ok, "確定"}, {QMessageBox::Cancel, "取消"}};
    for (const auto& [button, caption] : Captions)
        if (QAbstractButton* shown = box.button(button)) shown->setText(QString::fromUtf8(caption));
}

void ShowErrorBox(const QString& message) {
    const QString text = PeerText(ErrorBoxText(message));
    if (errorBoxHook) {
        errorBoxHook(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), QString(), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(QStringLiteral("errorBox"));
    NameButtons(box);
    SetPeerText(&box, text);
    box.exec();
}

void ShowCurrentError() {
    QString message;
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight this would
        // end the program.
        throw;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        // Not one of ours: shown with an empty message.
    }
    ShowErrorBox(message);
}

ZbbsApplication::ZbbsApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The title of every error box; no display name, so window captions stay as set.
    setApplicationName(QString::fromUtf8(ApplicationTitle));
}

bool ZbbsApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentError();
    }
    // An event whose handler threw is reported as not handled.
    return false;
}
