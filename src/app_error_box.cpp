// Error box text, the box itself, and the catching event dispatch.
#include "app_error_box.h"

#include <QMessageBox>

namespace {
ErrorBoxHook errorBoxHook = nullptr;
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
    return message;
}

void SetErrorBoxHook(ErrorBoxHook hook) { errorBoxHook = hook; }

void ShowErrorBox(const QString& message) {
    const QString text = ErrorBoxText(message);
    if (errorBoxHook) {
        errorBoxHook(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(ApplicationTitle), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // a host's or a link's words are shown as they stand
    box.exec();
}

void ShowCurrentError() {
    QString message;
    try {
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
    return false;
}
