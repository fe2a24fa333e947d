// What every window test program shares, whatever desktop it runs on: the
// error box's list, each test's own time for waits, and the screen dump.
#include "gui_support.h"

#include "app/app_error_box.h"
#include "render/fonts.h"

QStringList& ShownErrors() {
    static QStringList errors;
    return errors;
}

QDeadlineTimer& TestWaitDeadline() {
    static QDeadlineTimer deadline(TestWaitBudgetMs);
    return deadline;
}

QByteArray GuiTest::ScreenDump() const {
    QByteArray dump;
    for (int row = 0; row < ScreenRows; ++row) {
        int length = ScreenCols;
        while (length > 0 && form->screen().text[row][length - 1] == ' ') --length;
        dump.append(reinterpret_cast<const char*>(form->screen().text[row]), length);
        dump.append('\n');
    }
    dump.append("cursor " + QByteArray::number(form->screen().cursorRow) + ' ' +
                QByteArray::number(form->screen().cursorCol) + '\n');
    return dump;
}

std::unique_ptr<ZbbsApplication> MakeTestApplication() {
    static int argc = 1;
    static char name[] = "zbbs_tests";
    static char* argv[] = {name, nullptr};
    auto application = std::make_unique<ZbbsApplication>(argc, argv);
    InstallFontSubstitutions();
    SetErrorBoxHook([](const QString& text) { ShownErrors().append(text); });
    return application;
}

namespace {

// Gives each test its own time for waits.
class WaitBudgetListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { TestWaitDeadline().setRemainingTime(TestWaitBudgetMs); }
};

[[maybe_unused]] const bool waitBudgetListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new WaitBudgetListener);
    return true;
}();

}  // namespace
