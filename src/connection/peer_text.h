// Text that a peer sent (a host's refusal, an SSH server's messages and
// questions, certificate fields), made plain for a person to read: control
// and format characters replaced, a sane length. The one rule set for such
// text; the window's boxes and the failure wording both use it. No widgets.
#pragma once

#include <QString>

// Longer peer text is cut here, an ellipsis marking the cut.
inline constexpr int PeerTextLimit = 500;

// The text with every control and format character but the line break
// shown as U+FFFD, cut to `limit` characters with "…".
QString PeerText(const QString& text, int limit = PeerTextLimit);

// The same on one line: line breaks become blanks, blanks around trimmed.
QString PeerLine(const QString& text, int limit = PeerTextLimit);
