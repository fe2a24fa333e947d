// The site dialog: the saved sites in a list, the chosen one's keys in boxes;
// adds, edits, renames and deletes sites, keeps their passwords in the
// keyring, and opens one. Reads and writes only through the site file and
// keyring modules.
#pragma once

#include <QDialog>
#include <deque>
#include <functional>
#include <optional>

#include "sites/keyring.h"
#include "sites/site_file.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class SiteDialog : public QDialog {
    Q_OBJECT
public:
    explicit SiteDialog(SiteFile& file, QWidget* parent = nullptr);

    // A new site's boxes, filled from `filled` (the page's connection for
    // "save this connection as a site").
    void StartNewSite(const Site& filled);
    // Shows the named site's keys.
    void SelectSite(const QString& name);
    // Saves the boxes as the site being edited (a new one, or renamed);
    // false with the reason shown in the dialog.
    bool SaveSite();
    // Deletes the site being edited, after asking; false when nothing was deleted.
    bool DeleteSite();
    // The site the user chose to open with 連線 (the dialog is accepted then).
    const std::optional<Site>& ChosenSite() const { return chosen; }
    // What the dialog says about the last failure (empty when none).
    QString ErrorText() const;
    // Whether the dialog waits for the keyring; it says what for meanwhile,
    // and everything else goes on.
    bool KeyringBusy() const { return keyringBusy; }

    QListWidget* siteList;
    QLineEdit* nameBox;
    QLineEdit* addressBox;
    QLineEdit* originBox;
    QLineEdit* userBox;
    QLineEdit* passwordBox;  // typed here only to go to the keyring
    QCheckBox* autoLoginBox;
    QLineEdit* loginPromptBox;
    QLineEdit* passwordPromptBox;
    QSpinBox* antiIdleBox;
    QCheckBox* reconnectBox;
    QComboBox* pasteEscapeBox;
    QCheckBox* doubleByteKeysBox;
    QCheckBox* mouseBrowsingBox;
    QCheckBox* sessionLogBox;  // rows that leave the screen to a log file of the day
    QComboBox* encodingBox;
    QComboBox* ambiguousWideBox;  // as the encoding has it, two cells, or one
    QComboBox* sizeBox;           // the default, fit, or COLSxROWS typed or chosen
    QLabel* errorLabel;
    QPushButton* addButton;
    QPushButton* deleteButton;
    QPushButton* forgetPasswordButton;
    QLabel* passwordState;  // whether the keyring holds the site's password
    QPushButton* saveButton;
    QPushButton* openButton;
    QPushButton* closeButton;

signals:
    // The site is in the file: a new one (`oldName` empty) or one saved over
    // the site called `oldName`, perhaps under a new name.
    void SiteSaved(const QString& oldName, const Site& site);

private:
    void ReloadList(const QString& select);
    void ShowSite(const Site& site);
    Site SiteInBoxes() const;
    void ShowError(const QString& text);
    void ForgetPassword();
    void OpenSite();
    void TakePassword(const QString& name);
    // Says whether the keyring holds a password for the site of that name.
    void ShowPasswordState(const QString& name);
    // What a keyring answer says of the shown site's password.
    void ShowHeld(const KeyringResult& held);

    // One keyring call of the dialog's. They run one at a time, in order:
    // a password typed with a new name goes under the new name.
    struct KeyringStep {
        QString saying;  // what the dialog says while it waits
        std::function<void(Keyring::Done done)> start;
        std::function<void(const KeyringResult& result)> then;
        bool check = false;  // only tells what the keyring holds: a later check makes it moot
    };
    void QueueKeyring(KeyringStep step);
    void NextKeyringStep();

    SiteFile& file;
    QString editing;  // the name the edited site has in the file; empty for a new one
    std::optional<Site> chosen;
    std::deque<KeyringStep> keyringSteps;
    bool keyringBusy = false;
    bool checking = false;      // the call under way is a check
    bool openWhenDone = false;  // 連線 waits for the password to be in the keyring
};
