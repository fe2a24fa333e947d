// SshTransport against real servers started here: sshd in front of the demo
// board (key login, pty, bytes both ways, host keys) and a libssh login
// server (keyboard-interactive and password prompts, rejection, cancel).
#include "connection/ssh_transport.h"

#include "ssh_servers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using HostKeyAnswer = ConnectPrompts::HostKeyAnswer;

// Owns the application object that the event loop and posted calls need. It is built once before
// the first test and destroyed after the last, so the tests share one loop and process events
// themselves through WaitFor().
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // QCoreApplication keeps references to argc and argv for its whole life, so they are
        // static rather than locals of SetUp().
        static int argc = 1;
        static char name[] = "ssh_tests";
        static char* argv[] = {name, nullptr};
        ::unsetenv("SSH_AUTH_SOCK");  // the machine's agent has no say in these tests
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    std::unique_ptr<QCoreApplication> app;
};
// Registered while statics are initialised, before main() runs the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until `done` holds; fails naming the wait after ten seconds.
::testing::AssertionResult WaitFor(const char* what, const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    // The condition is checked before the deadline and before any event is processed, so a state
    // that already holds succeeds at once, and one reached by the last round of events still
    // counts.
    while (!done()) {
        if (deadline.hasExpired()) {
            return ::testing::AssertionFailure() << "timed out waiting for " << what;
        }
        // Returns early when no event is pending, so the loop keeps polling `done`. Signals and
        // questions that arrive as posted events are delivered in here, on the test's own thread.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return ::testing::AssertionSuccess();
}

// Runs the event loop until a marker posted now has come through: whatever
// the worker posted before (it posts nothing once the transport is closed)
// has then been delivered too.
::testing::AssertionResult DeliverWhatWasPosted() {
    bool marker = false;
    // The connection type is given explicitly: by default a call from the application's own thread
    // would run at once, and the marker would overtake what is already in the queue.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&marker] { marker = true; }, Qt::QueuedConnection);
    return WaitFor("the marker posted after Close()", [&] { return marker; });
}

// Answers the transport's questions from a script and remembers them.
struct ScriptedQuestions : ConnectPrompts {
    // Cancel is the default so that a test expecting no question notices one: the attempt then
    // ends as "cancelled;" and not "opened;".
    HostKeyAnswer hostKeyAnswer = HostKeyAnswer::Cancel;
    std::vector<std::string> loginAnswers;  // given in order; when they run out, the user cancels
    std::function<void()> whileAsked;       // runs inside the host-key question
    bool holdHostKeyQuestion = false;       // leave it open, as a user who has not answered yet
    // Keeps the reply object alive and unanswered. The quit test later asks it through waiting()
    // whether the worker is still blocked on the answer.
    std::optional<Reply<HostKeyAnswer>> heldHostKeyReply;

    int hostKeyQuestions = 0;
    QString askedHost, askedKeyType, askedFingerprint;
    std::vector<std::string> prompts;  // what the user was shown, in order
    std::vector<bool> echoes;
    // Index of the next entry of loginAnswers. It runs on across rounds and across login methods,
    // so one list scripts a whole attempt.
    std::size_t answered = 0;

    void AskUnknownHostKey(const QString& host, const QString& keyType, const QString& fingerprint,
                           Reply<HostKeyAnswer> reply) override {
        // Counted and recorded before the hook and the reply, so a test that waits for
        // hostKeyQuestions sees the question even when the hook closes the transport.
        ++hostKeyQuestions;
        askedHost = host;
        askedKeyType = keyType;
        askedFingerprint = fingerprint;
        // The hook runs while the question is still unanswered. With Close() as the hook, the
        // answer below is given to a transport that has already been closed.
        if (whileAsked) {
            whileAsked();
        }
        if (holdHostKeyQuestion) {
            // Moving the reply out and returning without give() leaves the question pending for as
            // long as this object holds the reply.
            heldHostKeyReply = std::move(reply);
            return;
        }
        reply.give(hostKeyAnswer);
    }

    void AskPassword(const QString& user, const QString& host, bool again,
                     Reply<std::optional<QString>> reply) override {
        prompts.push_back((again ? "again: password of " : "password of ") + (user + "@" + host).toStdString());
        // A password question carries no echo flag, so false is recorded to keep `echoes` in step
        // with `prompts`.
        echoes.push_back(false);
        reply.give(NextAnswer());
    }

    void AskQuestions(const QString&, const QString&, const std::vector<Question>& questions,
                      Reply<std::optional<QStringList>> reply) override {
        QStringList answers;
        for (const Question& question : questions) {
            // The prompt is recorded before its answer is looked up, so the question at which the
            // script runs out is still listed. With no answers at all, a round asking "Board pass:
            // " leaves that one prompt in the list.
            prompts.push_back(question.text.toStdString());
            echoes.push_back(question.echo);
            const auto answer = NextAnswer();
            if (!answer) {
                // Running out in the middle of a round cancels the whole round: the answers
                // collected so far are dropped and no partial list is given.
                return reply.give(std::nullopt);
            }
            answers.push_back(*answer);
        }
        reply.give(answers);
    }

    std::optional<QString> NextAnswer() {
        // The index stops at the size of the list, so once the script has run out, every later
        // call cancels too.
        if (answered == loginAnswers.size()) {
            return std::nullopt;
        }
        return QString::fromStdString(loginAnswers[answered++]);
    }
};

// One transport with everything it emitted.
struct Client {
    Client(int port, const QString& user, const QString& sshDir, int cols = 80, int rows = 24)
        : transport(SshTarget{QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(port), user, sshDir, cols, rows},
                    &questions) {
        // The signals are logged into one string so that a test can compare their order as well as
        // their presence. These lambdas have no context object, so each runs directly where its
        // signal is emitted.
        QObject::connect(&transport, &Transport::Opened, [this] { events += "opened;"; });
        QObject::connect(&transport, &Transport::Failed, [this](const QString& message) {
            events += "failed;";
            failure = message;
        });
        QObject::connect(&transport, &Transport::Closed, [this] { events += "closed;"; });
        QObject::connect(&transport, &Transport::Cancelled, [this] { events += "cancelled;"; });
        QObject::connect(&transport, &Transport::Received, [this](const QByteArray& bytes) {
            received += bytes.toStdString();
            // How many pieces the bytes arrive in depends on the network, so neighbouring pieces
            // share one entry. An open, three pieces and a close give "opened;data>closed;", the
            // same as with a single piece.
            if (events.empty() || events.back() != '>') {
                events += "data>";
            }
        });
    }

    // True once the attempt has an outcome. The log is searched rather than compared because more
    // may have followed by then, as in "opened;data>". A close alone is not an outcome.
    bool Finished() const {
        return events.find("opened;") != std::string::npos || events.find("failed;") != std::string::npos ||
               events.find("cancelled;") != std::string::npos;
    }
    // Searches all the bytes received so far, so a text split over two pieces is still found.
    bool Got(std::string_view bytes) const { return received.find(bytes) != std::string::npos; }

    // Declared before `transport`, which is given its address: members are built in this order and
    // destroyed in reverse, so the questions outlive the transport that asks them.
    ScriptedQuestions questions;
    SshTransport transport;
    std::string events;
    std::string received;
    // Stays empty unless Failed was emitted, which keeps "no failure" apart from a failure with an
    // empty message.
    std::optional<QString> failure;
};

// Whether a hashed known_hosts line ("|1|salt|hash type key") names `host`.
bool HashedLineNames(const QString& line, const QString& host) {
    // The first field "|1|salt|hash" starts with a bar, so splitting it gives four parts: an empty
    // one, "1", the salt and the hash. A plain host name has no bars, gives one part and is
    // refused by the next check.
    const QStringList parts = line.section(' ', 0, 0).split(u'|');
    if (parts.size() != 4 || parts[1] != u"1") return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray hash = QMessageAuthenticationCode::hash(host.toUtf8(), salt, QCryptographicHash::Sha1);
    // The salt is as long as a SHA-1 digest, 20 bytes. A salt of another length is refused even if
    // the hash would match.
    return salt.size() == 20 && hash.toBase64() == parts[3].toLatin1();
}

// A file that cannot be opened reads as empty, so comparisons of before and after also work when
// there is no file. Latin-1 maps every byte to one character, so no difference is lost in
// decoding.
QString ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

// The ASSERT leaves this function only. A caller that must stop as well wraps the call in
// ASSERT_NO_FATAL_FAILURE. The text is flushed and the file closed when `file` goes out of scope.
void WriteFile(const QString& path, const QString& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toLatin1());
}

