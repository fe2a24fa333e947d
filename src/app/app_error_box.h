// The error box and the application object that shows it for every error
// that leaves an event handler; the program goes on afterwards.
// Knows nothing of the windows' contents or of the connection.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <utility>

inline constexpr const char* ApplicationTitle = "Zezudoz's BBS Client";

// The message as the box shows it: "." appended when the last character
// sorts after "." (so "...refused" gains one, "...Gracefully." does not).
QString ErrorBoxText(const QString& message);

// Shows the modal error box (caption ApplicationTitle, stop icon, OK). The
// message may hold what a peer sent: it is shown as peer text.
void ShowErrorBox(const QString& message);

// Gives the box's standard buttons their Chinese captions (是, 否, 確定, 取消).
void NameButtons(QMessageBox& box);

// When set, ShowErrorBox hands the box text here instead of showing a box
// (tests read the messages this way). Returns the hook set before.
using ErrorBoxHook = void (*)(const QString& text);
ErrorBoxHook SetErrorBoxHook(ErrorBoxHook hook);

// Shows the error in flight (inside a catch block) in the error box.
void ShowCurrentError();

// Runs a handler's body; an error it raises goes to the error box, so that
// no error unwinds through the toolkit's own frames.
template <class Body>
void RunHandler(Body&& body) {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        ShowCurrentError();
    }
}

// The application object: the last line of defence at event dispatch.
class ZbbsApplication : public QApplication {
public:
    ZbbsApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
