// TForm3: the connect dialog that asks for the address (and the port for a
// plain host, the Origin for a WebSocket address) and the board's encoding.
// It only records the user's choice; the main window does the connecting.
#pragma once

#include <QDialog>
#include <cstdint>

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
    QLabel* Label3;
    QLineEdit* Edit3;  // Origin, shown for ws:// and wss:// addresses
    QPushButton* Button1;  // "連線"
    QPushButton* Button2;  // "取消"

    // 1 when the user pressed Button1, 0 for anything else.
    std::int32_t connectChosen = 0;

    void Button1Click();
    void Button2Click();
    // The encoding chosen in cbb1.
    Encoding ChosenEncoding() const;
    // The address connected to goes first among the recent addresses the
    // host box offers (with the port box's port when that was used), with
    // the encoding chosen for it.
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
    // A recent address typed or picked brings back the encoding it was opened in.
    void ShowRecentEncoding();
    RecentAddresses recent;
    QStringListModel* recentModel;
    QCompleter* completer;
};

extern TForm3* Form3;
