// The connect dialog: host (or address) and port boxes, the encoding and
// size choices, the Origin box for WebSocket addresses, connect and cancel buttons.
// Neither button is a default or cancel button: Enter and Esc in the boxes
// do nothing, so the user's choice is always a click (or Enter/space on a button).
// The host box offers the addresses connected to lately.
#include "app/Unit3.h"

#include "app/app_board_choices.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QAbstractItemView>
#include <QStringListModel>

// Gathers what a connection needs and leaves it in the controls and in connectChosen, to be read
// once the dialog has closed. The host box drives the rest: each change of its text decides
// whether the Origin and port boxes apply, and an address found in the recent list brings back its
// encoding and size. `recent` is the one record of those addresses. recentModel is the copy the
// completer offers, so each change to `recent` has to be followed by setStringList.
TForm3* Form3 = nullptr;

namespace {

QFont PixelFont(const char* family, int pixels) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(pixels);
    return font;
}

QLabel* MakeLabel(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setFont(PixelFont("Tahoma", 15));
    // The disabled colour has to be given here, because a plain colour in a style sheet would also
    // apply to a disabled label. ShowOriginBox relies on it to grey out the port's label.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: transparent; } QLabel:disabled { color: #808080; }"));
    return label;
}

QLineEdit* MakeEdit(const char* text, int pixels, QWidget* parent) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setFont(PixelFont("Tahoma", pixels));
    edit->setStyleSheet(QStringLiteral(
        "QLineEdit { color: black; background: white; } QLineEdit:disabled { color: #808080; background: #c0c0c0; }"));
    return edit;
}

QPushButton* MakeButton(const char* text, QWidget* parent) {
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    // A QPushButton inside a QDialog is auto-default unless told otherwise, so both flags are
    // cleared explicitly.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8("連線到..."));
    setStyleSheet(QStringLiteral("TForm3 { background: black; }"));

    Label1 = MakeLabel("HOST", this);
    Edit1 = MakeEdit("ptt.cc", 21, this);
    Label2 = MakeLabel("Port", this);
    Edit2 = MakeEdit("23", 16, this);
    Label4 = MakeLabel("編碼", this);
    cbb1 = new QComboBox(this);
    AddEncodingChoices(cbb1);
    Label5 = MakeLabel("大小", this);
    cbb2 = new QComboBox(this);
    AddSizeChoices(cbb2);
    sizeNote = MakeLabel("", this);
    // This replaces the whole style sheet MakeLabel set, so the transparent background is
    // repeated.
    sizeNote->setStyleSheet(QStringLiteral("QLabel { color: #ff8080; background: transparent; }"));
    sizeNote->setWordWrap(true);
    sizeNote->hide();
    Label3 = MakeLabel("Origin", this);
    Edit3 = MakeEdit("", 16, this);
    Edit3->setPlaceholderText(QStringLiteral("https://host"));
    Button1 = MakeButton("連線", this);
    Button2 = MakeButton("取消", this);

    // Each box is named by its label, for screen readers.
    Label1->setBuddy(Edit1);
    Label2->setBuddy(Edit2);
    Label4->setBuddy(cbb1);
    Label5->setBuddy(cbb2);
    Label3->setBuddy(Edit3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0, 1, 3);
    layout->addWidget(Edit1, 1, 0, 1, 3);
    layout->addWidget(Label2, 2, 0);
    layout->addWidget(Label4, 2, 1);
    layout->addWidget(Label5, 2, 2);
    layout->addWidget(Edit2, 3, 0);
    layout->addWidget(cbb1, 3, 1);
    layout->addWidget(cbb2, 3, 2);
    layout->addWidget(sizeNote, 4, 0, 1, 3);
    layout->addWidget(Label3, 5, 0, 1, 3);
    layout->addWidget(Edit3, 6, 0, 1, 3);
    layout->addLayout(buttons, 7, 0, 1, 3);
    Edit1->setMinimumWidth(260);
    // The fixed size follows the layout's size hint, so the dialog grows and shrinks by itself as
    // the Origin row and sizeNote are shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a dialog frame, not sizable
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    recentModel = new QStringListModel(recent.List(), this);
    completer = new QCompleter(recentModel, this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    Edit1->setCompleter(completer);
    Edit1->installEventFilter(this);
    // While the popup is open it receives the keys, so Delete on an entry can only be caught by
    // filtering the popup as well as the box.
    completer->popup()->installEventFilter(this);
    Edit1->setFocus();
    // The starting text was set before textChanged was connected, so the first state is worked out
    // by hand.
    ShowOriginBox();
    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::ShowOriginBox);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm3::ShowRecentChoice);
    // Another size, picked or typed, withdraws the complaint; Button1Click checks the new one
    // afresh.
    connect(cbb2, &QComboBox::currentTextChanged, sizeNote, &QWidget::hide);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm3::Button2Click);
}

