// The window in which the user sees every EXIF tag of a picture, grouped by directory, and edits
// twelve of them (description, make, model, orientation, the three dates, artist, copyright,
// the EXIF image size and the user comment), with a comment box beside the grid and the choice
// to rebuild or remove the embedded thumbnail. It works on a list of pictures: with a current
// picture, Previous and Next step through the list and write the picture being left; without
// one, only the comment and the thumbnail choice apply, to each listed picture on OK.
#pragma once

#include "main/core/UnsavedWork.h"
#include "main/core/ui/ResizableDlg.h"
#include <string>
#include <vector>

#include "main/metadata/ExifInfo.h"
#include "main/metadata/ui/WriteQuestions.h"

class QTreeWidget;
class QTreeWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class CImagePreview;

// Dialog template and controls of the EXIF view.
enum : int
{
    IDD_EXIF_VIEW = 2008,
    IDC_EXIF_VIEW_GRID = 1026,
    IDC_EXIF_VIEW_PREVIEW = 1062,
    IDC_EXIF_VIEW_COMMENT = 1260,
    IDC_EXIF_VIEW_THUMB_KEEP = 1272,
    IDC_EXIF_VIEW_THUMB_REBUILD = 1274,
    IDC_EXIF_VIEW_THUMB_REMOVE = 1275,
    IDC_EXIF_VIEW_PREVIOUS = 1360,
    IDC_EXIF_VIEW_NEXT = 1361,
};

// One tag the view lets the user edit.
struct ExifEditableTag
{
    enum Kind : int
    {
        Text = 1,
        LongText = 2,
        Integer = 3,
        Choice = 5,
        DateTime = 8,
    };
    int tag = 0;
    int kind = Text;
    int row = -1;         // grid row handle, -1 when the grid has no row for the tag
    int directory = 0;    // 0 IFD0, 1 EXIF
    int integerSize = 4;  // bytes of an integer value
    std::string name;
    std::vector<std::string> options;  // choice kind only
    std::string oldValue;
    std::string newValue;
};

class CExifView : public CResizableDlg, public IUnsavedWork
{
    Q_OBJECT
public:
    // Thumbnail choices, in the order of the radio group.
    enum ThumbnailChoice : int
    {
        KeepThumbnail = 0,
        RebuildThumbnail = 1,
        RemoveThumbnail = 2,
    };
    // Grid sections, one per directory.
    static constexpr int kSections = 4;

    // With a current picture: the first entry equal to path, or none when no entry is.
    CExifView(const std::string& path, const std::vector<std::string>& files, QWidget* parent);
    // Several pictures and no current one: the comment box starts with their common comment.
    CExifView(const std::vector<std::string>& files, QWidget* parent);
    ~CExifView() override;

    // A hidden view never shows itself and keeps no placement; others borrow its captions.
    void SetHidden(bool hidden);
    bool IsHidden() const { return m_hidden; }
    void setVisible(bool visible) override;

    // Ends at once with Rejected when the list is empty.
    int exec() override;

    const std::vector<ExifEditableTag>& TagTable() const { return m_tags; }
    // The current path, empty when there is none.
    std::string CurrentFile() const;
    QTreeWidget* Grid() const { return m_grid; }
    // The grid row of a handle, null for -1 or an unknown handle.
    QTreeWidgetItem* Row(int handle) const;
    // The table entry of a tag in a directory, null when the table has none.
    const ExifEditableTag* FindTag(int tag, int directory) const;

    // Loads the picture's EXIF into the view's summary and returns its user comment.
    std::string ReadComment(const std::string& path);

    // Edits not yet written (a row, the comment or the thumbnail choice) are work a quit would
    // lose: the quit asks first.
    bool HasUnsavedWork() override;
    bool ConfirmDiscardForQuit() override;
    // Cancel, Escape and the close box: edits are thrown away only after a question.
    void reject() override;

protected:
    // Alt with the mnemonic of Previous or Next runs that command when it is enabled and is
    // consumed in any case, wherever the focus is in the window. Also draws the text of the
    // empty grid.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildTagTable();
    void SetUp();
    void ShowCurrent();
    WriteStep ApplyChanges();
    // Whether the window holds an edit that the apply step would write.
    bool PendingChanges() const;
    void OnPrevious();
    void OnNext();
    void OnOK();
    void OnCommentChanged();
    void OnGridItemChanged(QTreeWidgetItem* item, int column);
    void SelectAllComment();
    // The text of an empty grid, drawn over its viewport.
    void DrawEmptyGridText();
    void LoadChoice();
    int StoredChoice() const;

    int AddRow(QTreeWidgetItem* section, const std::string& name, const std::string& value,
               int kind, bool editable, bool undefined);
    // The row's value as the tag's text; false for an undefined or unreadable value.
    bool RowValue(const ExifEditableTag& entry, std::string& value) const;

    std::vector<std::string> m_files;
    size_t m_current;  // m_files.size() when there is no current picture
    CExifInfo m_info;
    std::string m_comment;
    std::string m_initialComment;
    int m_thumbnailChoice = KeepThumbnail;
    // Read-only pictures a remembered No left alone during the command in hand, told at its end.
    std::vector<std::string> m_leftReadOnly;
    // The quit has had its answer: the window closes without asking again.
    bool m_discardConfirmed = false;
    bool m_hidden = false;
    bool m_mirroring = false;
    std::vector<ExifEditableTag> m_tags;
    std::vector<QTreeWidgetItem*> m_rows;
    QTreeWidgetItem* m_sections[kSections] = {};

    QTreeWidget* m_grid = nullptr;
    QPlainTextEdit* m_commentBox = nullptr;
    QRadioButton* m_keep = nullptr;
    QRadioButton* m_rebuild = nullptr;
    QRadioButton* m_remove = nullptr;
    char m_previousMnemonic = 0;
    char m_nextMnemonic = 0;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    CImagePreview* m_preview = nullptr;
    // Last, so that the view leaves the quit's list before any of it is taken down.
    CUnsavedWorkRegistration m_unsavedWork{this};
};

// Shows the EXIF view modally: with path as the current picture when the list holds it, else
// on all listed pictures at once.
void ShowExifView(const std::string& path, const std::vector<std::string>& files, QWidget* owner);
