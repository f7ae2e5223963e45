// The About box: the product picture with links to the maker's web site and forum, a text label
// and the program's version drawn over it.
#pragma once

#include <QDialog>
#include <QRect>
#include <cstdint>
#include <string>

// Dialog, controls and resources of the About box.
enum : int
{
    IDD_ABOUTBOX = 2004,
    IDC_ABOUT_PICTURE = 1178,
    IDC_ABOUT_WEB_LINK = 1179,
    IDC_ABOUT_FORUM_LINK = 1180,
    IDC_ABOUT_LABEL = 1655,
    IDC_ABOUT_VERSION = 1097,
    IDC_ABOUT_PLACE_HOLDER = 1222,
};
enum : uint32_t
{
    IDB_ABOUT_PICTURE = 3034,
    IDI_ABOUT = 500,
};

class CqvHyperLink;

class CAboutDlg : public QDialog
{
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    int DoModal() { return exec(); }

    // Fills the version label's template text with these numbers (the constructor uses the
    // program's own version).
    void SetVersion(int major, int minor, int build);

    // The template text with its "%d" conversions replaced by the numbers in turn and "%%" by
    // "%"; any other '%' stays as it is, so a translated template can never misread its
    // arguments.
    static std::string FormatVersionText(const std::string& format, int major, int minor,
                                         int build);

    // Where label 1655 and the place holder stand in the template, before the version label
    // takes the label's place and the label the place holder's (each fitted to its text there).
    static QRect TemplateLabelRect();
    static QRect TemplatePlaceHolderRect();

private:
    CqvHyperLink* m_version = nullptr;
    std::string m_versionFormat;
};