void TForm3::ShowOriginBox() {
    const QString address = Edit1->text().trimmed();
    const bool webSocket = address.startsWith(QStringLiteral("ws://"), Qt::CaseInsensitive) ||
                           address.startsWith(QStringLiteral("wss://"), Qt::CaseInsensitive);
    Label3->setVisible(webSocket);
    Edit3->setVisible(webSocket);
    // A scheme:// address carries its own port (or the scheme's).
    const bool scheme = address.contains(QStringLiteral("://"));
    Edit2->setEnabled(!scheme);
    Label2->setEnabled(!scheme);
}

// ShowRecentChoice comes last so that a recent address already in the host box wins over the
// defaults. The ambiguous width is kept in a member because cbb1 shows only the encoding's kind.
void TForm3::SetDefaults(const Site& defaults) {
    ambiguousWide = defaults.ambiguousWide;
    ShowEncodingKind(cbb1, defaults.encoding);
    ShowSizeChoice(cbb2, defaults.size);
    ShowRecentChoice();
}

// Runs at every change of the text but acts only when the whole trimmed text equals an entry, case
// included. A half-typed address therefore leaves the choices alone.
void TForm3::ShowRecentChoice() {
    if (!recent.List().contains(Edit1->text().trimmed())) return;
    ShowEncodingKind(cbb1, recent.EncodingOf(Edit1->text()).Kind());
    ShowSizeChoice(cbb2, recent.SizeOf(Edit1->text()));
}

// value_or looks at whether a default was set, not at its value: a stored false still overrides
// the width that Encoding(kind) has by itself.
Encoding TForm3::ChosenEncoding() const {
    const EncodingKind kind = EncodingKindIn(cbb1);
    return Encoding(kind, ambiguousWide.value_or(Encoding(kind).AmbiguousWide()));
}

std::optional<ScreenSizeChoice> TForm3::ChosenSize() const { return SizeChoiceIn(cbb2); }

// The encoding and size are read from the boxes at the time of the call, so call this before
// anything changes them. A typed size that cannot be read is remembered as a default
// ScreenSizeChoice.
void TForm3::RememberAddress(const QString& address) {
    recent.Remember(address, ChosenEncoding(), ChosenSize().value_or(ScreenSizeChoice{}));
    recentModel->setStringList(recent.List());
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == Edit1 && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
        !completer->popup()->isVisible() && !recent.List().isEmpty()) {
        // The box's text is the filter: an empty box matches every entry, while "ptt" lists the
        // entries containing it. Once the popup is visible, Down is left to it for moving through
        // the list.
        completer->setCompletionPrefix(Edit1->text());
        completer->complete();
        return true;
    }
    if (watched == completer->popup() && key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        const QModelIndex current = completer->popup()->currentIndex();
        // Delete is consumed even with no entry selected, so it does not go on to edit the host
        // box's text.
        if (!current.isValid()) return true;
        // The text is taken from the index first, since setStringList resets the model and the
        // index is no longer valid after it.
        recent.Forget(current.data().toString());
        recentModel->setStringList(recent.List());
        if (recent.List().isEmpty()) completer->popup()->hide();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Ready to type a new address over the last one.
    Edit1->setFocus();
    Edit1->selectAll();
}

// A size that cannot be read keeps the dialog open with the reason shown. The dialog ends through
// close(), not accept(), so the caller has to look at connectChosen and not at the dialog's result
// code.
void TForm3::Button1Click() {
    if (!ChosenSize()) {
        sizeNote->setText(SizeChoiceProblem());
        sizeNote->show();
        cbb2->setFocus();
        return;
    }
    connectChosen = 1;
    close();
}

void TForm3::Button2Click() {
    connectChosen = 0;
    close();
}

// QDialog's own handler would reject the dialog on Esc and press a default button on Enter, so
// these keys return before reaching it.
void TForm3::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        return;  // no cancel button: Esc does nothing
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button takes Enter as a press; in a box it does nothing.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