// The internet sockets this process has open, connected or not (a name
// lookup may keep a local socket of its own open meanwhile).
int OpenInternetSockets() {
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // The entries are links, and those for sockets point at names such as "socket:[4242]" that
    // exist nowhere in the file system. QDir::System is what makes the listing include such
    // dangling links.
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    return static_cast<int>(std::count_if(entries.begin(), entries.end(), [](const QString& fd) {
        int domain = 0;
        socklen_t size = sizeof domain;
        // Fails for descriptors that are not sockets, and for the one that listed the folder,
        // which is closed again by now. Those are simply not counted.
        return ::getsockopt(fd.toInt(), SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 &&
               (domain == AF_INET || domain == AF_INET6);
    }));
}

// --- sshd in front of the demo board -----------------------------------------

// The board's Big5 title "歡迎光臨" and the line where it reports its terminal.
constexpr std::string_view BoardTitle = "\xC5\x77\xAA\xEF\xA5\xFA\xC1\x7B";
// Matches the default 80 columns by 24 rows of Client. The report names the rows first, while
// Client and SetWindowSize() take the columns first.
constexpr std::string_view TerminalReport = "TERM=vt100 rows=24 cols=80";

// One sshd and two key pairs serve a whole suite, while each test gets a home folder of its own,
// so no known_hosts or key file carries over. The suites derived from this one run the same suite
// setup again and replace the shared objects.
class SshdTest : public ::testing::Test {
protected:
    // Records a failure in startError instead of asserting. SetUp() then fails every test of the
    // suite with that message.
    static void SetUpTestSuite() {
        keys = std::make_unique<QTemporaryDir>();
        QString error;
        clientKey = MakeKey(keys->filePath(QStringLiteral("id_ed25519")), error);
        otherKey = MakeKey(keys->filePath(QStringLiteral("other_ed25519")), error);
        sshd = std::make_unique<Sshd>();
        // sshd is started only when both key pairs exist, since it needs the client's public line
        // and the changed-key cases need the other one.
        if (!clientKey.publicLine.isEmpty() && !otherKey.publicLine.isEmpty()) {
            error = sshd->Start(clientKey.publicLine);
        }
        startError = error.toStdString();
    }
    static void TearDownTestSuite() {
        sshd.reset();
        keys.reset();
    }

    void SetUp() override {
        ASSERT_EQ(startError, "") << "starting the test's sshd";
        sshDir = home.filePath(QStringLiteral(".ssh"));
        ASSERT_TRUE(QDir().mkpath(sshDir));
        // The user's key among the default key files.
        ASSERT_TRUE(QFile::copy(clientKey.path, sshDir + QStringLiteral("/id_ed25519")));
        ASSERT_TRUE(QFile::copy(clientKey.path + QStringLiteral(".pub"), sshDir + QStringLiteral("/id_ed25519.pub")));
    }

    QString KnownHostsPath() const { return sshDir + QStringLiteral("/known_hosts"); }
    QString HostName() const { return QStringLiteral("[127.0.0.1]:%1").arg(sshd->Port()); }
    // A known_hosts line naming this sshd with `key`'s public half.
    QString KnownHostsLine(const KeyPair& key) const {
        // Fields 0 and 1 of the public line are the key type and the key itself. The trailing
        // comment is left out, so lines can be compared by their key alone.
        return HostName() + " " + key.publicLine.section(' ', 0, 1) + "\n";
    }
    // Logs in as the user running the tests: an sshd started without root rights can open sessions
    // for its own user only.
    std::unique_ptr<Client> NewClient() { return std::make_unique<Client>(sshd->Port(), CurrentUserName(), sshDir); }

    // USER may be unset, for example in a container, and then the name comes from `id -un`.
    static QString CurrentUserName() { return QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? UserFromSystem() : qgetenv("USER")); }
    static QByteArray UserFromSystem() {
        QProcess id;
        id.start(QStringLiteral("id"), {QStringLiteral("-un")});
        id.waitForFinished(10000);
        return id.readAllStandardOutput().trimmed();
    }

    // Static, because the suite setup runs before any fixture object exists. Derived suites share
    // these same variables, which works because suites run one after the other.
    static inline std::unique_ptr<QTemporaryDir> keys;
    static inline KeyPair clientKey;
    static inline KeyPair otherKey;
    static inline std::unique_ptr<Sshd> sshd;
    static inline std::string startError;

    QTemporaryDir home;
    QString sshDir;
};

TEST_F(SshdTest, ShowsTheBoardAndCarriesTypedBytesUnchanged) {
    // With the right key already listed, no question is due. That is why zero questions are
    // expected below.
    WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()));
    auto client = NewClient();
    client->transport.Open();
    ASSERT_TRUE(WaitFor("the login to finish", [&] { return client->Finished(); })) << sshd->Log().toStdString();
    // "opened;" is seven characters long. Only this prefix is compared because the board may
    // already have sent bytes, making the log "opened;data>".
    ASSERT_EQ(client->events.substr(0, 7), "opened;") << client->failure.value_or(QString()).toStdString();
    EXPECT_EQ(client->questions.hostKeyQuestions, 0);
    EXPECT_FALSE(client->transport.CarriesTelnet());

    ASSERT_TRUE(WaitFor("the board's welcome and terminal report",
                        [&] { return client->Got(BoardTitle) && client->Got(TerminalReport); }))
        << "received: " << client->received;

    // Big5, a 0xFF (no telnet doubling over SSH), control and high bytes:
    // the board echoes exactly what it got.
    const std::string typed = "zbbs \xA4\xA4\xA4\xE5 \xFF\xFF \x80\x01 ~";
    client->transport.Send(typed);
    EXPECT_TRUE(WaitFor("the board's echo", [&] { return client->Got(typed); })) << "received: " << client->received;

    client->transport.Close();
    // The log is copied right after Close() and compared once the queue has drained, so a signal
    // the worker had posted before the close would show up as a difference.
    const std::string before = client->events;
    ASSERT_TRUE(DeliverWhatWasPosted());
    EXPECT_EQ(client->events, before) << "nothing is emitted after Close()";
}

// The pty the host's program sees (as stty size reads it): the size the
// transport was made with, and a window change when the screen resizes.
TEST_F(SshdTest, ThePtyHasTheScreensSizeAndFollowsItsChanges) {
    WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()));
    // 100 by 40 differs from the default size, and no two of the numbers used here are equal, so
    // swapped columns and rows or a size that was never passed on would show.
    auto client = std::make_unique<Client>(sshd->Port(), CurrentUserName(), sshDir, 100, 40);
    client->transport.Open();
    ASSERT_TRUE(WaitFor("the login to finish", [&] { return client->Finished(); })) << sshd->Log().toStdString();
    ASSERT_TRUE(WaitFor("the terminal report", [&] { return client->Got("TERM=vt100 rows=40 cols=100"); }))
        << "received: " << client->received;
    client->transport.SetWindowSize(132, 50);
    client->transport.Send("x");  // the host looks at its terminal again when a byte comes
    EXPECT_TRUE(WaitFor("the new size", [&] { return client->Got("rows=50 cols=132"); }))
        << "received: " << client->received;
    client->transport.Close();
}

// One row: what known_hosts holds beforehand, what the user would answer, and what must come of
// it. The answer also matters where no question is due, because it decides what a wrongly asked
// question would lead to.
struct HostKeyCase {
    const char* name;
    enum class KnownHosts { Missing, Matching, MatchingHashed, Changed } knownHosts;
    HostKeyAnswer answer;  // to the unknown-key question, if asked
    bool asked;
    bool opens;
    bool remembered;  // known_hosts names the key afterwards
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const HostKeyCase& c, std::ostream* os) { *os << c.name; }

using Known = HostKeyCase::KnownHosts;
// The scripted answer works against the expected outcome where no question is due. The matching
// rows would end cancelled if they asked, and the changed row would open, so a wrong question
// changes the outcome as well as the count.
const HostKeyCase HostKeyCases[] = {
    {"UnknownCancelled", Known::Missing, HostKeyAnswer::Cancel, true, false, false},
    {"UnknownConnectOnce", Known::Missing, HostKeyAnswer::ConnectOnce, true, true, false},
    {"UnknownRemembered", Known::Missing, HostKeyAnswer::ConnectAndRemember, true, true, true},
    {"MatchingIsSilent", Known::Matching, HostKeyAnswer::Cancel, false, true, true},
    {"MatchingHashedIsSilent", Known::MatchingHashed, HostKeyAnswer::Cancel, false, true, true},
    {"ChangedIsRefused", Known::Changed, HostKeyAnswer::ConnectOnce, false, false, false},
};

class SshdHostKeyTest : public SshdTest, public ::testing::WithParamInterface<HostKeyCase> {};

TEST_P(SshdHostKeyTest, AsksRemembersOrRefuses) {
    const HostKeyCase& c = GetParam();
    switch (c.knownHosts) {
    case Known::Missing:
        break;
    case Known::Matching:
        WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()));
        break;
    case Known::MatchingHashed: {  // as OpenSSH writes it with HashKnownHosts
        WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()));
        QProcess hash;
        // Rewrites the file in place with hashed host names. The wait only shows that the program
        // ended, so the check after it makes sure the line really is hashed.
        hash.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), KnownHostsPath()});
        ASSERT_TRUE(hash.waitForFinished(10000)) << "waiting for ssh-keygen -H";
        ASSERT_TRUE(ReadFile(KnownHostsPath()).startsWith(QStringLiteral("|1|")));
        break;
    }
    case Known::Changed:
        WriteFile(KnownHostsPath(), KnownHostsLine(otherKey));
        break;
    }
    const QString before = ReadFile(KnownHostsPath());
    // A baseline is taken because the process may hold other sockets. Only what this attempt adds
    // is of interest later.
    const int socketsBefore = OpenInternetSockets();

    auto client = NewClient();
    client->questions.hostKeyAnswer = c.answer;
    client->transport.Open();
    ASSERT_TRUE(WaitFor("the attempt to finish", [&] { return client->Finished(); })) << sshd->Log().toStdString();

    EXPECT_EQ(client->questions.hostKeyQuestions, c.asked ? 1 : 0);
    if (c.asked) {
        EXPECT_EQ(client->questions.askedHost, HostName());
        EXPECT_EQ(client->questions.askedKeyType, QStringLiteral("ssh-ed25519"));
        EXPECT_TRUE(client->questions.askedFingerprint.startsWith(QStringLiteral("SHA256:")))
            << client->questions.askedFingerprint.toStdString();
    }
    // Empty unless the attempt failed. It is printed with the other outcomes too, so that an
    // unexpected failure explains itself.
    const QString message = client->failure.value_or(QString());
    if (c.opens) {
        EXPECT_EQ(client->events.substr(0, 7), "opened;") << message.toStdString();
        EXPECT_TRUE(WaitFor("the board's welcome", [&] { return client->Got(BoardTitle); }));
    } else if (c.knownHosts == Known::Changed) {
        // The whole log is compared here, so a refused attempt must emit neither data nor a close
        // around its one failure.
        EXPECT_EQ(client->events, "failed;");
        EXPECT_TRUE(message.contains(QString::fromUtf8("攔截")) && message.contains(QStringLiteral("host key")) &&
                    message.contains(QStringLiteral("changed")))
            << message.toStdString();
    } else {
        EXPECT_EQ(client->events, "cancelled;") << "a cancel shows nothing: " << message.toStdString();
    }
    client->transport.Close();
    // However the attempt ended, its socket is closed once the worker is done.
    EXPECT_TRUE(WaitFor("the attempt's socket to close", [&] { return OpenInternetSockets() <= socketsBefore; }));

    const QString after = ReadFile(KnownHostsPath());
    // Drops the host name and keeps "ssh-ed25519 AAAA...", so the search below finds the key
    // whether its line names the host in the clear or hashed. In the changed case the file holds
    // the other key, and the search finds nothing.
    const QString entry = KnownHostsLine(sshd->HostKey()).section(' ', 1, 2).trimmed();
    EXPECT_EQ(after.contains(entry), c.remembered) << after.toStdString();
    // Unless the user has just chosen to remember the key, the file must be the same as before,
    // including the cases where it already listed the key.
    if (!c.remembered || c.knownHosts != Known::Missing) {
        EXPECT_EQ(after, before) << "known_hosts is written only on the user's word";
    }
    if (c.remembered && c.knownHosts == Known::Missing) {
        // Written as OpenSSH's HashKnownHosts does: the host name not in the clear.
        EXPECT_TRUE(after.startsWith(QStringLiteral("|1|"))) << after.toStdString();
        EXPECT_FALSE(after.contains(QStringLiteral("127.0.0.1"))) << after.toStdString();
        EXPECT_TRUE(HashedLineNames(after.trimmed(), HostName())) << after.toStdString();
        // This client keeps the default answer Cancel, so it can only open if the line just
        // written is read back and matches.
        auto again = NewClient();  // remembered: the next connect is silent
        again->transport.Open();
        ASSERT_TRUE(WaitFor("the second attempt to finish", [&] { return again->Finished(); }));
        EXPECT_EQ(again->events.substr(0, 7), "opened;");
        EXPECT_EQ(again->questions.hostKeyQuestions, 0);
    }
}

// The case's name becomes the end of the test's name, as in
// "AsksRemembersOrRefuses/UnknownCancelled". It must therefore be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Table, SshdHostKeyTest, ::testing::ValuesIn(HostKeyCases),
                         [](const ::testing::TestParamInfo<HostKeyCase>& info) { return std::string(info.param.name); });

// known_hosts beyond a plain match: a file that is there and cannot be read
// or opened,
// revoked keys, and the form a remembered key is written in.
struct KnownHostsCase {
    const char* name;
    enum class File { Directory, LinkToItself, RevokedHostKey, RevokedBesideMatching, RevokedOtherKey, PlainOther, HashedOther } file;
    bool asked;                // the unknown-key question comes (and is answered "remember")
    // Null means that the attempt must open. The test picks its branch by this pointer, and
    // `written` is looked at only in that case.
    const char* failure;       // in the error, when the attempt fails
    const char* written = "";  // "plain" or "hashed": how the added line names the host
};
void PrintTo(const KnownHostsCase& c, std::ostream* os) { *os << c.name; }

using KnownFile = KnownHostsCase::File;
// The rows that end in a written line also fix its form: it is plain beside a plain entry for
// another host, and hashed beside a hashed entry or when the file holds nothing but a revoked
// line.
const KnownHostsCase KnownHostsCases[] = {
    {"UnreadableIsAnErrorNamingTheFile", KnownFile::Directory, false, "known_hosts: Is a directory"},
    {"UnopenableIsAnErrorNamingTheFile", KnownFile::LinkToItself, false, "known_hosts: Too many levels of symbolic links"},
    {"RevokedKeyIsRefused", KnownFile::RevokedHostKey, false, "revoked"},
    {"RevokedKeyIsRefusedThoughAlsoListed", KnownFile::RevokedBesideMatching, false, "revoked"},
    {"RevokedOtherKeyStillAsks", KnownFile::RevokedOtherKey, true, nullptr, "hashed"},
    {"WrittenPlainBesidePlainEntries", KnownFile::PlainOther, true, nullptr, "plain"},
    {"WrittenHashedBesideHashedEntries", KnownFile::HashedOther, true, nullptr, "hashed"},
};

class SshdKnownHostsTest : public SshdTest, public ::testing::WithParamInterface<KnownHostsCase> {};

TEST_P(SshdKnownHostsTest, ChecksAndWritesKnownHosts) {
    const KnownHostsCase& c = GetParam();
    const QString hostKey = sshd->HostKey().publicLine.section(' ', 0, 1);
    const QString otherKeyLine = otherKey.publicLine.section(' ', 0, 1);
    // A hashed name for another host, as ssh-keygen -H writes it.
    QByteArray salt;
    // A fixed salt of the bytes 0 to 19 gives the 20 bytes a hashed name needs and keeps the line
    // the same on every run.
    for (char b = 0; b < 20; ++b) salt.append(b);
    const QString hashedOther = "|1|" + QString::fromLatin1(salt.toBase64()) + "|" +
                                QString::fromLatin1(QMessageAuthenticationCode::hash("board.example", salt,
                                                                                     QCryptographicHash::Sha1)
                                                        .toBase64());
    switch (c.file) {
    case KnownFile::Directory:
        // Not readable for a real reason, also for root, who reads past permissions.
        ASSERT_TRUE(QDir().mkpath(KnownHostsPath()));
        break;
    case KnownFile::LinkToItself:
        // Opening it fails for root as well.
        ASSERT_TRUE(QDir().mkpath(sshDir));
        // A symbolic link that points to itself: following it never ends, so the system gives up
        // with the "Too many levels" error the table expects.
        ASSERT_TRUE(QFile::link(KnownHostsPath(), KnownHostsPath()));
        break;
    case KnownFile::RevokedHostKey:
        // The @revoked marker applies to the hosts matched by the pattern, here all of them, so
        // the server's key is refused whatever name it is looked up under.
        WriteFile(KnownHostsPath(), "@revoked * " + hostKey + "\n");
        break;
    case KnownFile::RevokedBesideMatching:
        // The valid line comes first, so a check that stopped at the first match would accept the
        // key. The revoked line must win regardless of order.
        WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()) + "@revoked * " + hostKey + "\n");
        break;
    case KnownFile::RevokedOtherKey:
        // The marker concerns a key the server does not present, so the server's own key is merely
        // unknown and the question is asked.
        WriteFile(KnownHostsPath(), "@revoked * " + otherKeyLine + "\n");
        break;
    case KnownFile::PlainOther:
        WriteFile(KnownHostsPath(), "board.example " + otherKeyLine);  // no line end: one is added first
        break;
    case KnownFile::HashedOther:
        WriteFile(KnownHostsPath(), hashedOther + " " + otherKeyLine + "\n");
        break;
    }
    const QString before = ReadFile(KnownHostsPath());

    auto client = NewClient();
    // Remembering is the answer in every row, so the rows that must fail would leave a line in the
    // file if the question were asked after all.
    client->questions.hostKeyAnswer = HostKeyAnswer::ConnectAndRemember;
    client->transport.Open();
    ASSERT_TRUE(WaitFor("the attempt to finish", [&] { return client->Finished(); })) << sshd->Log().toStdString();
    EXPECT_EQ(client->questions.hostKeyQuestions, c.asked ? 1 : 0);
    const QString message = client->failure.value_or(QString());
    if (c.failure != nullptr) {
        EXPECT_EQ(client->events, "failed;");
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.failure))) << message.toStdString();
        EXPECT_TRUE(message.contains(KnownHostsPath())) << "names the file: " << message.toStdString();
        // For the folder and the looping link both reads give an empty text. For the revoked rows
        // this shows that the file was left alone.
        EXPECT_EQ(ReadFile(KnownHostsPath()), before);
        return;
    }
    EXPECT_EQ(client->events.substr(0, 7), "opened;") << message.toStdString();
    client->transport.Close();
    // Read without waiting: the line is expected to be in the file by the time the transport
    // reports that it has opened.
    const QString after = ReadFile(KnownHostsPath());
    ASSERT_TRUE(after.startsWith(before)) << "the file is added to, never rewritten: " << after.toStdString();
    // Takes what was added after the old content. When the old content had no line end, the added
    // part begins with one, and skipping empty parts drops it, so a single line is left in either
    // case.
    QStringList lines = after.mid(before.size()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << after.toStdString();
    const QString added = lines.front();
    EXPECT_TRUE(added.endsWith(" " + hostKey)) << added.toStdString();
    // Compared as string_view so that the text counts and not the address of the two literals.
    if (std::string_view(c.written) == "plain") {
        EXPECT_EQ(added, HostName() + " " + hostKey);
    } else {
        EXPECT_TRUE(HashedLineNames(added, HostName())) << added.toStdString();
    }
    auto again = NewClient();  // both forms are read back: the next connect is silent
    again->transport.Open();
    ASSERT_TRUE(WaitFor("the second attempt to finish", [&] { return again->Finished(); }));
    EXPECT_EQ(again->events.substr(0, 7), "opened;") << again->failure.value_or(QString()).toStdString();
    EXPECT_EQ(again->questions.hostKeyQuestions, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SshdKnownHostsTest, ::testing::ValuesIn(KnownHostsCases),
                         [](const ::testing::TestParamInfo<KnownHostsCase>& info) { return std::string(info.param.name); });

// Public-key login offers the agent's keys and the default key files
// (id_ed25519, id_ecdsa, id_rsa) in ~/.ssh, and no other file there.
struct KeyFileCase {
    const char* name;
    const char* file;  // where the key sshd accepts lies in ~/.ssh
    bool opens;
};
void PrintTo(const KeyFileCase& c, std::ostream* os) { *os << c.name; }

// The same ed25519 key is copied in every row, also under the names id_ecdsa and id_rsa. Just the
// file name varies, so the outcome shows which names are tried.
const KeyFileCase KeyFileCases[] = {
    {"Ed25519", "id_ed25519", true},
    {"Ecdsa", "id_ecdsa", true},
    {"Rsa", "id_rsa", true},
    {"OldDefaultName", "identity", false},
    {"DsaName", "id_dsa", false},
    {"OtherName", "board_key", false},
};

class SshdKeyFileTest : public SshdTest, public ::testing::WithParamInterface<KeyFileCase> {};

TEST_P(SshdKeyFileTest, OffersOnlyTheDefaultKeyFiles) {
    const KeyFileCase& c = GetParam();
    for (const QString& suffix : {QString(), QStringLiteral(".pub")}) {
        // SetUp() has already put the key under its default name. It is removed so that it cannot
        // log in by itself in the other rows, and because QFile::copy refuses to overwrite an
        // existing file in the first row.
        QFile::remove(sshDir + QStringLiteral("/id_ed25519") + suffix);
        ASSERT_TRUE(QFile::copy(clientKey.path + suffix, sshDir + "/" + c.file + suffix));
    }
    // The user's own ssh config is not followed either.
    WriteFile(sshDir + QStringLiteral("/config"), "IdentityFile " + sshDir + "/" + c.file + "\n");
    WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()));
    auto client = NewClient();
    client->transport.Open();
    ASSERT_TRUE(WaitFor("the login to finish", [&] { return client->Finished(); })) << sshd->Log().toStdString();
    if (c.opens) {
        EXPECT_EQ(client->events.substr(0, 7), "opened;") << client->failure.value_or(QString()).toStdString();
    } else {
        EXPECT_EQ(client->events, "failed;");
        // The agent is out of play, since its variable was removed at startup, so a key that is
        // not offered from a file leaves no other key to log in with.
        EXPECT_TRUE(client->failure.value_or(QString()).contains(QStringLiteral("authentication failed")))
            << client->failure.value_or(QString()).toStdString();
    }
    client->transport.Close();
}

