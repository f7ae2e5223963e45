// The program's small questions: a description and shooting date for pictures being
// downloaded or renamed (shown one at a time), and one line of text. The question for a date
// with a time is the widget kit's (SelectDateTimeDlg.h).
#pragma once

#include <QDialog>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/OleDate.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/core/ui/SelectDateTimeDlg.h"
#include "main/download/TransferItem.h"

class CCardThumbnails;
class CHistoryCombo;
class CImagePreview;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Dialog numbers, control ids and commands of the prompts.
enum : int
{
    IDD_PROMPT_DESCRIPTION = 2002,
    IDD_STRING_PROMPT = 2011,

    IDC_PROMPT_DESCRIPTION = 1022,
    IDC_PROMPT_DATE = 1023,
    IDC_PROMPT_PREVIEW = 1062,
    IDC_PROMPT_PREVIEW_FRAME = 1764,
    IDC_PROMPT_PREVIOUS = 1761,
    IDC_PROMPT_COUNTER = 1763,
    IDC_PROMPT_NEXT = 1352,
    IDC_PROMPT_DESCRIPTION_LABEL = 1315,
    IDC_PROMPT_DATE_LABEL = 1316,
    // Confirms the values for this and every remaining picture.
    ID_PROMPT_OK_FOR_ALL = 32788,
    // Puts the caller's proposed values back.
    ID_PROMPT_PROPOSED = 32789,

    IDC_STRING_PROMPT_TEXT = 1033,

    IDI_PROMPT = 500,
};

// What CPromptDlg::Ask returns.
enum PromptResult : int
{
    PromptCancelled = 0,
    PromptConfirmed = 1,
    PromptConfirmedForAll = 2,
};

// Where the description history is kept and how many entries it keeps.
inline constexpr const char* kPromptHistorySection = "General";
inline constexpr const char* kPromptHistoryPrefix = "Description History";
inline constexpr int kPromptHistoryLimit = 20;
inline constexpr const char* kPromptPlacementKey = "Prompt Desc Placement";

// Asks for a description and a shooting date while showing the pictures concerned, with a
// history of earlier descriptions. The download and the batch renamer ask it for the
// description token of their masks.
class CPromptDlg : public CResizableDlg
{
    Q_OBJECT
public:
    // titleId: the text appended to the caption after " - ".
    CPromptDlg(int titleId, QWidget* parent);
    ~CPromptDlg() override;

    // The pictures shown (copied), where their thumbnails come from (may be null), and whether
    // the user may step through them. The first picture becomes the current one. The files of
    // a card or folder back-end are read on a worker thread with the full thumbnail loader; a
    // camera is asked in line.
    void SetImages(const TransferItemList& images, ITransferer* source, bool navigation);
    // What reads a card file's thumbnail on the worker thread (the card back-end's own maker
    // unless set).
    void SetCardThumbnailMaker(std::function<QImage(const std::string&)> maker);
    // Values that ID_PROMPT_PROPOSED puts back; enables that command.
    void SetInitialValues(const OleDate& date, const std::string& description);
    // Whether the date may be changed and whether the question may be cancelled (the batch
    // renamer switches both off). Both are on by default.
    void SetDateEnabled(bool enabled) { m_dateEnabled = enabled; }
    void SetCancelEnabled(bool enabled) { m_cancelEnabled = enabled; }

    // Shows the dialog modally with these values. 0 after Cancel, the values unchanged;
    // otherwise the values are written back and 1 (OK) or 2 (confirmed for this and every
    // remaining picture) is returned.
    int Ask(OleDate& date, std::string& description);

    // The 1-based position of the picture shown.
    int CurrentIndex() const { return m_index; }
    // True when the description holds none of / \ : * ? " < > |.
    static bool IsValidDescription(const std::string& description);

protected:
    void showEvent(QShowEvent* event) override;

public slots:
    void accept() override;
    void reject() override;

private:
    void InitDialog();
    void FillControls();
    bool TakeValues();
    void Confirm(int resultCode);
    void UseProposedValues();
    void Step(int delta);
    void UpdatePreview();
    void ShowPreview(const QImage& thumbnail);
    void UpdateNavigation();

    int m_titleId;
    CHistoryCombo* m_description = nullptr;
    QDateTimeEdit* m_datePicker = nullptr;
    CImagePreview* m_preview = nullptr;
    QWidget* m_previewFrame = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_okForAll = nullptr;
    QPushButton* m_proposed = nullptr;
    QPushButton* m_cancel = nullptr;

    std::string m_descriptionValue;
    OleDate m_date;
    TransferItemList m_images;
    int m_index = 0;
    ITransferer* m_source = nullptr;
    // Card files' thumbnails, and the ticket of the one the preview waits for (0: none).
    std::unique_ptr<CCardThumbnails> m_cardThumbnails;
    uint64_t m_awaitedThumbnail = 0;
    bool m_dateEnabled = true;
    bool m_cancelEnabled = true;
    bool m_proposedValues = false;
    bool m_navigation = false;
    OleDate m_proposedDate{0.0, OleDate::Valid};
    std::string m_proposedDescription;
    int m_resultCode = 0;
};

// Asks for one line of text under a title: renaming files and naming albums and favourites.
class CStringPromptDlg : public QDialog
{
    Q_OBJECT
public:
    // With selectNamePart, a file name shows with its name part selected (photo of photo.jpg).
    CStringPromptDlg(int titleId, const std::string& text, bool selectNamePart, QWidget* parent);

    // IDOK or IDCANCEL. After IDOK Text() holds what the user typed, unchanged.
    int DoModal();
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

    // Where the first selection ends (in characters): the end of the text, or with
    // selectNamePart the last "." when that "." lies in the last path component.
    static int SelectionEnd(const QString& text, bool selectNamePart);

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* m_edit = nullptr;
    std::string m_text;
    bool m_selectNamePart;
};
