// The navigation-bar editor of the web gallery wizard: whether a bar shows at the top and the
// bottom of the index pages or the picture pages, which of its nine buttons it holds, and each
// button's label and picture.
#pragma once

#include <QDialog>

#include "main/publishing/WebGallerySettings.h"

class CFilenameEdit;
class CImagePreview;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

inline constexpr int IDD_WEBWIZ_NAVIGATION = 2043;
inline constexpr int IDC_NAVBAR_LIST = 1018;
inline constexpr int IDC_NAVBAR_LABEL = 1559;
inline constexpr int IDC_NAVBAR_PICTURE = 1489;
inline constexpr int IDC_NAVBAR_BROWSE = 1109;
inline constexpr int IDC_NAVBAR_CLEAR = 1496;
inline constexpr int IDC_NAVBAR_PREVIEW = 1240;
inline constexpr int IDC_NAVBAR_TOP = 1571;
inline constexpr int IDC_NAVBAR_BOTTOM = 1493;
inline constexpr int IDC_NAVBAR_KEEP_PLACE = 1538;

// The list's items, in the order of the bar: Home, Slideshow, Index, First, Previous, Next,
// Last, the picture list and the position.
inline constexpr int kNavBarItems = 9;
inline constexpr int kNavBarListItem = 7;
inline constexpr int kNavBarPositionItem = 8;

class CWebWizNavigationDlg : public QDialog
{
    Q_OBJECT
public:
    // indexMode: the bar of the index pages, which has no slideshow button to change.
    CWebWizNavigationDlg(QWidget* parent, bool indexMode);

    // The bar edited: the caller puts its bar here before the dialog runs and takes it back
    // after OK.
    NavigationBarSettings bar;

    // QDialog::Accepted after OK.
    int DoModal();
    void accept() override;

    QListWidget* List() const { return m_list; }
    CImagePreview* Preview() const { return m_preview; }

private:
    void BuildControls();
    void OnSelect();
    void OnLabelEdited();
    void OnBrowse();
    void OnClear();
    void ShowPicture();
    int Selected() const;

    bool m_indexMode;
    QListWidget* m_list = nullptr;
    QLineEdit* m_label = nullptr;
    CFilenameEdit* m_picture = nullptr;
    QPushButton* m_browse = nullptr;
    QPushButton* m_clear = nullptr;
    CImagePreview* m_preview = nullptr;
    QCheckBox* m_top = nullptr;
    QCheckBox* m_bottom = nullptr;
    QCheckBox* m_keepPlace = nullptr;
};
