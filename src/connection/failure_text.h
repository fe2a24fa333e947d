// Why a connection attempt failed, in the words the error box shows: a line
// in Chinese on what happened and what the user can do, the technical detail
// (a code, a library's or the peer's own text) on a line below. The one
// place for that wording; transports and the window pick a failure and hand
// their detail over.
#pragma once

#include <QAbstractSocket>
#include <QString>

enum class Failure {
    BadAddress,             // the address cannot be read
    NoHost,                 // no host was given
    BadPort,                // the port is no number from 1 to 65535
    HostNotFound,           // the name does not resolve
    Refused,                // nothing listens on the port
    Unreachable,            // no route, network down, the connection reset
    NetworkProblem,         // another socket or proxy error
    CertificateRefused,     // the TLS certificate did not pass the check
    TlsFailed,              // TLS could not be set up
    WebSocketRefused,       // the server answered but would not open a WebSocket
    SshHandshakeFailed,     // no SSH on the other side, or no common algorithm
    SshHostKeyChanged,      // the host key differs from the one on record
    SshHostKeyUnchecked,    // the host key could not be read or checked
    SshHostKeyNotSaved,     // known_hosts could not be written
    SshLoginRefused,        // the host refused every way of logging in
    SshLoginFailed,         // the login broke off with an error
    SshShellRefused,        // logged in, but no terminal session
    SshNotStarted,          // the session could not be set up on this side
};

// The error box text: the failure's line, then `detail` on a line of its own
// (cut to a readable length, on one line, plain as all peer text).
// Without a detail, the line alone.
QString FailureText(Failure failure, const QString& detail);

// Which failure a Qt socket or WebSocket error is.
Failure SocketFailure(QAbstractSocket::SocketError error);
