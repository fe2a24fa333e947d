// The entry point: the application object, the three forms, the message loop.
// An error during start-up goes to the error box like any other.
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"
#include "app_error_box.h"

#include "render/fonts.h"

int main(int argc, char** argv) {
    ZbbsApplication application(argc, argv);
    try {
        InstallFontSubstitutions();
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);
        Form3 = new TForm3(Form1);
        Form1->show();
        ZbbsApplication::exec();
    } catch (...) {
        ShowCurrentError();
    }
    delete Form1;  // the dialogs go with it; an open connection closes
    return 0;
}
