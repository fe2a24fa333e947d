// The application object for all window tests, made once before the first
// test (offscreen), with the error box turned into a list the tests read.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/app_error_box.h"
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
    }
    void TearDown() override { application.reset(); }

private:
    std::unique_ptr<ZbbsApplication> application;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace
