// The connection: one transport at a time, the telnet processing between it
// and the window, the connecting/connected/closed state and the time limit
// of an attempt. Which transport serves an address is decided in transports.cpp.
#include "connection/connection.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>

#include "connection/failure_text.h"
#include "connection/transport.h"
#include "connection/transports.h"

namespace {

// An answer's kind: its bytes without the numbers in them ("\x1b[12;5R" and
// "\x1b[1;1R" are both cursor reports).
std::string AnswerKind(std::string_view answer) {
    std::string kind(answer);
    kind.erase(std::remove_if(kind.begin(), kind.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; }),
               kind.end());
    return kind;
}

}  // namespace

// Hands the transport's questions on to the window's dialogs, with the
// attempt's clock stopped until the user answered.
class Connection::PausingPrompts : public ConnectPrompts {
public:
    explicit PausingPrompts(Connection& owner) : owner(owner) {}

    // The reply the user gives: the clock runs on once it came.
    template <class T>
    Reply<T> Paused(Reply<T> reply) {
        const bool running = owner.timeout.isActive();
        owner.timeout.stop();
        const QPointer<Connection> connection(&owner);
        return {[connection, running, give = std::move(reply.give)](T answer) {
                    if (connection && running && connection->state == ConnectionState::Connecting)
                        connection->timeout.start(connection->timeoutMs);
                    give(std::move(answer));
                },
                [connection, waiting = std::move(reply.waiting)] { return connection && (!waiting || waiting()); }};
    }

    void AskUnknownHostKey(const QString& host, const QString& keyType, const QString& fingerprint,
                           Reply<HostKeyAnswer> reply) override {
        if (owner.userPrompts == nullptr) return reply.give(HostKeyAnswer::Cancel);
        owner.userPrompts->AskUnknownHostKey(host, keyType, fingerprint, Paused(std::move(reply)));
    }
    void AskPassword(const QString& userName, const QString& host, bool again,
                     Reply<std::optional<QString>> reply) override {
        if (owner.userPrompts == nullptr) return reply.give(std::nullopt);
        owner.userPrompts->AskPassword(userName, host, again, Paused(std::move(reply)));
    }
    void AskQuestions(const QString& name, const QString& instruction, const std::vector<Question>& questions,
                      Reply<std::optional<QStringList>> reply) override {
        if (owner.userPrompts == nullptr) return reply.give(std::nullopt);
        owner.userPrompts->AskQuestions(name, instruction, questions, Paused(std::move(reply)));
    }

private:
    Connection& owner;
};

Connection::Connection(QObject* parent) : QObject(parent), prompts(std::make_unique<PausingPrompts>(*this)) {
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [this] {
        if (state == ConnectionState::Connecting) OnFailed(QStringLiteral("Connection timed out."));
    });
}

Connection::~Connection() {
    // No signals while going: the window may be half gone already.
    blockSignals(true);
    DropTransport();
}

ParsedAddress Connection::ReadAddress(const QString& text) {
    ParsedAddress parsed = ParseAddress(text.toStdString());
    if (!parsed.error.empty())
        throw ConnectionError(FailureText(Failure::BadAddress, QString::fromStdString(parsed.error)).toStdString());
    return parsed;
}

Address Connection::BoardAddress(const QString& text) {
    ParsedAddress parsed = ReadAddress(text);
    if (parsed.address.portFromBox) parsed.address.port = 23;
    return parsed.address;
}

void Connection::CheckAddress(const Address& address) {
    if (address.host.empty()) throw ConnectionError(FailureText(Failure::NoHost, QStringLiteral("Host is empty.")).toStdString());
    if (address.port <= 0 || address.port > 65535)
        throw ConnectionError(FailureText(Failure::BadPort, QStringLiteral("Invalid port %1.").arg(address.port)).toStdString());
}

void Connection::Connect(const Address& address) {
    CheckAddress(address);  // a refused address leaves the open connection alone
    // An open connection is closed before the new one is tried.
    DropTransport();
    target = address;
    SetState(ConnectionState::Idle);

    processor.Reset();
    processor.SetTerminal(Terminal);
    std::unique_ptr<Transport> made =
        MakeTransport(address, {Terminal, Origin, prompts.get(), windowCols, windowRows});
    transport = made.release();
    transport->setParent(this);
    connect(transport, &Transport::Opened, this, &Connection::OnOpened);
    connect(transport, &Transport::Received, this, &Connection::OnReceived);
    connect(transport, &Transport::Closed, this, &Connection::OnClosed);
    connect(transport, &Transport::Failed, this, &Connection::OnFailed);
    connect(transport, &Transport::Cancelled, this, &Connection::OnCancelled);
    connect(transport, &Transport::Broken, this, &Connection::OnBroken);
    timeout.start(timeoutMs);
    SetState(ConnectionState::Connecting);
    transport->Open();
}

void Connection::Disconnect() {
    if (state == ConnectionState::Connecting) {
        DropTransport();
        SetState(ConnectionState::Idle);
    } else if (state == ConnectionState::Connected) {
        transport->DropPending();
        DropTransport();
        SetState(ConnectionState::Closed);
    }
}

void Connection::Write(std::string_view bytes) {
    switch (state) {
    case ConnectionState::Idle:
    case ConnectionState::Connecting:
        return;  // nothing to write to yet
    case ConnectionState::Closed:
        throw ConnectionError("Connection Closed Gracefully.");
    case ConnectionState::Connected:
        Send(bytes);
        return;
    }
}

void Connection::WriteAnswer(std::string_view answer) {
    if (state != ConnectionState::Connected) return;
    if (transport->Queued() == 0) pendingAnswers.clear();  // the host took everything
    std::string kind = AnswerKind(answer);
    if (pendingAnswers.contains(kind)) return;
    Send(answer);
    if (transport != nullptr && transport->Queued() > 0) pendingAnswers.insert(std::move(kind));
}

void Connection::SetWindowSize(int cols, int rows) {
    windowCols = cols > 0 && rows > 0 ? cols : 0;
    windowRows = cols > 0 && rows > 0 ? rows : 0;
    const std::string told = processor.SetWindowSize(windowCols, windowRows);
    if (state != ConnectionState::Connected || windowCols == 0) return;
    try {
        if (transport->CarriesTelnet()) {
            if (!told.empty()) Send(told);
        } else {
            transport->SetWindowSize(windowCols, windowRows);
        }
    } catch (const ConnectionError&) {
        // The transport reports the host's close itself.
    }
}

std::size_t Connection::Queued() const { return transport != nullptr ? transport->Queued() : 0; }

void Connection::Send(std::string_view bytes) {
    ++sendCount;
    transport->Send(bytes);
    emit Sent();
}

void Connection::OnOpened() {
    timeout.stop();
    SetState(ConnectionState::Connected);
}

void Connection::OnReceived(const QByteArray& bytes) {
    if (state != ConnectionState::Connected) return;
    const std::string_view chunk(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Most chunks hold no telnet command at all: they go on as they came.
    if (!transport->CarriesTelnet() || processor.AllData(chunk)) {
        emit DataAvailable(bytes);
        return;
    }
    std::string data;
    std::string answers;
    processor.Process(chunk, data, answers);
    if (!answers.empty()) {
        // Exact, as the processor's table gives them: it bounds them itself,
        // and a host that stops reading fills the transport's queue.
        try {
            Send(answers);
        } catch (const ConnectionError&) {
            // The transport reports the host's close itself, after the data.
        }
    }
    if (!data.empty() && state == ConnectionState::Connected) emit DataAvailable(QByteArray(data.data(), static_cast<qsizetype>(data.size())));
}

void Connection::OnClosed() {
    if (state != ConnectionState::Connected) return;
    closedOrderly = transport->ClosedOrderly();
    DropTransport();
    SetState(ConnectionState::Closed);
}

void Connection::OnFailed(const QString& message) {
    if (state != ConnectionState::Connecting) return;
    DropTransport();
    SetState(ConnectionState::Idle);
    emit ConnectFailed(message);
}

void Connection::OnCancelled() {
    if (state != ConnectionState::Connecting) return;
    DropTransport();
    SetState(ConnectionState::Idle);
    emit ConnectCancelled();
}

void Connection::OnBroken(const QString& message) {
    if (state != ConnectionState::Connected) return;
    closedOrderly = false;
    DropTransport();
    SetState(ConnectionState::Closed);
    // Told after the handler that was writing has returned: the error box
    // waits for the user, and no write is left half done beneath it.
    QMetaObject::invokeMethod(this, [this, message] { emit Broken(message); }, Qt::QueuedConnection);
}

void Connection::DropTransport() {
    timeout.stop();
    pendingAnswers.clear();
    if (transport == nullptr) return;
    // Possibly inside one of its signals: silence it now, delete it later.
    transport->disconnect(this);
    transport->Close();
    transport->deleteLater();
    transport = nullptr;
}

void Connection::SetState(ConnectionState next) {
    if (state == next) return;
    state = next;
    emit StateChanged(state);
}
