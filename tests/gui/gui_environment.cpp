// The application object for all window tests, made once before the first
// test, with the error box turned into a list the tests read.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/app_error_box.h"
#include "gui_support.h"
#include "render/fonts.h"

QStringList& ShownErrors() {
    static QStringList errors;
    return errors;
}

void UseOwnConfigurationFolder() {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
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

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        UseOwnConfigurationFolder();
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        application = new ZbbsApplication(argc, argv);
        InstallFontSubstitutions();
        SetErrorBoxHook([](const QString& text) { ShownErrors().append(text); });
    }
    void TearDown() override {
        delete application;
        application = nullptr;
    }

private:
    ZbbsApplication* application = nullptr;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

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
