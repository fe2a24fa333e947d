// The site dialog: the saved sites in a list, the chosen one's keys in boxes;
// adds, edits, renames and deletes sites, keeps their passwords in the
// keyring, and opens one. Reads and writes only through the site file and
// keyring modules.
#pragma once

#include <QDialog>
#include <optional>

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

    SiteFile& file;
    QString editing;  // the name the edited site has in the file; empty for a new one
    std::optional<Site> chosen;
};
