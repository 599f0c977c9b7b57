#include "Unit1.h"
#include "application.h"

int main(int argc, char** argv)
{
    // Made before any view window, so OpenCV's windows share it.
    ostrevim::Application application(argc, argv);
    try {
        ostrevim::TForm1 form;
        form.show();
        application.exec();
    } catch (...) {
        ostrevim::ShowCurrentException();
    }
    return 0;
}
