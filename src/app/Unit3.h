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
    // The host box's text goes first among the recent addresses it offers,
    // with the encoding chosen for it.
    void RememberAddress();
    QStringList RecentAddressList() const { return recent.List(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The Origin box for WebSocket addresses; the port box only for an address without a scheme.
    void ShowOriginBox();
    // A recent address typed or picked brings back the encoding it was opened in.
    void ShowRecentEncoding();
    RecentAddresses recent;
    QStringListModel* recentModel;
};

extern TForm3* Form3;
