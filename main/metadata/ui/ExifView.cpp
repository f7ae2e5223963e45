/*
 * Shows the EXIF tags, comment and embedded thumbnail of pictures in a dialog and writes the
 * user's edits back. The index m_current selects the mode: below m_files.size() it names the one
 * picture on view, while equal to it means that several pictures share one comment and one
 * thumbnail choice. ShowCurrent loads a picture into m_info and ties the entries of m_tags to grid
 * rows through handles. ApplyChanges collects the edits from the widgets and writes through that
 * same m_info, so the picture must have been loaded before it runs. Previous, Next and OK all go
 * through ApplyChanges, whereas Cancel ends in reject, which asks before dropping edits. The user
 * comment can be edited in the box and in its grid row, and m_mirroring keeps the two from
 * answering each other endlessly.
 */
#include "framework/TiffTags.h"
#include "main/metadata/ui/ExifView.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QApplication>
#include <QKeySequence>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>

#include "framework/FileTimeKeeper.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/WaitCursor.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "main/metadata/ui/OwnerFocus.h"
#include "main/metadata/ui/WriteQuestions.h"
#include "resources/TextIds.h"

namespace {

// Directory numbers double as indexes into m_sections and as the ifd of a loaded line. The order
// of the titles in ShowCurrent fixes their meaning: 0 is IFD0, 1 EXIF, 2 the thumbnail and 3 the
// maker note.
constexpr int kExifDirectory = 1;
constexpr int kMakerNoteDirectory = 3;
constexpr const char* kDateFormat = "%Y:%m:%d %H:%M:%S";

// Data kept on a grid row: its kind, whether it still has no value, the value it was shown
// with (a differing value is drawn in bold) and its handle.
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kUndefinedRole = Qt::UserRole + 2;
constexpr int kLoadedRole = Qt::UserRole + 3;
constexpr int kHandleRole = Qt::UserRole + 4;

const QColor kGridBackground(247, 243, 233);
const QColor kSectionColour(182, 210, 189);
const QColor kEditableText(0, 128, 64);

std::string ToStd(const QString& text) { return text.toUtf8().toStdString(); }
QString ExifViewToQ(const std::string& text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}

// A decimal integer, leading blanks allowed; false when the text does not start with one.
bool ReadInteger(const std::string& text, long& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    // Parsing stops at the first character that is no digit, so "4032 px" gives 4032. Text without
    // a number still sets value, to 0, and callers that ignore the result rely on that.
    value = std::strtol(start, &end, 10);
    return end != start;
}

// Gives integers one spelling, so that a loaded value and an edited one can be compared as text:
// "0042" is read as 42 and comes back as "42".
std::string FormatInteger(long value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return text;
}

}  // namespace

CExifView::CExifView(const std::string& path, const std::vector<std::string>& files,
                     QWidget* parent)
    : CResizableDlg(IDD_EXIF_VIEW, parent), m_files(files), m_current(files.size())
{
    // The first match wins if a path is listed twice. A path that is not in the list leaves
    // m_current at m_files.size(), which is the mode for several pictures.
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i] == path) {
            m_current = i;
            break;
        }
    // The table has to exist before SetUp, because SetUp may call ShowCurrent, which walks m_tags
    // to decide which rows can be edited.
    BuildTagTable();
    m_info.ExifFile().SetUpdateDateTime(false);
    m_info.ExifFile().SetUpdatePixelSize(false);
    SetUp();
}

// Opens the view on several pictures: m_current stays at files.size(), and each file is loaded
// once just to compare comments. With the comments "a", "a", "b" the box starts with the text
// saying they differ; with "a", "a", "a" it starts with "a".
CExifView::CExifView(const std::vector<std::string>& files, QWidget* parent)
    : CResizableDlg(IDD_EXIF_VIEW, parent), m_files(files), m_current(files.size())
{
    BuildTagTable();
    m_info.ExifFile().SetUpdateDateTime(false);
    m_info.ExifFile().SetUpdatePixelSize(false);
    bool allEqual = true;
    std::string first;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const std::string comment = ReadComment(m_files[i]);
        if (i == 0)
            first = comment;
        else if (comment != first)
            allEqual = false;
    }
    m_initialComment = allEqual ? first : ToStd(ResText(IDS_EXIF_COMMENTS_DIFFER));
    // This covers pictures that all lack a comment, and an empty list too. ApplyChanges and
    // PendingChanges recognise the text later, so it must stay the same resource string in all
    // three places.
    if (m_initialComment.empty()) m_initialComment = ToStd(ResText(IDS_EXIF_NO_COMMENTS));
    m_comment = m_initialComment;
    SetUp();
}

CExifView::~CExifView() = default;

