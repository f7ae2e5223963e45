// Shows the picture that is on the clipboard and saves it as a picture file. The image
// browser keeps one instance for the whole run and opens it from its clipboard command.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

class CImagePreview;
class CStaticSeparator;
class CqvImage;

inline constexpr int IDD_SAVE_CLIPBOARD = 2036;
inline constexpr int IDC_SAVE_CLIPBOARD_PREVIEW = 1062;
inline constexpr int IDC_SAVE_CLIPBOARD_CAPTION = 1353;

class CSaveClipBoardDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSaveClipBoardDlg(QWidget* parent = nullptr);
    ~CSaveClipBoardDlg() override;

    // Shows the clipboard's picture modally: IDOK once the picture was written, or
    // IDCANCEL. With no picture on the clipboard the dialog never shows and gives IDCANCEL.
    int DoModal();

    // Reads the clipboard's picture into a new 24-bit colour image and shows it, freeing the
    // one shown before. False when the clipboard holds no picture of positive size; the
    // dialog then ends with IDCANCEL (an open one closes).
    [[nodiscard]] bool LoadClipboardImage();

    // The image browser's command: an open dialog shows the clipboard's current picture,
    // otherwise the dialog is shown modally.
    void OnClipboardCommand();

    // The picture shown, or null.
    const CqvImage* Picture() const { return m_picture.get(); }
    CImagePreview* Preview() const { return m_preview; }
    // The name proposed when saving: the last name chosen during this run.
    const std::string& SavePath() const { return m_savePath; }

public slots:
    // Saves through the picture file dialog; once written, frees the picture and ends with
    // IDOK. A cancelled question or a failed write (reported with its path) leaves the dialog
    // open with its picture.
    void accept() override;
    // Frees the picture and ends with IDCANCEL.
    void reject() override;

private:
    void ClearPreview();

    CImagePreview* m_preview = nullptr;
    CStaticSeparator* m_caption = nullptr;
    std::unique_ptr<CqvImage> m_picture;
    std::string m_savePath;
};
