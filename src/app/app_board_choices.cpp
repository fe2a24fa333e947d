// The encoding and size boxes' items, and reading them back.
#include "app/app_board_choices.h"

#include <QComboBox>

void AddEncodingChoices(QComboBox* box) {
    for (const EncodingKind kind : {EncodingKind::Big5Uao, EncodingKind::Utf8, EncodingKind::Gb18030}) {
        const std::string_view label = Encoding(kind).Label();
        box->addItem(QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size())), static_cast<int>(kind));
    }
}

void ShowEncodingKind(QComboBox* box, EncodingKind kind) { box->setCurrentIndex(box->findData(static_cast<int>(kind))); }

EncodingKind EncodingKindIn(const QComboBox* box) { return static_cast<EncodingKind>(box->currentData().toInt()); }

void AddSizeChoices(QComboBox* box) {
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Each item's data is the size as the site file writes it.
    box->addItem(QString::fromUtf8("預設 80x24"), QString());
    box->addItem(QString::fromUtf8("fit 隨視窗"), QStringLiteral("fit"));
    for (const char* size : {"100x30", "120x40", "132x43", "160x50", "200x100"})
        box->addItem(QString::fromLatin1(size), QString::fromLatin1(size));
    box->setToolTip(QString::fromUtf8("或輸入 80x24 到 200x100 之間的 欄x列"));
}

void ShowSizeChoice(QComboBox* box, const ScreenSizeChoice& size) {
    const QString text = ScreenSizeText(size);
    if (const int index = box->findData(text); index >= 0)
        box->setCurrentIndex(index);
    else
        box->setEditText(text);
}

std::optional<ScreenSizeChoice> SizeChoiceIn(const QComboBox* box) {
    // An item's own words, or a size typed as the site file writes it.
    const int item = box->findText(box->currentText());
    return ScreenSizeNamed(item >= 0 ? box->itemData(item).toString() : box->currentText().trimmed());
}

QString SizeChoiceProblem() {
    return QString::fromUtf8("大小請選一項，或輸入 80x24 到 200x100 之間的 欄x列，如 100x40");
}
