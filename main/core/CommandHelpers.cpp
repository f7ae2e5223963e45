/*
 * Gives windows one shared way to show the program's name and version, run the download dialog and
 * ask for the preferences. Each function works modally over the parent it is given and keeps no
 * state of its own.
 */
#include "main/core/CommandHelpers.h"

#include "framework/QvRegistryHelper.h"
#include "framework/ResourceUi.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/Unavailable.h"
#include "main/download/DownloadDlg.h"
#include "main/download/FileTransferer.h"

#include <QMessageBox>

void ShowAboutBox(QWidget* parent)
{
    uint16_t major = 0, minor = 0, third = 0;
    GetAppVersion(major, minor, third);
    // Falls back to a fixed name when the text resource is empty.
    const QString product = ResText(128).isEmpty() ? QStringLiteral("lumbra") : ResText(128);
    QMessageBox::about(parent, product,
                       QStringLiteral("%1 %2.%3.%4").arg(product).arg(major).arg(minor).arg(third));
}

void RunDownloadDialog(QWidget* parent, const std::string& source)
{
    CDownloadDlg dialog(parent);
    // An empty source means the configured camera, so the shared transferer takes over the
    // settings before the dialog runs.
    if (!source.empty())
        dialog.SetSource(source);
    else
        GetFileTransferer().ApplySettings();
    dialog.DoModal();
}

bool ShowPreferences(int, QWidget* parent)
{
    // Watchers save first, so the pages would read fresh values.
    COptionsWatcher::BroadcastSave();
    ShowUnavailable("The preferences", parent);
    return false;
}