// Lists the tags the user may edit, each identified by tag number and directory together. Loaded
// tags that are not in this table get a plain row without a handle in m_tags, so they are
// displayed but not written. The kind of an entry decides how RowValue checks its text and which
// setter ApplyChanges uses.
void CExifView::BuildTagTable()
{
    using K = ExifEditableTag;
    struct Entry
    {
        int tag;
        const char* name;
        int directory;
        int kind;
    };
    static const Entry kTable[] = {
        {tifftags::kTagImageDescription, "Image Description", 0, K::Text},
        {tifftags::kTagMake, "Make", 0, K::Text},
        {tifftags::kTagModel, "Model", 0, K::Text},
        {tifftags::kTagOrientation, "Orientation", 0, K::Choice},
        {tifftags::kTagDateTime, "Last Modification Date", 0, K::DateTime},
        {tifftags::kTagArtist, "Artist", 0, K::Text},
        {tifftags::kTagCopyright, "Copyright", 0, K::Text},
        {tifftags::kTagDateTimeOriginal, "Image Capture Date", 1, K::DateTime},
        {tifftags::kTagDateTimeDigitized, "Image Digitized Date", 1, K::DateTime},
        {tifftags::kTagPixelXDimension, "Exif Image Width", 1, K::Integer},
        {tifftags::kTagPixelYDimension, "Exif Image Height", 1, K::Integer},
        {tifftags::kTagUserComment, "User Comment", 1, K::LongText},
    };
    m_tags.clear();
    for (const Entry& e : kTable) {
        ExifEditableTag tag;
        tag.tag = e.tag;
        tag.name = e.name;
        tag.directory = e.directory;
        tag.kind = e.kind;
        // The orientation offers nine values, one more than the standard defines.
        if (e.tag == tifftags::kTagOrientation)
            for (int i = 1; i <= 9; ++i) tag.options.push_back(std::to_string(i));
        m_tags.push_back(tag);
    }
}

