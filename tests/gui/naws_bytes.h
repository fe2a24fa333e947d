// The telnet window-size bytes the window tests' hosts expect: the
// negotiation of the option and the size sent under it.
#pragma once

#include <QByteArray>

inline const QByteArray DoNaws("\xFF\xFD\x1F", 3);
inline const QByteArray WontNaws("\xFF\xFC\x1F", 3);
inline const QByteArray WillNaws("\xFF\xFB\x1F", 3);

// IAC SB NAWS, the columns and rows in two bytes each, IAC SE.
inline QByteArray SizeIs(int cols, int rows) {
    QByteArray bytes("\xFF\xFA\x1F", 3);
    for (const int value : {cols, rows}) {
        bytes += static_cast<char>(value >> 8);
        bytes += static_cast<char>(value & 0xFF);
    }
    return bytes + QByteArray("\xFF\xF0", 2);
}
