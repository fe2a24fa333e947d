// Site passwords in a real keyring (gnome-keyring on a private bus), seen
// both through our module and through secret-tool, as another program would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "private_keyring.h"
#include "keyring_wait.h"

namespace {

// QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so these are
// globals made before it in the same file. The name is an array because argv needs a writable
// char*.
int argc = 1;
char name[] = "keyring_tests";
char* argv[] = {name, nullptr};
QCoreApplication application(argc, argv);  // its event loop brings the keyring's answers

// The bus connection is made once per process, so a test program meets one
// kind of desktop; CTest runs each test in a process of its own. The first
// test decides, and a test that needs the other kind says so.
std::unique_ptr<PrivateKeyring>& Desktop() {
    // Made at the first call from a test, after the application above is built, so it is destroyed
    // before it and its child processes are ended while the application still exists.
    static std::unique_ptr<PrivateKeyring> desktop;
    return desktop;
}

PrivateKeyring* DesktopWith(PrivateKeyring::With with) {
    // Keeps the kind of the first call, whatever later calls ask for. If Keyring came first, a
    // call with NoKeyring finds made different and gets null instead of a desktop of the wrong
    // kind.
    static PrivateKeyring::With made = with;
    if (!Desktop()) Desktop() = std::make_unique<PrivateKeyring>(with);
    return made == with ? Desktop().get() : nullptr;
}

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT here keeps the test body from running, so the tests may use desktop
        // unchecked.
        desktop = DesktopWith(PrivateKeyring::With::Keyring);
        ASSERT_NE(desktop, nullptr) << "this process talks to a bus without a keyring: run the test alone";
        ASSERT_TRUE(desktop->Problem().isEmpty()) << desktop->Problem().toStdString();
    }
    // Gives an empty result for a site without a password, which the tests take as gone; the
    // tool's exit code is not asked for.
    QByteArray ToolLookup(const QString& site) const { return desktop->SecretTool({"lookup", "site", site}); }

    PrivateKeyring* desktop = nullptr;
};

const QString Chinese = QString::fromUtf8("批踢踢 實業坊");

TEST_F(KeyringTest, AStoredPasswordIsUnderTheSchemaTheSiteAndTheLabel) {
    ASSERT_EQ(KeyringWait::Store(Chinese, SecretBytes("s3cret-密碼")).status, KeyringStatus::Ok);
    EXPECT_EQ(ToolLookup(Chinese), QByteArray("s3cret-密碼"));
    const QByteArray details = desktop->SecretTool({"search", "--all", "--unlock", "site", Chinese});
    EXPECT_TRUE(details.contains(("label = zbbs " + Chinese).toUtf8())) << details.toStdString();
    EXPECT_TRUE(details.contains("schema = org.zbbs.Site")) << details.toStdString();

    SecretBytes read;
    ASSERT_EQ(KeyringWait::Lookup(Chinese, read).status, KeyringStatus::Ok);
    EXPECT_EQ(read.View(), "s3cret-密碼");
    EXPECT_FALSE(desktop->HomeHolds("s3cret")) << "the password lies in a file in plain text";
}

TEST_F(KeyringTest, APasswordAnotherProgramStoredIsFound) {
    // The label differs from the one our module writes, so this shows that the lookup does not
    // depend on it. The password goes in on standard input, without a line end.
    desktop->SecretTool({"store", "--label", "by hand", "xdg:schema", "org.zbbs.Site", "site", "other"}, "typed");
    SecretBytes read;
    ASSERT_EQ(KeyringWait::Lookup("other", read).status, KeyringStatus::Ok);
    EXPECT_EQ(read.View(), "typed");
}

TEST_F(KeyringTest, StoringAgainReplacesThePassword) {
    ASSERT_EQ(KeyringWait::Store("again", SecretBytes("first")).status, KeyringStatus::Ok);
    ASSERT_EQ(KeyringWait::Store("again", SecretBytes("second")).status, KeyringStatus::Ok);
    EXPECT_EQ(ToolLookup("again"), "second");
}

TEST_F(KeyringTest, RenamingMovesThePasswordAndDeletingForgetsIt) {
    ASSERT_EQ(KeyringWait::Store("old", SecretBytes("pw")).status, KeyringStatus::Ok);
    // A third site that is neither renamed nor deleted, to show that both calls touch just the
    // site they are given.
    ASSERT_EQ(KeyringWait::Store("bystander", SecretBytes("theirs")).status, KeyringStatus::Ok);
    ASSERT_EQ(KeyringWait::Move("old", "new").status, KeyringStatus::Ok);
    EXPECT_EQ(ToolLookup("old"), "");
    EXPECT_EQ(ToolLookup("new"), "pw");
    ASSERT_EQ(KeyringWait::Remove("new").status, KeyringStatus::Ok);
    SecretBytes read;
    EXPECT_EQ(KeyringWait::Lookup("new", read).status, KeyringStatus::NotFound);
    EXPECT_TRUE(read.Empty());
    EXPECT_EQ(ToolLookup("bystander"), "theirs");
}

TEST_F(KeyringTest, ASiteWithoutPasswordIsNotFoundAndMovesNothing) {
    // Starts out filled, to show that a lookup without a result leaves nothing of an earlier
    // password in the caller's variable.
    SecretBytes read("left over");
    const KeyringResult result = KeyringWait::Lookup("nobody", read);
    EXPECT_EQ(result.status, KeyringStatus::NotFound);
    EXPECT_NE(result.message.indexOf("nobody"), -1);
    EXPECT_TRUE(read.Empty());
    // Moving or removing what is not there counts as Ok, and the move must not create an entry
    // under the new name.
    EXPECT_EQ(KeyringWait::Move("nobody", "somebody").status, KeyringStatus::Ok);
    EXPECT_EQ(KeyringWait::Lookup("somebody", read).status, KeyringStatus::NotFound);
    EXPECT_EQ(KeyringWait::Remove("nobody").status, KeyringStatus::Ok);
}

TEST(NoKeyringTest, EveryCallSaysThatNoKeyringIsReachable) {
    // Not a KeyringTest, whose SetUp asks for a desktop with a keyring and would fix that kind for
    // the process.
    PrivateKeyring* desktop = DesktopWith(PrivateKeyring::With::NoKeyring);
    ASSERT_NE(desktop, nullptr) << "this process talks to a bus with a keyring: run the test alone";
    ASSERT_TRUE(desktop->Problem().isEmpty()) << desktop->Problem().toStdString();
    SecretBytes read;
    const KeyringResult lookup = KeyringWait::Lookup("site", read);
    EXPECT_EQ(lookup.status, KeyringStatus::Unreachable) << lookup.message.toStdString();
    EXPECT_NE(lookup.message.indexOf(QString::fromUtf8("連不上鑰匙圈")), -1) << lookup.message.toStdString();
    EXPECT_EQ(KeyringWait::Store("site", SecretBytes("pw")).status, KeyringStatus::Unreachable);
    EXPECT_EQ(KeyringWait::Remove("site").status, KeyringStatus::Unreachable);
    EXPECT_EQ(KeyringWait::Move("site", "other").status, KeyringStatus::Unreachable);
}

}  // namespace