void CExifView::SetUp()
{
    setWindowTitle(ResText(IDS_EXIF_VIEW_TITLE));
    setWindowIcon(ResIcon(500));
    SetPlacementKey("General", "Exif View Placement");
    ReturnFocusToOwnerOnClose(this);

    m_grid = new QTreeWidget(this);
    SetControlId(m_grid, IDC_EXIF_VIEW_GRID);
    m_grid->setColumnCount(2);
    m_grid->setHeaderLabels({ResText(IDS_EXIF_COLUMN_TAG), ResText(IDS_EXIF_COLUMN_VALUE)});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setRootIsDecorated(false);
    QPalette look = m_grid->palette();
    look.setColor(QPalette::Base, kGridBackground);
    m_grid->setPalette(look);
    // An empty grid says why it is empty (see DrawEmptyGridText).
    m_grid->viewport()->installEventFilter(this);
    // Only the value column is edited, and only on rows that allow it.
    connect(m_grid, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item->flags() & Qt::ItemIsEditable) m_grid->editItem(item, 1);
    });
    connect(m_grid, &QTreeWidget::itemChanged, this, &CExifView::OnGridItemChanged);

    m_commentBox = new QPlainTextEdit(this);
    SetControlId(m_commentBox, IDC_EXIF_VIEW_COMMENT);
    connect(m_commentBox, &QPlainTextEdit::textChanged, this, &CExifView::OnCommentChanged);

    m_preview = new CImagePreview(this);
    SetControlId(m_preview, IDC_EXIF_VIEW_PREVIEW);
    m_preview->setMinimumSize(120, 96);

    auto* thumbBox = new QGroupBox(ResText(IDS_EXIF_THUMB_LABEL), this);
    m_keep = new QRadioButton(ResText(IDS_EXIF_THUMB_KEEP), thumbBox);
    m_rebuild = new QRadioButton(ResText(IDS_EXIF_THUMB_REBUILD), thumbBox);
    m_remove = new QRadioButton(ResText(IDS_EXIF_THUMB_REMOVE), thumbBox);
    SetControlId(m_keep, IDC_EXIF_VIEW_THUMB_KEEP);
    SetControlId(m_rebuild, IDC_EXIF_VIEW_THUMB_REBUILD);
    SetControlId(m_remove, IDC_EXIF_VIEW_THUMB_REMOVE);
    auto* thumbLayout = new QVBoxLayout(thumbBox);
    thumbLayout->addWidget(m_keep);
    thumbLayout->addWidget(m_rebuild);
    thumbLayout->addWidget(m_remove);

    auto* commentBox = new QGroupBox(ResText(IDS_EXIF_COMMENT_LABEL), this);
    auto* commentLayout = new QVBoxLayout(commentBox);
    commentLayout->addWidget(m_commentBox);

    m_previous = new QPushButton(ResText(IDS_EXIF_PREVIOUS), this);
    m_next = new QPushButton(ResText(IDS_EXIF_NEXT), this);
    SetControlId(m_previous, IDC_EXIF_VIEW_PREVIOUS);
    SetControlId(m_next, IDC_EXIF_VIEW_NEXT);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    SetControlId(m_ok, IDOK);
    SetControlId(m_cancel, IDCANCEL);
    // Without a default button, Enter presses none of these four. Otherwise finishing an edit with
    // Enter could also save and close the window.
    for (QPushButton* button : {m_previous, m_next, m_ok, m_cancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(m_previous, &QPushButton::clicked, this, &CExifView::OnPrevious);
    connect(m_next, &QPushButton::clicked, this, &CExifView::OnNext);
    connect(m_ok, &QPushButton::clicked, this, &CExifView::OnOK);
    // The slot is virtual, so Cancel arrives in CExifView::reject and its question about unsaved
    // edits, although the base class is named here.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Ctrl+A anywhere in the window selects the whole comment.
    auto* selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    selectAll->setContext(Qt::WidgetWithChildrenShortcut);
    connect(selectAll, &QShortcut::activated, this, &CExifView::SelectAllComment);

    auto* lower = new QHBoxLayout;
    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(thumbBox);
    leftColumn->addWidget(m_preview);
    lower->addLayout(leftColumn);
    lower->addWidget(commentBox, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_previous);
    buttonRow->addWidget(m_ok);
    buttonRow->addWidget(m_cancel);
    buttonRow->addWidget(m_next);
    buttonRow->addStretch();
    // OK and Cancel now belong to buttonRow, between Previous and Next. The box served to create
    // them with their standard captions and is left empty, so it is hidden.
    buttons->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(lower);
    layout->addLayout(buttonRow);
    resize(560, 620);

    // The character after the first "&" of a caption, when the "&" is not the last one.
    const auto mnemonic = [](const QString& caption) -> char {
        // "&Next" gives 'N', and a caption without "&" gives 0, which switches the key off in
        // eventFilter. Upper case is needed because Qt's key codes for letters equal the capital
        // letters.
        const int amp = caption.indexOf('&');
        if (amp < 0 || amp + 1 >= caption.size()) return 0;
        return char(caption.at(amp + 1).toUpper().toLatin1());
    };
    m_previousMnemonic = mnemonic(m_previous->text());
    m_nextMnemonic = mnemonic(m_next->text());
    // The filter sits on the application so that the Alt keys work whichever child has the focus.
    // It therefore sees events of other windows too, and eventFilter has to sort those out. Qt
    // drops the filter when this object is destroyed.
    qApp->installEventFilter(this);

    // With several pictures the grid stays empty and there is nothing to step through, so
    // ShowCurrent is not called. The thumbnail choice and the comment are the parts that can be
    // edited.
    if (m_current >= m_files.size()) {
        m_previous->setEnabled(false);
        m_next->setEnabled(false);
        m_rebuild->setEnabled(true);
        m_remove->setEnabled(true);
        LoadChoice();
        m_commentBox->setPlainText(ExifViewToQ(m_comment));
        SelectAllComment();
    } else {
        ShowCurrent();
    }
}

bool CExifView::eventFilter(QObject* watched, QEvent* event)
{
    // ShowCurrent deletes sections without rows, so a picture with nothing to list ends up with no
    // top-level items and gets the explanation as well. Returning true keeps the viewport from
    // painting over the text.
    if (m_grid && watched == m_grid->viewport() && event->type() == QEvent::Paint &&
        m_grid->topLevelItemCount() == 0) {
        DrawEmptyGridText();
        return true;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return CResizableDlg::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    // Keys meant for other windows, such as a message box opened from here, pass through
    // untouched, as do keys without Alt.
    if (!widget || widget->window() != this || !(key->modifiers() & Qt::AltModifier))
        return CResizableDlg::eventFilter(watched, event);
    QPushButton* button = nullptr;
    if (m_previousMnemonic && key->key() == m_previousMnemonic) button = m_previous;
    if (m_nextMnemonic && key->key() == m_nextMnemonic) button = m_next;
    if (!button) return CResizableDlg::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim the key, so that it arrives here as a key press and nowhere else.
        event->accept();
        return true;
    }
    // The key is swallowed even if its button is disabled, as Previous is on the first picture, so
    // it cannot trigger something else instead.
    if (button->isEnabled()) button->click();
    return true;
}

void CExifView::DrawEmptyGridText()
{
    // Several pictures leave the grid empty on purpose; a current picture leaves it empty when
    // it has no EXIF the view can show.
    const QString text =
        ResText(m_current < m_files.size() ? IDS_BROWSER_EXIF_EMPTY : IDS_EXIF_VIEW_NO_PICTURE);
    QWidget* viewport = m_grid->viewport();
    QPainter painter(viewport);
    painter.setPen(m_grid->palette().color(QPalette::WindowText));
    const int margin = viewport->fontMetrics().height();
    painter.drawText(viewport->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
}

// A hidden view can still be loaded, edited and applied, but it does not appear: setVisible(true)
// is ignored, exec returns at once, and neither reject nor HasUnsavedWork treats its edits as
// something to ask about.
void CExifView::SetHidden(bool hidden)
{
    m_hidden = hidden;
    if (hidden)
        SetPlacementKey("", "");
    else
        SetPlacementKey("General", "Exif View Placement");
}

void CExifView::setVisible(bool visible)
{
    if (visible && m_hidden) return;
    CResizableDlg::setVisible(visible);
}

int CExifView::exec()
{
    // A hidden view must not enter the modal loop, since the user would have no window to end it
    // with. An empty list has nothing to show.
    if (m_files.empty() || m_hidden) return QDialog::Rejected;
    return QDialog::exec();
}

// An empty result stands for "no current picture", and ApplyChanges takes it as nothing to do.
std::string CExifView::CurrentFile() const
{
    return m_current < m_files.size() ? m_files[m_current] : std::string();
}

// A handle is an index into m_rows and is valid until the next ShowCurrent, which clears that
// list. The -1 of a tag without a row, like a handle past the end, gives null, so callers must
// test the result.
QTreeWidgetItem* CExifView::Row(int handle) const
{
    if (handle < 0 || size_t(handle) >= m_rows.size()) return nullptr;
    return m_rows[size_t(handle)];
}

// The returned pointer refers into m_tags. It stays valid because that list is filled once, during
// construction.
const ExifEditableTag* CExifView::FindTag(int tag, int directory) const
{
    for (const ExifEditableTag& entry : m_tags)
        if (entry.tag == tag && entry.directory == directory) return &entry;
    return nullptr;
}

// Besides returning the comment, this replaces the picture held in m_info. OnOK calls it for that
// effect and ignores the text, since ApplyChanges writes to whatever is loaded there.
std::string CExifView::ReadComment(const std::string& path)
{
    (void)m_info.Load(path, false, true);
    return m_info.ExifFile().GetUserComment();
}

void CExifView::SelectAllComment()
{
    m_commentBox->setFocus();
    m_commentBox->selectAll();
    m_commentBox->ensureCursorVisible();
}

void CExifView::LoadChoice()
{
    QRadioButton* choice = m_thumbnailChoice == RebuildThumbnail  ? m_rebuild
                           : m_thumbnailChoice == RemoveThumbnail ? m_remove
                                                                  : m_keep;
    choice->setChecked(true);
}

// Reads the buttons and not m_thumbnailChoice, which lags behind until ApplyChanges copies the
// answer into it. Keep is also the answer when no button is checked.
int CExifView::StoredChoice() const
{
    if (m_rebuild->isChecked()) return RebuildThumbnail;
    if (m_remove->isChecked()) return RemoveThumbnail;
    return KeepThumbnail;
}

// Appends a row and returns its handle, the position in m_rows. The undefined flag marks a blank
// that is no value: RowValue refuses such a row until OnGridItemChanged clears the flag after an
// edit.
int CExifView::AddRow(QTreeWidgetItem* section, const std::string& name, const std::string& value,
                      int kind, bool editable, bool undefined)
{
    const int handle = int(m_rows.size());
    auto* row = new QTreeWidgetItem;
    row->setText(0, ExifViewToQ(name));
    row->setText(1, ExifViewToQ(value));
    row->setData(0, kKindRole, kind);
    row->setData(0, kUndefinedRole, undefined);
    row->setData(0, kHandleRole, handle);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable) flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
    row->setForeground(1, editable ? kEditableText : m_grid->palette().color(QPalette::WindowText));
    section->addChild(row);
    m_rows.push_back(row);
    return handle;
}

// Rebuilds the whole window for the picture at m_current, dropping whatever was typed, so edits
// have to be applied first. The order matters: entries are reset, the file is loaded, rows are
// filled, the comment is mirrored into its row, and only then are the row texts recorded as the
// unmodified state.
void CExifView::ShowCurrent()
{
    const std::string path = CurrentFile();
    m_thumbnailChoice = KeepThumbnail;
    // Holds until the end of the method. Otherwise every text set below would reach
    // OnGridItemChanged, which would clear the undefined flags and mark rows as modified.
    const QSignalBlocker blockGrid(m_grid);
    // Clearing the tree deletes its items, so the pointers in m_rows and m_sections must be
    // dropped with it before anything looks up a row.
    m_grid->clear();
    m_rows.clear();
    for (auto& section : m_sections) section = nullptr;
    for (ExifEditableTag& entry : m_tags) {
        // A row of -1 means that the tag has no editable row, and both PendingChanges and
        // ApplyChanges skip such entries.
        entry.row = -1;
        entry.oldValue.clear();
        entry.newValue.clear();
    }

    setWindowTitle(ExifViewToQ(path));
    (void)m_info.Load(path, false, false);
    CExifFile& exif = m_info.ExifFile();
    const bool writable = !exif.IsReadOnly();

    static const uint32_t kTitles[kSections] = {IDS_EXIF_SECTION_IFD0, IDS_EXIF_SECTION_EXIF,
                                                IDS_EXIF_SECTION_THUMBNAIL,
                                                IDS_EXIF_SECTION_MAKER_NOTE};
    for (int i = 0; i < kSections; ++i) {
        m_sections[i] = new QTreeWidgetItem(m_grid, {ResText(kTitles[i])});
        m_sections[i]->setFirstColumnSpanned(true);
        m_sections[i]->setBackground(0, kSectionColour);
        m_sections[i]->setFlags(Qt::ItemIsEnabled);
        QFont bold = m_sections[i]->font(0);
        bold.setBold(true);
        m_sections[i]->setFont(0, bold);
    }

    for (const ExifTagInfo& line : m_info.Lines()) {
        if (line.ifd < 0 || line.ifd >= kSections) continue;
        QTreeWidgetItem* section = m_sections[line.ifd];
        ExifEditableTag* entry = nullptr;
        // Tag and directory must both match. An Orientation in the thumbnail directory (2)
        // therefore does not become the editable one, which belongs to directory 0.
        for (ExifEditableTag& candidate : m_tags)
            if (candidate.tag == line.tag && candidate.directory == line.ifd) entry = &candidate;
        // The entry keeps its row of -1 here, so for a read-only picture no tag takes part in the
        // comparison or the write.
        if (!writable || !entry) {
            AddRow(section, line.name, line.value, ExifEditableTag::Text, false, false);
            continue;
        }
        switch (entry->kind) {
            case ExifEditableTag::Text:
            case ExifEditableTag::LongText:
                entry->row = AddRow(section, line.name, line.value, entry->kind, true, false);
                entry->oldValue = line.value;
                break;
            case ExifEditableTag::Integer: {
                long value = 0;
                (void)ReadInteger(line.value, value);
                // Stored in the same spelling that RowValue returns. A loaded "0640" becomes "640"
                // on both sides and does not count as an edit.
                entry->oldValue = FormatInteger(value);
                entry->row = AddRow(section, line.name, entry->oldValue, entry->kind, true, false);
                break;
            }
            case ExifEditableTag::Choice: {
                long value = 0;
                (void)ReadInteger(line.value, value);
                // Options count from 1 and the vector from 0, so "6" picks options[5]. A stored 0
                // or 12 lies outside the nine options and gives a blank, undefined row, which
                // RowValue rejects until the user enters a listed number.
                const std::string shown = value >= 1 && size_t(value) <= entry->options.size()
                                              ? entry->options[size_t(value - 1)]
                                              : std::string();
                entry->row = AddRow(section, line.name, shown, entry->kind, true, shown.empty());
                entry->oldValue = line.value;
                break;
            }
            case ExifEditableTag::DateTime: {
                ExifDateTime date;
                // A date that cannot be parsed is shown exactly as stored, in a row that cannot be
                // edited. Its entry gets no handle, so the odd text is not taken for an edit.
                if (!ParseExifDate(line.value, date)) {
                    AddRow(section, line.name, line.value, ExifEditableTag::Text, false, false);
                    break;
                }
                entry->oldValue = date.ToExifText();
                entry->row = AddRow(section, line.name, entry->oldValue, entry->kind, true, false);
                break;
            }
            default:
                break;
        }
    }

    if (writable)
        for (ExifEditableTag& entry : m_tags) {
            if (entry.directory == kMakerNoteDirectory) continue;
            bool listed = false;
            for (const ExifTagInfo& line : m_info.Lines())
                if (line.tag == entry.tag) listed = true;
            if (listed) continue;
            // Tags the picture lacks are offered as blank rows. A blank text equals the empty
            // oldValue and so is no change, but a blank number, choice or date is no value at all
            // and needs the undefined flag.
            const bool text =
                entry.kind == ExifEditableTag::Text || entry.kind == ExifEditableTag::LongText;
            entry.row = AddRow(m_sections[entry.directory == 0 ? 0 : 1], entry.name, "", entry.kind,
                               true, !text);
        }

    // The pointer is cleared along with the item, because deleting an item takes it out of the
    // tree but leaves m_sections pointing at it.
    for (int i = kSections - 1; i >= 0; --i)
        if (m_sections[i]->childCount() == 0) {
            delete m_sections[i];
            m_sections[i] = nullptr;
        }
    m_grid->expandAll();
    m_grid->resizeColumnToContents(0);

    m_comment = exif.GetUserComment();
    if (m_comment.empty()) m_comment = ToStd(ResText(IDS_EXIF_NO_COMMENT));
    LoadChoice();
    {
        const QSignalBlocker blockBox(m_commentBox);
        m_commentBox->setPlainText(ExifViewToQ(m_comment));
    }
    // The box was filled with its signals blocked, so the mirroring is started by hand. It must
    // come before the loop below records the row texts, or the User Comment row could later look
    // modified without an edit.
    OnCommentChanged();
    // Every present value counts as unmodified: nothing is drawn in bold.
    for (QTreeWidgetItem* row : m_rows) {
        row->setData(0, kLoadedRole, row->text(1));
        QFont font = row->font(1);
        font.setBold(false);
        row->setFont(1, font);
    }
    m_initialComment = m_comment;

    m_remove->setEnabled(exif.HasThumbnail() && writable);
    m_rebuild->setEnabled(writable);
    // A picture without a readable thumbnail has to clear the preview, which would otherwise go on
    // showing the one before it.
    if (auto thumbnail = exif.LoadThumbnail(path))
        m_preview->SetImage(ToQImage(*thumbnail));
    else
        m_preview->Clear();

    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < m_files.size());
    m_commentBox->setEnabled(writable);
    SelectAllComment();
}

