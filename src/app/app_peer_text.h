// Text that a peer sent (a host's refusal, an SSH server's messages and
// questions, certificate fields) as the window shows it: plain text, never
// markup, with control characters replaced and a sane length. Every box and
// label that shows such text sets it through here.
#pragma once

#include <QString>

#include "connection/peer_text.h"

class QFontMetrics;
class QLabel;
class QMessageBox;

// The text broken into lines no wider than `width` pixels, anywhere in a
// word if need be (a long address has no blanks to break at).
QString BreakIntoLines(const QString& text, const QFontMetrics& metrics, int width);

// Sets PeerText(text) on the label or box as plain text.
void SetPeerText(QLabel* label, const QString& text, int limit = PeerTextLimit);
void SetPeerText(QMessageBox* box, const QString& text, int limit = PeerTextLimit);