INSTANTIATE_TEST_SUITE_P(Table, SshdKeyFileTest, ::testing::ValuesIn(KeyFileCases),
                         [](const ::testing::TestParamInfo<KeyFileCase>& info) { return std::string(info.param.name); });

TEST_F(SshdTest, CloseWhileTheHostKeyQuestionIsOpenEndsSilently) {
    auto client = NewClient();
    // An answer that would let the connection go on, so the silence checked below comes from the
    // Close() and not from the answer.
    client->questions.hostKeyAnswer = HostKeyAnswer::ConnectOnce;
    client->questions.whileAsked = [&] { client->transport.Close(); };  // 斷線 or the timeout meanwhile
    client->transport.Open();
    // The count is raised, the hook closes the transport and the answer is given within one call,
    // so all three have happened when this wait ends.
    ASSERT_TRUE(WaitFor("the host-key question", [&] { return client->questions.hostKeyQuestions == 1; }));
    ASSERT_TRUE(DeliverWhatWasPosted());
    EXPECT_EQ(client->events, "");
    EXPECT_FALSE(QFile::exists(KnownHostsPath()));
}

// The program quitting (its application object going, as at the end of
// main) with a connection in some state: by then the worker has ended, its
// connection is closed, and nothing is left running into exit().
struct QuitCase {
    const char* name;
    enum class State { HostKeyQuestionOpen, SessionOpen, JustClosed } state;
};
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

const QuitCase QuitCases[] = {
    {"WhileTheHostKeyQuestionIsOpen", QuitCase::State::HostKeyQuestionOpen},
    {"WhileTheSessionIsOpen", QuitCase::State::SessionOpen},
    {"RightAfterClose", QuitCase::State::JustClosed},
};