void CExifView::OnCommentChanged()
{
    const ExifEditableTag* entry = FindTag(tifftags::kTagUserComment, kExifDirectory);
    QTreeWidgetItem* row = entry ? Row(entry->row) : nullptr;
    // While m_mirroring is set, the text comes from the grid row and must not be sent back. There
    // is also no row to update with several pictures or a read-only one.
    if (!row || m_mirroring) return;
    const QString text = m_commentBox->toPlainText();
    // The placeholder is not a comment, and copying it into the row would make it look like a
    // stored value.
    if (text == ResText(IDS_EXIF_NO_COMMENT)) return;
    m_mirroring = true;
    row->setText(1, text);
    m_mirroring = false;
}

void CExifView::OnGridItemChanged(QTreeWidgetItem* item, int column)
{
    // Storing the undefined flag below can raise this signal again, but for column 0, and that
    // call ends here.
    if (column != 1 || !item) return;
    // Section headings carry no handle, which tells them apart from tag rows.
    const QVariant handle = item->data(0, kHandleRole);
    if (!handle.isValid()) return;
    // A value set by the user (or mirrored from the comment box) is no longer undefined, and
    // shows in bold while it differs from the value loaded.
    item->setData(0, kUndefinedRole, false);
    const bool modified = item->text(1) != item->data(0, kLoadedRole).toString();
    QFont font = item->font(1);
    if (font.bold() != modified) {
        font.setBold(modified);
        // Setting the font counts as a change of column 1 and would enter this slot again.
        const QSignalBlocker block(m_grid);
        item->setFont(1, font);
    }
    const ExifEditableTag* entry = FindTag(tifftags::kTagUserComment, kExifDirectory);
    // The bold mark above is wanted for mirrored text too, so the m_mirroring test comes this
    // late. From here on the edit was typed into the User Comment row itself and has to reach the
    // box.
    if (!entry || entry->row != handle.toInt() || m_mirroring) return;
    m_comment = ToStd(item->text(1));
    m_mirroring = true;
    m_commentBox->setPlainText(item->text(1));
    m_mirroring = false;
}

