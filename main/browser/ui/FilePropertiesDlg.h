// A small window with what the file system knows of one file or folder: its name, folder,
// type, size, times and permissions. The browser's properties command shows it.
#pragma once

#include <QDialog>
#include <string>

class CFilePropertiesDlg : public QDialog
{
    Q_OBJECT
public:
    CFilePropertiesDlg(const std::string& path, QWidget* parent);

    // False when the file could not be examined; error then says why.
    bool IsValid() const { return m_valid; }
    const std::string& Error() const { return m_error; }

    // "rwxr-x---" for the permission bits of mode.
    static std::string PermissionText(unsigned mode);

private:
    bool m_valid = false;
    std::string m_error;
};
