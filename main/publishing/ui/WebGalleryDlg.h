// The one-dialog web gallery: the pictures chosen in the browser become a web gallery in a
// built-in or installed style, with a title, a folder and a few simple choices. The gallery is
// written into a folder, previewed in the web browser from a temporary folder, or uploaded by
// FTP.
#pragma once

#include <QDialog>

#include <map>
#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/publishing/GalleryStyle.h"
#include "main/publishing/WebGallerySettings.h"
#include "main/publishing/ui/WebGalleryRun.h"

class CCheckBoxSeparator;
class CFilenameEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

inline constexpr int IDD_WEB_GALLERY = 2045;
inline constexpr int IDC_GALLERY_STYLE = 1549;
inline constexpr int IDC_GALLERY_STYLE_PREVIEW = 1240;
inline constexpr int IDC_GALLERY_TITLE = 1280;
inline constexpr int IDC_GALLERY_TITLE_MARKER = 1578;
inline constexpr int IDC_GALLERY_SUBFOLDER_MARKER = 1579;
inline constexpr int IDC_GALLERY_TARGET = 1001;
inline constexpr int IDC_GALLERY_BROWSE = 1109;
inline constexpr int IDC_GALLERY_SUBFOLDER = 1550;
inline constexpr int IDC_GALLERY_THUMB_SIZE = 1557;
inline constexpr int IDC_GALLERY_IMAGE_SIZE = 1448;
inline constexpr int IDC_GALLERY_CAPTION = 1258;
inline constexpr int IDC_GALLERY_ROLLOVER = 1259;
inline constexpr int IDC_GALLERY_SLIDESHOW = 1268;
inline constexpr int IDC_GALLERY_DELAY = 1237;
inline constexpr int IDC_GALLERY_UPLOAD = 1748;
inline constexpr int IDC_GALLERY_FTP_SETTINGS = 1741;
inline constexpr int IDC_GALLERY_HOME_URL = 1238;
inline constexpr int IDC_GALLERY_COLORS = 1746;
inline constexpr int IDC_GALLERY_CAPTIONS = 1358;
inline constexpr int IDC_GALLERY_PREVIEW = 1589;
inline constexpr int IDC_GALLERY_MORE_STYLES = 1605;

class CWebGalleryDlg : public QDialog
{
    Q_OBJECT
public:
    // Lists the styles of stylesFolder (ending in '/') and loads the dialog's settings.
    explicit CWebGalleryDlg(QWidget* parent,
                            const std::string& stylesFolder = GalleryStylesFolder());
    // Removes the folders the previews were written to.
    ~CWebGalleryDlg() override;

    // The pictures to publish; the opener fills it before the dialog runs.
    std::vector<std::string> files;
    // How a finished gallery is uploaded: the FTP folder upload unless replaced.
    GalleryFolderUpload upload;

    // Generates the gallery: into the chosen folder, or into a temporary folder for a preview
    // (opened in the web browser) or an upload. False when refused, cancelled or failed.
    bool Generate(bool preview, bool upload);

    // The installed styles by their place in the style list (from kBuiltInGalleryStyles).
    const std::map<int, GalleryStyle>& Styles() const { return m_styles; }
    // The record the runs fill; kept while the dialog lives.
    const WebGallerySettings& Settings() const { return m_settings; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    // Members to controls and back.
    void WriteControls();
    void ReadControls();
    void UpdateEnabling();
    void OnStyleChanged();
    void ShowStylePreview();
    void OnBrowse();
    void OnColors();
    void OnCaptions();
    void OnPreview();

    std::string m_stylesFolder;
    WebGallerySettings m_settings;
    WebGalleryDlgOptions m_options;
    CqvSerializer m_serializer;
    std::map<int, GalleryStyle> m_styles;
    // Styles refused for unsafe paths, told once when the dialog first shows.
    std::vector<std::string> m_refusedStyles;
    std::vector<std::string> m_previewFolders;
    bool m_shown = false;

    QComboBox* m_style = nullptr;
    QLabel* m_preview = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_titleMarker = nullptr;
    QLabel* m_subfolderMarker = nullptr;
    CFilenameEdit* m_target = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_subfolder = nullptr;
    QComboBox* m_thumbSize = nullptr;
    QComboBox* m_imageSize = nullptr;
    QComboBox* m_caption = nullptr;
    QComboBox* m_rollover = nullptr;
    CCheckBoxSeparator* m_slideshow = nullptr;
    QSpinBox* m_delay = nullptr;
    QCheckBox* m_upload = nullptr;
    QPushButton* m_ftpSettings = nullptr;
    QLineEdit* m_homeUrl = nullptr;
    QPushButton* m_colors = nullptr;
};