// Turns the text of a row into the spelling used for oldValue, so that a plain comparison shows
// whether it was edited. False means there is no usable value: no row, a row still undefined, or
// text that does not fit the kind. An integer typed as "12 px" gives "12", while "px" gives false.
bool CExifView::RowValue(const ExifEditableTag& entry, std::string& value) const
{
    const QTreeWidgetItem* row = Row(entry.row);
    if (!row || row->data(0, kUndefinedRole).toBool()) return false;
    const std::string text = ToStd(row->text(1));
    switch (entry.kind) {
        case ExifEditableTag::Text:
        case ExifEditableTag::LongText:
            value = text;
            return true;
        case ExifEditableTag::Choice:
            // Just the listed options are accepted, so an orientation typed as "10" is refused.
            for (const std::string& option : entry.options)
                if (option == text) {
                    value = text;
                    return true;
                }
            return false;
        case ExifEditableTag::Integer: {
            long number = 0;
            if (!ReadInteger(text, number)) return false;
            value = FormatInteger(number);
            return true;
        }
        case ExifEditableTag::DateTime: {
            ExifDateTime date;
            if (!ParseExifDate(text, date)) return false;
            value = date.ToExifText();
            return !value.empty();
        }
        default:
            return false;
    }
}

// Answers whether ApplyChanges would find something to write, without altering any state. The two
// must judge alike: a change counted only here would cause a pointless question, and one counted
// only there would be lost without asking.
bool CExifView::PendingChanges() const
{
    if (StoredChoice() != KeepThumbnail) return true;
    for (const ExifEditableTag& entry : m_tags) {
        // The User Comment row is a mirror of the box, and the box is compared on its own further
        // down.
        if (entry.tag == tifftags::kTagUserComment || entry.row < 0) continue;
        std::string value;
        if (RowValue(entry, value) && value != entry.oldValue) return true;
    }
    const std::string comment = ToStd(m_commentBox->toPlainText());
    if (comment == m_initialComment) return false;
    // An emptied placeholder writes nothing, as the apply step says.
    const bool placeholder = m_initialComment == ToStd(ResText(IDS_EXIF_NO_COMMENT)) ||
                             m_initialComment == ToStd(ResText(IDS_EXIF_NO_COMMENTS));
    // Emptying the "no comment" text changes nothing, so it is not pending. Emptying the text that
    // says the comments differ is a real edit: it removes the comment from each of the pictures.
    return !(placeholder && comment.empty());
}

