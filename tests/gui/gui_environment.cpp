// The application object for all window tests, made once before the first
// test (offscreen), with the error box turned into a list the tests read.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/app_error_box.h"
#include "app/app_window_geometry.h"
#include "gui_support.h"

void UseOwnConfigurationFolder() {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", folder.path().toUtf8());
}

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        UseOwnConfigurationFolder();
        application = MakeTestApplication();
        // A desktop as large as a board user's, where the window opens at its
        // own size; the tests of small desktops give theirs.
        DesktopAreas = [] { return QList<QRect>{QRect(0, 0, 1920, 1200)}; };
    }
    void TearDown() override { application.reset(); }

private:
    std::unique_ptr<ZbbsApplication> application;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
