// TForm2: the About dialog, a name band and an OK button.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    QFrame* Shape1;  // black band behind the name
    QLabel* Label1;
    QPushButton* btn1;  // OK, the default button

    void btn1Click();
};

extern TForm2* Form2;