bool CExifView::HasUnsavedWork() { return isVisible() && !m_hidden && PendingChanges(); }

// A Yes is remembered, so the reject that closes the window afterwards does not ask a second time.
// A No resets the mark.
bool CExifView::ConfirmDiscardForQuit()
{
    m_discardConfirmed =
        ShowMessage(this, IDS_EXIF_DISCARD_FOR_QUIT, MB_ICONEXCLAMATION, MB_YESNO) == IDYES;
    return m_discardConfirmed;
}

// The tests run from left to right, so the question appears only for a visible view that holds
// edits and has no confirmation yet.
void CExifView::reject()
{
    // No, Escape and the close box of the question keep every edit and the window.
    if (!m_discardConfirmed && !m_hidden && m_commentBox && PendingChanges() &&
        ShowMessage(this, IDS_EXIF_DISCARD_ON_CLOSE, MB_ICONEXCLAMATION, MB_YESNO) != IDYES)
        return;
    CResizableDlg::reject();
}

// Collects the edits, asks what has to be asked and then writes, so that a refused question leaves
// the file untouched. It returns GoOn when there was nothing to write or the save worked, Stay
// when the read-only question was called off, and Failed when the picture was not written. The
// picture at m_current must be the one loaded in m_info.
WriteStep CExifView::ApplyChanges()
{
    const std::string path = CurrentFile();
    if (path.empty()) return WriteStep::GoOn;
    m_comment = ToStd(m_commentBox->toPlainText());
    m_thumbnailChoice = StoredChoice();

    bool changed = false;
    for (ExifEditableTag& entry : m_tags) {
        if (entry.tag == tifftags::kTagUserComment || entry.row < 0) continue;
        std::string value;
        if (RowValue(entry, value)) entry.newValue = value;
        if (RowValue(entry, value) && entry.newValue != entry.oldValue) changed = true;
    }

    const std::string noComment = ToStd(ResText(IDS_EXIF_NO_COMMENT));
    const std::string noComments = ToStd(ResText(IDS_EXIF_NO_COMMENTS));
    // With a placeholder left alone or emptied, both texts are cleared and compare as equal, so
    // the placeholder is not written as a comment. Text typed in its place differs from it, skips
    // this step and is written.
    if ((m_initialComment == noComment || m_initialComment == noComments) &&
        (m_comment == m_initialComment || m_comment.empty())) {
        m_comment.clear();
        m_initialComment.clear();
    }
    // A comment left as it was shown is not written: for several pictures it may be the text
    // saying their comments differ, which must not replace each picture's own comment.
    const bool commentChanged = m_comment != m_initialComment;
    // Leaving here before the questions lets the user step through pictures without being asked
    // anything as long as nothing was edited.
    if (m_thumbnailChoice == KeepThumbnail && !commentChanged && !changed) return WriteStep::GoOn;

    // An answer that holds a step ends the method with it; an empty one lets the write go ahead.
    if (const std::optional<WriteStep> unwritten = AskBeforeWrite(this)) return *unwritten;

    std::vector<std::string> readOnly;
    if (IsReadOnlyFile(path)) {
        if (!AskReadOnlyWrite({path}, readOnly, m_leftReadOnly, this)) return WriteStep::Stay;
        // No leaves the read-only picture as it is, and only that: the typed edits stay in the
        // window (to be copied, or dropped by Cancel on purpose), and an OK over several
        // pictures goes on to the next one, as after a write that failed.
        if (readOnly.empty()) return WriteStep::Failed;
    }

    CWaitCursor wait;
    // The keeper has to be created before the save, because writing the file changes the times
    // that Restore is to bring back.
    CFileTimeKeeper times(path);
    CExifFile& exif = m_info.ExifFile();
    if (m_thumbnailChoice == RebuildThumbnail)
        exif.RebuildThumbnail(true, path);
    else if (m_thumbnailChoice == RemoveThumbnail)
        exif.ClearThumbnail();

    // The user comment is left out here because it has its own setter and is written after this
    // loop.
    for (const ExifEditableTag& entry : m_tags) {
        if (entry.tag == tifftags::kTagUserComment || entry.row < 0 ||
            entry.newValue == entry.oldValue)
            continue;
        long number = 0;
        switch (entry.kind) {
            case ExifEditableTag::Text:
            case ExifEditableTag::LongText:
            case ExifEditableTag::DateTime:
                exif.SetTextTag(entry.directory, entry.tag, entry.newValue);
                break;
            case ExifEditableTag::Integer:
                if (ReadInteger(entry.newValue, number))
                    exif.SetIntegerTag(entry.directory, entry.tag, 4, uint32_t(number));
                break;
            case ExifEditableTag::Choice:
                // If the row goes from "6" to "1", oldValue is "6" and newValue "1", and the tag
                // is set to the number 1.
                if (entry.tag == tifftags::kTagOrientation && ReadInteger(entry.newValue, number))
                    exif.SetIntegerTag(entry.directory, tifftags::kTagOrientation, 2,
                                       uint32_t(number));
                break;
            default:
                break;
        }
    }
    if (commentChanged) {
        // An empty comment at this point means that the user cleared real text or the "comments
        // differ" text, since the placeholder case was made equal above. The tag is then removed
        // instead of being stored empty.
        if (!m_comment.empty())
            exif.SetUserComment(m_comment);
        else
            exif.RemoveUserComment();
    }
    // The result is kept aside so that the file times and the read-only files are dealt with after
    // a failed save as well.
    const bool saved = exif.Save();
    (void)times.Restore();
    SetReadOnlyFiles(readOnly);
    if (saved) return WriteStep::GoOn;
    // Named with the reason, so that among several pictures the user knows which one kept its
    // old information and what to mend before the next try.
    std::string text = ToStd(ResText(IDS_EXIF_WRITE_FAILED_NAMED));
    // The mark is replaced and not used as a printf format, so a percent sign in the path stays
    // plain text. A translation without the mark is shown as it is.
    if (const size_t mark = text.find("%s"); mark != std::string::npos)
        text.replace(mark, 2, path + "\n\n" + WriteFailureReason(exif.SaveError()));
    ShowMessageText(this, text, MB_ICONERROR, MB_OK, 0, true);
    return WriteStep::Failed;
}

