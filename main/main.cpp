// The entry of lumbra: the Qt application, then the start-up of the application object.
#include "main/core/LumbraApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    CLumbraApp app;
    int code = 0;
    if (app.InitInstance())
        code = qtApp.exec();
    const int exitCode = app.ExitInstance();
    return code != 0 ? code : exitCode;
}