// GoogleTest runs suites whose name ends in DeathTest before the others, while the process has
// started fewer threads.
class SshdQuitDeathTest : public SshdTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(SshdQuitDeathTest, EndsTheWorkerBeforeExit) {
    const QuitCase& c = GetParam();
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child is this program run afresh
    // The body runs in the child only. As the child starts from main(), it has gone through the
    // suite setup and SetUp() itself and so has its own application object, sshd and home folder.
    // It reports back through its exit code: 2 when the state was not reached, 1 when something
    // was left over, 0 otherwise.
    const auto quit = [&] {
        // Without known_hosts the host-key question comes, which is the first state. The other two
        // need the key listed, or they would stop at the held question.
        if (c.state != QuitCase::State::HostKeyQuestionOpen) {
            WriteFile(KnownHostsPath(), KnownHostsLine(sshd->HostKey()));
        }
        const int socketsBefore = OpenInternetSockets();
        auto client = NewClient();
        client->questions.holdHostKeyQuestion = true;
        client->transport.Open();
        const bool reached =
            c.state == QuitCase::State::HostKeyQuestionOpen
                ? WaitFor("the host-key question", [&] { return client->questions.heldHostKeyReply.has_value(); })
                : WaitFor("the board's welcome", [&] { return client->Got(BoardTitle); });
        if (!reached) {
            std::fprintf(stderr, "not reached: %s\n", client->events.c_str());
            std::_Exit(2);
        }
        if (c.state == QuitCase::State::JustClosed) {
            client->transport.Close();
        }
        // The object belongs to QtEnvironment, which would delete it again in TearDown(). That
        // cannot happen here because the child leaves through _Exit(), which runs neither
        // TearDown() nor static destructors.
        delete QCoreApplication::instance();
        // `client` is still alive here, so its destructor has had no part in ending the worker. In
        // the two states without a question no reply is held, and this is false.
        const bool stillAsked = client->questions.heldHostKeyReply && client->questions.heldHostKeyReply->waiting();
        const int socketsLeft = OpenInternetSockets() - socketsBefore;
        if (stillAsked || socketsLeft != 0) {
            std::fprintf(stderr, "question still waited for: %d, sockets left open: %d\n", stillAsked, socketsLeft);
            std::_Exit(1);
        }
        std::_Exit(0);
    };
    // The empty pattern accepts whatever the child wrote to stderr, so the exit code alone
    // decides. On a failure GoogleTest prints that output.
    EXPECT_EXIT(quit(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, SshdQuitDeathTest, ::testing::ValuesIn(QuitCases),
                         [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// --- prompts against the libssh login server ------------------------------

struct LoginCase {
    const char* name;
    bool keyboardInteractive;
    bool password;
    std::vector<std::string> answers;  // the user's answers; fewer than asked means cancel
    enum class Outcome { Opens, Rejected, Cancelled } outcome;
    std::vector<std::string> prompts;  // what the user was shown, in order
};
void PrintTo(const LoginCase& c, std::ostream* os) { *os << c.name; }

using LoginOutcome = LoginCase::Outcome;
// The texts ScriptedQuestions::AskPassword records for the user "bbs" whom the login tests connect
// as.
const std::string PasswordPrompt = "password of bbs@127.0.0.1";
const std::string PasswordAgain = "again: password of bbs@127.0.0.1";
// The same text as the default prompt in LoginServer::Settings. The two must change together.
const std::string BoardPass = "Board pass: ";
// Each way of logging in gets three tries, then the next way is tried.
const LoginCase LoginCases[] = {
    {"KeyboardInteractiveAccepted", true, false, {"s3cr3t"}, LoginOutcome::Opens, {BoardPass}},
    {"PasswordAccepted", false, true, {"s3cr3t"}, LoginOutcome::Opens, {PasswordPrompt}},
    {"KeyboardInteractiveAcceptedOnTheThirdTry", true, false, {"a", "b", "s3cr3t"}, LoginOutcome::Opens,
     {BoardPass, BoardPass, BoardPass}},
    {"PasswordAcceptedOnTheThirdTry", false, true, {"a", "b", "s3cr3t"}, LoginOutcome::Opens,
     {PasswordPrompt, PasswordAgain, PasswordAgain}},
    {"KeyboardInteractiveBeforePassword", true, true, {"a", "b", "c", "s3cr3t"}, LoginOutcome::Opens,
     {BoardPass, BoardPass, BoardPass, PasswordPrompt}},
    {"PasswordRejectedThreeTimes", false, true, {"a", "b", "c", "s3cr3t"}, LoginOutcome::Rejected,
     {PasswordPrompt, PasswordAgain, PasswordAgain}},
    {"BothRejected", true, true, {"a", "b", "c", "d", "e", "f"}, LoginOutcome::Rejected,
     {BoardPass, BoardPass, BoardPass, PasswordPrompt, PasswordAgain, PasswordAgain}},
    {"CancelledInKeyboardInteractive", true, true, {}, LoginOutcome::Cancelled, {BoardPass}},
    {"CancelledInPassword", false, true, {}, LoginOutcome::Cancelled, {PasswordPrompt}},
    {"CancelledAfterAWrongPassword", false, true, {"a"}, LoginOutcome::Cancelled, {PasswordPrompt, PasswordAgain}},
};

// An ~/.ssh in `sshDir` whose known_hosts names the login server's key.
void TrustLoginServer(const QString& sshDir, const LoginServer& server) {
    ASSERT_TRUE(QDir().mkpath(sshDir));
    // The server's line comes without a line end, so one is added here.
    WriteFile(sshDir + QStringLiteral("/known_hosts"), QString::fromStdString(server.KnownHostsLine() + "\n"));
}

class LoginTest : public ::testing::TestWithParam<LoginCase> {};

TEST_P(LoginTest, AsksWithTheServersPromptsAndReportsTheOutcome) {
    const LoginCase& c = GetParam();
    // Sets only the two methods. The prompt, the prompt count and the secret "s3cr3t" keep their
    // defaults, which the table relies on.
    LoginServer server({c.keyboardInteractive, c.password});
    ASSERT_FALSE(server.KnownHostsLine().empty()) << "making the login server's host key";
    QTemporaryDir home;
    const QString sshDir = home.filePath(QStringLiteral(".ssh"));
    // The helper's own ASSERT would return from the helper alone. This wrapper stops the test as
    // well when known_hosts could not be written.
    ASSERT_NO_FATAL_FAILURE(TrustLoginServer(sshDir, server));

    Client client(server.Port(), QStringLiteral("bbs"), sshDir);
    client.questions.loginAnswers = c.answers;
    client.transport.Open();
    ASSERT_TRUE(WaitFor("the login to finish", [&] { return client.Finished(); }));

    // In the cancelled rows this list is one longer than the answers, because the question the
    // user cancelled was shown too.
    EXPECT_EQ(client.questions.prompts, c.prompts);
    for (const bool echo : client.questions.echoes) {
        EXPECT_FALSE(echo) << "secret answers are hidden";
    }
    const QString message = client.failure.value_or(QString());
    switch (c.outcome) {
    case LoginOutcome::Opens:
        // The server's bytes, then its EOF and close, as on the other transports.
        EXPECT_TRUE(WaitFor("the server to close", [&] { return client.events == "opened;data>closed;"; }))
            << client.events;
        EXPECT_EQ(client.received, "welcome\r\n");
        break;
    case LoginOutcome::Rejected:
        EXPECT_EQ(client.events, "failed;");
        EXPECT_TRUE(message.contains(QString::fromUtf8("登入失敗")) &&
                    message.contains(QStringLiteral("authentication failed")))
            << message.toStdString();
        break;
    case LoginOutcome::Cancelled:
        EXPECT_EQ(client.events, "cancelled;") << "a cancel shows nothing: " << message.toStdString();
        break;
    }
    // Every answer given reached the server unchanged, nothing more: a
    // fourth password is never asked for.
    const std::size_t given = std::min(c.answers.size(), c.prompts.size());
    // With four answers and three prompts, as in PasswordRejectedThreeTimes, three are compared,
    // so the correct fourth must not have reached the server. With one answer and two prompts, as
    // in CancelledAfterAWrongPassword, one is compared.
    EXPECT_EQ(server.Answers(), std::vector<std::string>(c.answers.begin(), c.answers.begin() + given));
    client.transport.Close();
}

INSTANTIATE_TEST_SUITE_P(Table, LoginTest, ::testing::ValuesIn(LoginCases),
                         [](const ::testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.name); });

// A keyboard-interactive round is answered up to SshTransport::MaxQuestions
// questions; a server asking more gets no dialog, and the attempt fails.
class QuestionCountTest : public ::testing::TestWithParam<int> {};

TEST_P(QuestionCountTest, AsksUpToTheLimitAndRefusesMore) {
    const int count = GetParam();
    LoginServer::Settings settings;
    settings.keyboardInteractive = true;
    settings.promptCount = count;
    LoginServer server(settings);
    ASSERT_FALSE(server.KnownHostsLine().empty()) << "making the login server's host key";
    QTemporaryDir home;
    const QString sshDir = home.filePath(QStringLiteral(".ssh"));
    ASSERT_NO_FATAL_FAILURE(TrustLoginServer(sshDir, server));

    Client client(server.Port(), QStringLiteral("bbs"), sshDir);
    // One correct answer for every question, so the script cannot run out and an attempt over the
    // limit cannot end as a cancel by the user.
    client.questions.loginAnswers.assign(static_cast<std::size_t>(count), "s3cr3t");
    client.transport.Open();
    ASSERT_TRUE(WaitFor("the login to finish", [&] { return client.Finished(); }));
    const QString message = client.failure.value_or(QString());
    if (count <= SshTransport::MaxQuestions) {
        // The prompts all come from a single round, so their number shows that none was dropped or
        // asked twice.
        EXPECT_EQ(client.questions.prompts.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(client.events.substr(0, 7), "opened;") << message.toStdString();
    } else {
        EXPECT_TRUE(client.questions.prompts.empty()) << "no dialog for such a round";
        EXPECT_EQ(client.events, "failed;");
        // The message must give the number the server asked, for example "asked 17 questions".
        EXPECT_TRUE(message.contains(QStringLiteral("asked %1 questions").arg(count))) << message.toStdString();
    }
    client.transport.Close();
}

INSTANTIATE_TEST_SUITE_P(Counts, QuestionCountTest, ::testing::Values(16, 17, 64),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Questions"; });

TEST(SshTransport, NothingListeningIsAnErrorForTheBox) {
    int port = 0;
    {
        // The server picks a free port, and leaving the block destroys it, so the port number is
        // copied out first and nothing listens there afterwards.
        LoginServer closed({});  // a port that was free a moment ago
        port = closed.Port();
    }
    QTemporaryDir home;
    Client client(port, QStringLiteral("bbs"), home.filePath(QStringLiteral(".ssh")));
    client.transport.Open();
    ASSERT_TRUE(WaitFor("the attempt to fail", [&] { return client.Finished(); }));
    EXPECT_EQ(client.events, "failed;");
    // 111 is ECONNREFUSED on Linux. The text is compared as a whole, including its line break,
    // since it is shown to the user as it stands.
    EXPECT_EQ(client.failure.value_or(QString()).toStdString(), "Socket Error # 111\nConnection refused.");
}

}  // namespace