void CExifView::OnPrevious()
{
    // The index is unsigned and would wrap below 0. The first test stops the call when several
    // pictures are open.
    if (m_current >= m_files.size() || m_current == 0) return;
    FollowWriteStep(
        ApplyChanges(),
        [this] {
            // The index moves first, because ShowCurrent loads whatever m_current names. By then
            // ApplyChanges has dealt with the edits of the picture being left.
            --m_current;
            ShowCurrent();
        },
        [this] { accept(); });
    TellLeftReadOnly(this, m_leftReadOnly);
}

void CExifView::OnNext()
{
    // Also covers the mode for several pictures: with 3 files m_current is 3, and 4 >= 3 returns.
    if (m_current + 1 >= m_files.size()) return;
    FollowWriteStep(
        ApplyChanges(),
        [this] {
            ++m_current;
            ShowCurrent();
        },
        [this] { accept(); });
    TellLeftReadOnly(this, m_leftReadOnly);
}

void CExifView::OnOK()
{
    bool stay = false;
    if (m_current < m_files.size()) {
        stay = WriteStepStays(ApplyChanges());
    } else {
        // Several pictures: the comment and the thumbnail choice apply to each in turn.
        const std::string comment = ToStd(m_commentBox->toPlainText());
        const std::string initial = m_initialComment;
        // The member itself is the loop counter, because ApplyChanges finds its path through
        // CurrentFile. ApplyChanges may also clear m_initialComment, so it is set anew for each
        // picture; otherwise the second one would be compared with an empty text. With "Paris"
        // typed over differing comments, each picture that gets written receives "Paris".
        for (m_current = 0; m_current < m_files.size(); ++m_current) {
            (void)ReadComment(m_files[m_current]);
            for (ExifEditableTag& entry : m_tags) entry.row = -1;
            m_initialComment = initial;
            {
                const QSignalBlocker block(m_commentBox);
                m_commentBox->setPlainText(ExifViewToQ(comment));
            }
            if (!BatchGoesOn(ApplyChanges(), stay)) break;
        }
        // Puts the window back into the mode for several pictures, which matters when it stays
        // open after a picture was not written or a question was called off.
        m_current = m_files.size();
        m_initialComment = initial;
        const QSignalBlocker block(m_commentBox);
        m_commentBox->setPlainText(ExifViewToQ(comment));
    }
    // One message for every picture a remembered No left alone, which keeps the window.
    TellLeftReadOnly(this, m_leftReadOnly);
    if (!stay) accept();
}

// Opens the view modally. A path found in files starts there and can step to its neighbours; any
// other path, an empty one for instance, opens the shared view of all the files.
void ShowExifView(const std::string& path, const std::vector<std::string>& files, QWidget* owner)
{
    bool listed = false;
    for (const std::string& file : files)
        if (file == path) listed = true;
    if (listed) {
        CExifView view(path, files, owner);
        view.exec();
    } else {
        CExifView view(files, owner);
        view.exec();
    }
}
