// The settings archive as the user meets it in the process started with "/export" or
// "/import": the choice of what to export, the archive's file dialog, the job under a progress
// window with Cancel, and the failure messages.
#pragma once

#include <QDialog>

class QCheckBox;
struct SettingsArchivePlaces;
namespace platform {
class InstanceChecker;
}

enum : int
{
    IDD_EXPORT_SETTINGS = 2093,
    IDC_EXPORT_REGISTRY = 1765,
    IDC_EXPORT_ALBUMS = 1766,
    IDC_EXPORT_CATALOGUE = 1767,
    IDC_EXPORT_HISTORY = 1768,
    IDC_EXPORT_STATIC_SEPARATOR = 1414,
    IDC_EXPORT_SEPARATOR = 1191,
};

class CExportSettingsDlg : public QDialog
{
public:
    explicit CExportSettingsDlg(QWidget* parent = nullptr);
    int DoModal() { return exec(); }

    bool settings = true;
    bool albums = true;
    bool catalogue = false;
    bool history = true;

private:
    // Takes the boxes; ends as cancelled when none is ticked.
    void OnOK();

    QCheckBox* m_boxes[4] = {};
};

// The program's own places of the archive's parts.
SettingsArchivePlaces CurrentSettingsArchivePlaces();

// The whole export and import, modal over owner; they return when done. False when the archive
// could not be written or read (the user was told); a choice the user cancelled is no failure.
bool RunSettingsExport(QWidget* owner);
bool RunSettingsImport(QWidget* owner);

// Asks every running instance of the user (the published one, then those started with
// "/forcemulti") to quit and waits for their end under a progress window with Cancel. True once
// each has ended (or none runs); false when one stays because the user kept work open in it, or
// does not take the request within platform::kInstanceAnswerLimitMs (the user is told that
// nothing was imported or exported), or the wait was cancelled (the request, and a question
// it put in the running instance, are withdrawn).
bool WaitForRunningInstanceEnd(QWidget* owner, const platform::InstanceChecker& checker,
                               bool importing);
