// The 設定 window: the preferences in sections (畫面, 色彩, 預設值, 行為,
// 圖片, 按鍵) with a preview of a board line, OK / Cancel / Apply. Apply and OK
// hand the values to `apply` (the window puts them in force on every page and
// writes the file); Cancel drops what was not applied. Knows no page.
#pragma once

#include <QDialog>
#include <functional>

#include "app/app_preferences.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSpinBox;
class QTabWidget;

class PreferencesDialog : public QDialog {
    Q_OBJECT
public:
    // `fileError`, when not empty, says why the values will not be written.
    PreferencesDialog(const Preferences& current, const QString& fileError, QWidget* parent = nullptr);

    // Puts the values in force; returns why they could not be kept (empty when they were).
    std::function<QString(const Preferences&)> apply;

    // The values as the controls show them now.
    Preferences Values() const;
    // The preview's picture, as shown.
    QImage Preview() const;

    QTabWidget* sections;
    QDialogButtonBox* buttons;

signals:
    // Enter was pressed in the field of a new trusted host.
    void HostEntered();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show(const Preferences& values);
    void UpdatePreview();
    // Applies the controls' values; false when one is wrong (nothing applied)
    // or the file could not keep them.
    bool ApplyNow();
    // Why a typed value cannot be used (empty when all can).
    QString Problem() const;

    Preferences base;  // what the controls started from: keys they do not show stay as they were
    QLabel* fileNote;
    // 畫面
    QComboBox* cjkFamily;
    QComboBox* latinFamily;
    QSpinBox* lineSpacing;
    QSpinBox* fontSize;
    QComboBox* cursorShape;
    QCheckBox* cursorBlinks;
    // 色彩
    QComboBox* palette;
    QDoubleSpinBox* minimumContrast;
    // 預設值
    QSpinBox* antiIdleSeconds;
    QComboBox* pasteEscape;
    QCheckBox* doubleByteKeys;
    QCheckBox* mouseBrowsing;
    QSpinBox* pasteWrap;
    QCheckBox* reconnect;
    QSpinBox* scrollbackRows;
    std::vector<std::pair<QString, QLineEdit*>> pendingDefaults;
    // 行為
    QCheckBox* askBeforeClosing;
    QSpinBox* pasteQuestionLines;
    QCheckBox* pasteQuestionControls;
    QCheckBox* activityUrgency;
    QCheckBox* activityNotification;
    QCheckBox* reopenPages;
    // 圖片
    QCheckBox* picturePreview;
    QListWidget* trustedHosts;  // each item's text as edited, its data the host as kept
    QLineEdit* newHost;
    QLabel* hostNote;
    // Adds `typed` to the trusted hosts, or says why not; true when added.
    bool AddHost(const QString& typed);
    void HostEdited(QListWidgetItem* item);
    QString HostProblem(const QString& typed, const QListWidgetItem* editing) const;

    QLabel* preview;
    QImage previewImage;
};
