// The download that the kill test stops with SIGKILL at a random moment: one plain download of
// the card into the destination, keeping the card's folders, copying or moving. Started by the
// test with its private home, so it reads and writes only the test's settings.
// Usage: transfer_kill_child <card> <destination> copy|move
#include <QApplication>

#include <cstdio>
#include <string>

#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <card> <destination> copy|move\n", argv[0]);
        return 2;
    }
    QApplication qtApp(argc, argv);
    CqvApp app;
    if (!app.InitApp("")) return 3;
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
    app.WriteProfileString("Transfer", "Source", argv[1]);
    app.WriteProfileString("Transfer", "Destination", argv[2]);
    CFileTransferer engine;
    engine.ApplySettings();
    if (!engine.ListCameraFiles(false)) return 4;
    return engine.TransferFiles(std::string(argv[3]) == "move", false) ? 0 : 5;
}
