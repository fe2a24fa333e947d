// The About dialog: closes with OK (click or Enter), Esc or the frame's close box.
#include "app/Unit2.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "zbbs_version.h"

// Builds a fixed-size dialog from two stacked parts, a black band with the program's name and
// version and an OK button below it. The widgets hang off the dialog as Qt children, so they are
// deleted with it, and a click on the button ends in close().
TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    Shape1 = new QFrame(this);
    // The style sheet's #Shape1 selector matches by object name, so without this name the band
    // would not turn black.
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setStyleSheet(QStringLiteral("#Shape1 { background: black; }"));
    // The version of this build, the one the package carries.
    Label1 = new QLabel(QStringLiteral("Zezudoz's BBS Client v") + QString::fromUtf8(ZbbsVersion), Shape1);
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPixelSize(16);
    Label1->setFont(verdana);
    Label1->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    auto* band = new QVBoxLayout(Shape1);
    band->setContentsMargins(24, 24, 24, 24);
    band->addWidget(Label1, 0, Qt::AlignCenter);

    btn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
    btn1->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->addWidget(Shape1);
    layout->addWidget(btn1, 0, Qt::AlignHCenter);
    // Holds the window at the layout's size hint: a longer version string widens it, and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    connect(btn1, &QPushButton::clicked, this, &TForm2::btn1Click);
}

void TForm2::btn1Click() { close(); }
