// TForm3: the connect dialog that asks for the address (and the port for a
// plain host, the Origin for a WebSocket address), the board's encoding and
// the screen's size. It only records the user's choice; the main window
// does the connecting.
#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "sites/recent_addresses.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QCompleter;
class QStringListModel;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* Edit1;  // host
    QLabel* Label2;
    QLineEdit* Edit2;  // port
    QLabel* Label4;
    QComboBox* cbb1;   // the board's encoding, beside the port
    QLabel* Label5;
    QComboBox* cbb2;   // the screen's size: the default, fit, a common size or one typed as COLSxROWS
    QLabel* sizeNote;  // why the typed size cannot be taken; hidden while it can
    QLabel* Label3;
    QLineEdit* Edit3;  // Origin, shown for ws:// and wss:// addresses
    QPushButton* Button1;  // "連線"
    QPushButton* Button2;  // "取消"

    // 1 when the user pressed Button1, 0 for anything else.
    std::int32_t connectChosen = 0;

    void Button1Click();
    void Button2Click();
    // The preferences' defaults: the encoding and size shown until a
    // recent address brings back its own, and whether the encoding draws
    // ambiguous characters two cells wide.
    void SetDefaults(const Site& defaults);
    // The encoding chosen in cbb1 (its ambiguous width as the defaults say).
    Encoding ChosenEncoding() const;
    // The size chosen in cbb2; nothing when the text typed there is no size.
    std::optional<ScreenSizeChoice> ChosenSize() const;
    // The address connected to goes first among the recent addresses the
    // host box offers (with the port box's port when that was used), with
    // the encoding and size chosen for it.
    void RememberAddress(const QString& address);
    QStringList RecentAddressList() const { return recent.List(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Down opens the recent addresses also over an empty box; Delete on one drops it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The Origin box for WebSocket addresses; the port box only for an address without a scheme.
    void ShowOriginBox();
    // A recent address typed or picked brings back the encoding and size it was opened in.
    void ShowRecentChoice();
    std::optional<bool> ambiguousWide;  // the defaults'; unset: as the encoding has it
    RecentAddresses recent;
    QStringListModel* recentModel;
    QCompleter* completer;
};

extern TForm3* Form3;
