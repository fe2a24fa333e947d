// Text that a peer sent (a host's refusal, an SSH server's messages and
// questions, certificate fields) as the window shows it: plain text, never
// markup, with control characters replaced and a sane length. Every box and
// label that shows such text sets it through here.
#pragma once

#include <QString>

class QFontMetrics;
class QLabel;
class QMessageBox;

// Longer peer text is cut here, an ellipsis marking the cut.
inline constexpr int PeerTextLimit = 500;

// The text with every control character but the line break shown as U+FFFD,
// cut to `limit` characters with "…".
QString PeerText(const QString& text, int limit = PeerTextLimit);

// The text broken into lines no wider than `width` pixels, anywhere in a
// word if need be (a long address has no blanks to break at).
QString BreakIntoLines(const QString& text, const QFontMetrics& metrics, int width);

// Sets PeerText(text) on the label or box as plain text.
void SetPeerText(QLabel* label, const QString& text, int limit = PeerTextLimit);
void SetPeerText(QMessageBox* box, const QString& text, int limit = PeerTextLimit);
