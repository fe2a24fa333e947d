// The wording of connection failures: one line per failure, in the window's
// language, saying what happened and what the user can do about it.
#include "connection/failure_text.h"

#include "connection/peer_text.h"

namespace {

// A detail longer than this is cut: the box must stay readable whatever a
// peer sends as its reason.
constexpr qsizetype MaxDetail = 300;

// Each line is UTF-8 and holds no line break of its own, since FailureText sets the detail apart
// with one. The switch has no default, so a compiler that warns of unhandled enumerators can point
// at a Failure added without a line here.
const char* Headline(Failure failure) {
    switch (failure) {
    case Failure::BadAddress:
        return "無法辨認這個位址。請檢查拼寫，例如 telnet://主機:埠、ssh://帳號@主機 或 wss://主機/路徑。";
    case Failure::NoHost:
        return "沒有主機名稱。請填入要連線的主機名稱或位址。";
    case Failure::BadPort:
        return "連接埠不對：必須是 1 到 65535 之間的數字，例如 23。";
    case Failure::HostNotFound:
        return "找不到這台主機。請檢查主機名稱是否拼對，以及網路是否已連上。";
    case Failure::Refused:
        return "主機拒絕連線：這個連接埠上沒有服務。請檢查連接埠是否正確，或稍後再試。";
    case Failure::Unreachable:
        return "連不到主機，或連線被中斷。請檢查網路連線後再試。";
    case Failure::NetworkProblem:
        return "網路發生問題，沒有連上。請檢查網路與位址後再試。";
    case Failure::CertificateRefused:
        return "主機的憑證沒有通過檢查，為了安全沒有連線。請確認位址是否正確；若一再發生，請告知站方。";
    case Failure::TlsFailed:
        return "無法和主機建立加密連線（TLS）。請確認位址與連接埠是否正確，或稍後再試。";
    case Failure::WebSocketRefused:
        return "伺服器不接受 WebSocket 連線。請檢查位址中的路徑與連接埠是否正確。";
    case Failure::SshHandshakeFailed:
        return "無法和主機建立 SSH 連線。請確認這個連接埠提供的是 SSH，或稍後再試。";
    case Failure::SshHostKeyChanged:
        return "主機的金鑰和上次記下的不同：可能有人在您和主機之間攔截連線，所以沒有連線。"
               "若站方確實換了金鑰，請先從 known_hosts 刪掉舊的金鑰再連線。";
    case Failure::SshHostKeyUnchecked:
        return "無法確認主機的金鑰，為了安全沒有連線。請檢查 ~/.ssh/known_hosts 是否可以讀取。";
    case Failure::SshHostKeyNotSaved:
        return "無法把主機的金鑰記進 known_hosts，所以沒有連線。請檢查 ~/.ssh 資料夾的權限。";
    case Failure::SshLoginRefused:
        return "登入失敗：主機不接受這個帳號或密碼。請檢查帳號與密碼後再連線。";
    case Failure::SshLoginFailed:
        return "登入時發生錯誤，沒有連上。請稍後再試。";
    case Failure::SshShellRefused:
        return "已經登入，但主機不讓這個帳號開啟終端機。請向站方確認這個帳號的登入方式。";
    case Failure::SshNotStarted:
        return "無法啟動 SSH 連線。請稍後再試。";
    }
    // Reached only by a value that is none of the enumerators, so the box still has a first line.
    return "連線失敗。";
}

}  // namespace

// The detail goes through PeerLine first, so breaks inside it cannot add lines: BadPort with
// "Invalid port 70000." gives two lines, and a detail of 400 plain characters ends as 300 and an
// ellipsis.
QString FailureText(Failure failure, const QString& detail) {
    const QString headline = QString::fromUtf8(Headline(failure));
    const QString line = PeerLine(detail, MaxDetail);
    // Tests the cleaned line, not `detail`: one of blanks and line breaks trims to nothing and
    // leaves no empty second line.
    return line.isEmpty() ? headline : headline + u'\n' + line;
}

// Gives only the failures a socket error code can tell apart; a refused certificate or WebSocket
// has to be picked by the caller.
Failure SocketFailure(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::HostNotFoundError:
        return Failure::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError:
        return Failure::Refused;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError:
        return Failure::Unreachable;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return Failure::TlsFailed;
    // Timeouts and proxy errors land here too, so a proxy that refuses is not reported as the host
    // refusing.
    default:
        return Failure::NetworkProblem;
    }
}
