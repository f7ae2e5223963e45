/*
 * Lets the user edit maps of dead pixels, one map for a picture size and, if wanted, a camera and
 * a format, along with the options for saving repaired files. The editor works directly on the
 * vector behind GetDeadPixelMaps: OnOK saves maps and settings, while OnCancel loads the maps
 * again. m_currentMap points into that vector, so code that adds, removes or sorts maps clears the
 * pointer and refills the list, whose rows hold vector indices. A new map goes from the file
 * choice through detection on the worker, an optional look at a marked copy and the choice of its
 * kind to AddNewMap.
 */
#include "main/editing/ui/DeadPixelsDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/ops/QvDeadPixels.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "imaging/formats/CancellableLoad.h"
#include "main/editing/DeadPixelMap.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/EditingOptions.h"
#include "main/editing/ui/DialogControls.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

constexpr int kDeadPixelsDlgWindowIcon = 500;
// Room right of the last control, as the layout leaves it.
constexpr int kRightMargin = 16;

// Compares x first and y only on a tie: (3, 9) comes before (4, 0), and (3, 2) before (3, 9).
// InsidePositions and OnAddPixel share it, so found and typed pixels end up in one order.
bool PositionPrecedes(const PixelPosition& a, const PixelPosition& b)
{
    return std::tie(a.x, a.y) < std::tie(b.x, b.y);
}

// The entries of a drop-down list as the dialog layout gives them, one a line.
QStringList LayoutEntries(int dialogId, int controlId)
{
    // Without resources or the dialog in them the list stays empty; a combo box then has index -1,
    // which ReadControls takes care not to store.
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(dialogId) : std::nullopt;
    if (!dialog) return {};
    return QString::fromStdString(dialog->ControlText(controlId)).split('\n');
}

// "*" is the stored key for any camera or format, as ApplyKind writes it. Only the shown text is
// translated; the key in the map stays as it is.
QString KeyText(const std::string& key)
{
    return key == "*" ? ResText(IDS_DEAD_PIXELS_ANY) : QString::fromStdString(key);
}

// Where the detection over several pictures reports, from the worker: the job and its context.
struct DetectionJob
{
    // Both are references and the struct itself lives on the stack of OnNewMap's job, so its
    // address may be used only while that job runs.
    CJobProgressWindow& job;
    CWorker::CJobContext& context;
};

// The progress of the detection over several pictures: the file name before each picture, the
// position after it, and the user's cancel.
bool DetectionProgress(uintptr_t userValue, int index, std::string path, bool starting)
{
    // The integer is the address of the DetectionJob that OnNewMap passed along with this
    // callback.
    auto* detection = reinterpret_cast<DetectionJob*>(userValue);
    if (starting) {
        // Takes what follows the last separator of either kind, so "a/b.tif" shows as "b.tif"; a
        // path without a separator is shown whole.
        const size_t slash = path.find_last_of("/\\");
        detection->job.ShowText(detection->context,
                                slash == std::string::npos ? path : path.substr(slash + 1));
        return !detection->context.IsCancelled();
    }
    detection->job.SetPosition(detection->context, index);
    return !detection->context.IsCancelled();
}

// The found positions that lie inside the picture (the detection over several pictures also
// names neighbours beyond its edges), sorted by x, then y, each once.
std::vector<PixelPosition> InsidePositions(const DeadPixelList& found, int width, int height)
{
    std::vector<PixelPosition> pixels;
    for (const QPoint& p : found)
        if (p.x() >= 0 && p.y() >= 0 && p.x() < width && p.y() < height)
            pixels.push_back({p.x(), p.y()});
    // std::unique drops only equal neighbours, so the sort must come first: (5, 2), (3, 9), (5, 2)
    // becomes (3, 9), (5, 2), (5, 2) and then (3, 9), (5, 2).
    std::sort(pixels.begin(), pixels.end(), PositionPrecedes);
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

// A copy of the picture with the found pixels and their eight neighbours inverted, so that
// they stand out in the viewer, written to a new temporary TIFF file; "" when it could not be
// written.
std::string WriteMarkedCopy(const CqvImage& picture, const std::vector<PixelPosition>& pixels)
{
    const int width = picture.width;
    const int height = picture.height;
    // Pixels are flagged first and inverted later in a single pass. Inverting around each found
    // pixel at once would turn a pixel shared by two neighbouring squares twice, which gives back
    // its old value. The product is taken in size_t so that a large picture does not overflow int.
    std::vector<bool> marked(size_t(width) * size_t(height), false);
    // The square is cut at the picture's edges: a dead pixel at (0, 0) marks x 0 to 1 and y 0 to
    // 1, four pixels instead of nine. The positions must lie inside the picture, as
    // InsidePositions leaves them.
    for (const PixelPosition& p : pixels)
        for (int y = std::max(p.y - 1, 0); y <= std::min(p.y + 1, height - 1); ++y)
            for (int x = std::max(p.x - 1, 0); x <= std::min(p.x + 1, width - 1); ++x)
                marked[size_t(y) * width + x] = true;
    // The caller's picture stays unchanged; only the copy is inverted.
    const std::unique_ptr<CqvImage> copy = picture.Clone();
    if (!copy || !copy->IsValid()) return std::string();
    // Each byte of a marked pixel is inverted by itself, 200 becoming 55. That suits channels of
    // one byte, and OnNewMap lets only QV_PIXEL_COLOR8 pictures get this far.
    const int bytes = copy->BytesPerPixel();
    for (int y = 0; y < height; ++y) {
        unsigned char* row = copy->Row(y);
        for (int x = 0; x < width; ++x)
            if (marked[size_t(y) * width + x])
                for (int c = 0; c < bytes; ++c) row[x * bytes + c] = 255 - row[x * bytes + c];
    }
    const std::string path = CreateTempFileWithExt(".tif");
    if (path.empty()) return path;
    CqvSaverTIFF saver;
    if (!saver.Save(copy.get(), path)) {
        // The temporary file exists before the save, so a failed save must remove it; the caller
        // gets no path to do so.
        std::remove(path.c_str());
        return std::string();
    }
    // From here the file belongs to the caller, which deletes it after viewing.
    return path;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The kind of a new map

CDeadPixelsTypeDlg::CDeadPixelsTypeDlg(QWidget* owner) : QDialog(owner)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WithId(IDC_DEAD_PIXELS_TYPE_CAPTION, new CStaticSeparator(this)));
    auto* group = new QButtonGroup(this);
    // The order must follow the KIND_ constants, since DoModal uses a kind as the index into
    // m_kinds.
    const int ids[3] = {IDC_DEAD_PIXELS_KIND_SIZE, IDC_DEAD_PIXELS_KIND_CAMERA,
                        IDC_DEAD_PIXELS_KIND_FORMAT};
    for (int entry = 0; entry < 3; ++entry) {
        m_kinds[entry] = WithId(ids[entry], new QRadioButton(this));
        group->addButton(m_kinds[entry], entry);
        layout->addWidget(m_kinds[entry]);
    }
    layout->addStretch(1);
    layout->addWidget(WithId(IDC_DEAD_PIXELS_TYPE_LINE, new CSeparator(this)));
    AddOkCancelRow(this, layout);
    ApplyDialogTexts(this, IDD_DEAD_PIXELS_TYPE);
    setWindowIcon(ResIcon(kDeadPixelsDlgWindowIcon));
}

// On entry, kind is the most specific kind the picture allows; after IDOK it is the user's choice.
// Cancelling leaves it untouched.
int CDeadPixelsTypeDlg::DoModal()
{
    // A map can only be made more general than what its picture tells.
    const int32_t most = std::clamp<int32_t>(kind, KIND_SIZE, KIND_FORMAT);
    m_kinds[most]->setChecked(true);
    // Kinds more specific than the limit are greyed out. With KIND_CAMERA as the limit the format
    // button is disabled, while camera and size can be chosen.
    m_kinds[KIND_FORMAT]->setEnabled(most >= KIND_FORMAT);
    m_kinds[KIND_CAMERA]->setEnabled(most >= KIND_CAMERA);
    if (exec() != QDialog::Accepted) return IDCANCEL;
    for (int32_t entry = KIND_SIZE; entry <= most; ++entry)
        if (m_kinds[entry]->isChecked()) kind = entry;
    return IDOK;
}

// Turns the keys that the chosen kind leaves open into "*". KIND_FORMAT keeps both keys,
// KIND_CAMERA keeps the camera and opens the format, and KIND_SIZE opens both, so that only the
// picture size counts.
void CDeadPixelsTypeDlg::ApplyKind(int32_t kind, std::string& cameraKey, std::string& formatKey)
{
    if (kind <= KIND_SIZE) cameraKey = "*";
    if (kind <= KIND_CAMERA) formatKey = "*";
}

// ---------------------------------------------------------------------------------------------
// The map editor

CDeadPixelsDlg::CDeadPixelsDlg(QWidget* owner) : QDialog(owner)
{
    using O = DeadPixelsOptions;
    // The settings are tied to the members by address. Load therefore has to follow the bindings
    // and come before WriteControls, which shows the members; OnOK saves through the same
    // bindings.
    Bind(m_settings, O::kFileOption, &fileOption);
    Bind(m_settings, O::kMoveFolder, &moveFolder);
    Bind(m_settings, O::kMoveTarget, &moveTarget);
    Bind(m_settings, O::kRenamePrefix, &renamePrefix);
    Bind(m_settings, O::kRenameSuffix, &renameSuffix);
    Bind(m_settings, O::kRenameTarget, &renameTarget);
    Bind(m_settings, O::kExpandedDialog, &expanded);
    m_settings.Load();

    auto* outer = new QHBoxLayout(this);

    // The maps and the file options, always shown.
    auto* mainPanel = new QWidget(this);
    auto* left = new QVBoxLayout(mainPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(WithId(IDC_DEAD_PIXELS_MAPS_CAPTION, new CStaticSeparator(mainPanel)));
    m_mapList = WithId(IDC_DEAD_PIXELS_MAP_LIST, new QTreeWidget(mainPanel));
    left->addWidget(m_mapList);
    auto* mapButtons = new QHBoxLayout;
    left->addLayout(mapButtons);
    m_newMap = WithId(IDC_DEAD_PIXELS_NEW_MAP, new QPushButton(mainPanel));
    m_deleteMaps = WithId(IDC_DEAD_PIXELS_DELETE_MAPS, new QPushButton(mainPanel));
    m_expand = WithId(IDC_DEAD_PIXELS_EXPAND, new QPushButton(mainPanel));
    mapButtons->addWidget(m_newMap);
    mapButtons->addWidget(m_deleteMaps);
    mapButtons->addStretch(1);
    mapButtons->addWidget(m_expand);

    m_filesCaption = WithId(IDC_DEAD_PIXELS_FILES_CAPTION, new CStaticSeparator(mainPanel));
    left->addWidget(m_filesCaption);
    auto* options = new QGridLayout;
    left->addLayout(options);
    auto* fileGroup = new QButtonGroup(this);
    // The position in this array is the value kept in fileOption, which WriteControls and
    // ReadControls compare with the button's index. Reordering the buttons would change the
    // meaning of stored settings.
    const int optionIds[3] = {IDC_DEAD_PIXELS_OVERWRITE, IDC_DEAD_PIXELS_MOVE,
                              IDC_DEAD_PIXELS_RENAME};
    for (int entry = 0; entry < 3; ++entry) {
        m_fileOptions[entry] = WithId(optionIds[entry], new QRadioButton(mainPanel));
        fileGroup->addButton(m_fileOptions[entry], entry);
    }
    options->addWidget(m_fileOptions[0], 0, 0, 1, 4);
    options->addWidget(WithId(IDC_DEAD_PIXELS_KEEP_CAPTION, new CStaticSeparator(mainPanel)), 1, 0,
                       1, 4);
    options->addWidget(m_fileOptions[1], 2, 0);
    m_moveFolder = WithId(IDC_DEAD_PIXELS_MOVE_FOLDER, new QLineEdit(mainPanel));
    options->addWidget(m_moveFolder, 2, 1, 1, 2);
    m_moveTarget = WithId(IDC_DEAD_PIXELS_MOVE_TARGET, new QComboBox(mainPanel));
    options->addWidget(m_moveTarget, 2, 3);
    options->addWidget(m_fileOptions[2], 3, 0);
    m_renamePrefix = WithId(IDC_DEAD_PIXELS_RENAME_PREFIX, new QLineEdit(mainPanel));
    options->addWidget(m_renamePrefix, 3, 1);
    m_renameSuffix = WithId(IDC_DEAD_PIXELS_RENAME_SUFFIX, new QLineEdit(mainPanel));
    options->addWidget(m_renameSuffix, 3, 2);
    // Wide enough to show the default affixes whole.
    for (QLineEdit* affix : {m_renamePrefix, m_renameSuffix})
        affix->setMinimumWidth(affix->fontMetrics().horizontalAdvance("_retouched__"));
    m_renameTarget = WithId(IDC_DEAD_PIXELS_RENAME_TARGET, new QComboBox(mainPanel));
    options->addWidget(m_renameTarget, 3, 3);
    // moveTarget and renameTarget store the index of the chosen entry, so the order of the lines
    // in the dialog layout matters.
    m_moveTarget->addItems(LayoutEntries(IDD_DEAD_PIXELS, IDC_DEAD_PIXELS_MOVE_TARGET));
    m_renameTarget->addItems(LayoutEntries(IDD_DEAD_PIXELS, IDC_DEAD_PIXELS_RENAME_TARGET));

    left->addStretch(1);
    left->addWidget(WithId(IDC_DEAD_PIXELS_BUTTONS_LINE, new CSeparator(mainPanel)));
    AddOkCancelRow(this, left, mainPanel);
    outer->addWidget(mainPanel);

    // The pixels of the current map, shown only when expanded.
    m_pixelPanel = new QWidget(this);
    auto* panel = new QHBoxLayout(m_pixelPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto* line = WithId(IDC_DEAD_PIXELS_PIXELS_LINE, new CSeparator(m_pixelPanel));
    line->setFixedWidth(2);
    panel->addWidget(line);
    auto* right = new QVBoxLayout;
    panel->addLayout(right);
    m_pixelsCaption = WithId(IDC_DEAD_PIXELS_PIXELS_CAPTION, new CStaticSeparator(m_pixelPanel));
    right->addWidget(m_pixelsCaption);
    m_pixelList = WithId(IDC_DEAD_PIXELS_PIXEL_LIST, new QTreeWidget(m_pixelPanel));
    m_pixelList->setMinimumWidth(140);
    right->addWidget(m_pixelList, 1);
    auto* entries = new QHBoxLayout;
    right->addLayout(entries);
    // Nine digits always fit an int32_t, as 999999999 is below 2147483647, and a sign cannot be
    // typed. An empty field passes the validator, which is why ReadPixelEntries checks for it
    // again.
    auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,9}"), this);
    auto* xLabel = WithId(IDC_DEAD_PIXELS_X_LABEL, new QLabel(m_pixelPanel));
    m_x = WithId(IDC_DEAD_PIXELS_X, new QLineEdit(m_pixelPanel));
    xLabel->setBuddy(m_x);
    auto* yLabel = WithId(IDC_DEAD_PIXELS_Y_LABEL, new QLabel(m_pixelPanel));
    m_y = WithId(IDC_DEAD_PIXELS_Y, new QLineEdit(m_pixelPanel));
    yLabel->setBuddy(m_y);
    for (QLineEdit* entry : {m_x, m_y}) {
        entry->setValidator(digits);
        entry->setMaximumWidth(70);
    }
    entries->addWidget(xLabel);
    entries->addWidget(m_x);
    entries->addWidget(yLabel);
    entries->addWidget(m_y);
    entries->addStretch(1);
    auto* pixelButtons = new QHBoxLayout;
    right->addLayout(pixelButtons);
    m_addPixel = WithId(IDC_DEAD_PIXELS_ADD_PIXEL, new QPushButton(m_pixelPanel));
    m_deletePixels = WithId(IDC_DEAD_PIXELS_DELETE_PIXELS, new QPushButton(m_pixelPanel));
    pixelButtons->addWidget(m_addPixel);
    pixelButtons->addWidget(m_deletePixels);
    pixelButtons->addStretch(1);
    outer->addWidget(m_pixelPanel);
    // Whatever width is left over stays right of the shown part.
    outer->addStretch(1);

    ApplyDialogTexts(this, IDD_DEAD_PIXELS);
    setWindowIcon(ResIcon(kDeadPixelsDlgWindowIcon));

    // Opening: both lists select whole rows, then get their columns and the store.
    for (QTreeWidget* list : {m_mapList, m_pixelList}) {
        list->setRootIsDecorated(false);
        list->setItemsExpandable(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Keeps the last column at the width set below instead of stretching it to the list's
        // edge.
        list->header()->setStretchLastSection(false);
    }
    // The labels also set the number of columns, so they come before the column widths.
    m_mapList->setHeaderLabels(
        {ResText(IDS_DEAD_PIXELS_COLUMN_SIZE), ResText(IDS_DEAD_PIXELS_COLUMN_CAMERA),
         ResText(IDS_DEAD_PIXELS_COLUMN_KIND), ResText(IDS_DEAD_PIXELS_COLUMN_PIXELS)});
    const int mapWidths[4] = {75, 190, 45, 45};
    for (int column = 0; column < 4; ++column) m_mapList->setColumnWidth(column, mapWidths[column]);
    m_pixelList->setHeaderLabels({"X", "Y"});
    m_pixelList->setColumnWidth(0, 50);
    m_pixelList->setColumnWidth(1, 50);

    // The controls are filled before the signals are connected, so this first filling runs no
    // handler.
    WriteControls();
    FillMapList();
    UpdateControls();

    connect(m_newMap, &QPushButton::clicked, this, &CDeadPixelsDlg::OnNewMap);
    connect(m_deleteMaps, &QPushButton::clicked, this, &CDeadPixelsDlg::OnDeleteMaps);
    connect(m_expand, &QPushButton::clicked, this, &CDeadPixelsDlg::OnToggleExpanded);
    connect(m_deletePixels, &QPushButton::clicked, this, &CDeadPixelsDlg::OnDeletePixels);
    connect(m_addPixel, &QPushButton::clicked, this, &CDeadPixelsDlg::OnAddPixel);
    // clicked comes only from the user, not from setChecked, and only from the button pressed;
    // toggled would also report the button that loses its mark.
    for (QRadioButton* option : m_fileOptions)
        connect(option, &QRadioButton::clicked, this, &CDeadPixelsDlg::OnFileOption);
    // The selection signal covers the keyboard as well as the mouse.
    connect(m_mapList, &QTreeWidget::itemSelectionChanged, this, &CDeadPixelsDlg::OnMapListClick);
    connect(m_pixelList, &QTreeWidget::itemSelectionChanged, this,
            &CDeadPixelsDlg::OnPixelListClick);
}

int CDeadPixelsDlg::DoModal()
{
    // Modal from the start: shown before exec, the window would otherwise leave the windows
    // under it open to input while it waits.
    setModal(true);
    // The width follows the shown part once the layout has given every control its place.
    show();
    UpdateControls();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDeadPixelsDlg::WriteControls()
{
    for (int entry = 0; entry < 3; ++entry) m_fileOptions[entry]->setChecked(fileOption == entry);
    m_moveFolder->setText(QString::fromStdString(moveFolder));
    // A stored value that is not in the list falls back to the first entry here but to the second
    // for renameTarget below: 7 selects index 0 for moving and index 1 for renaming.
    m_moveTarget->setCurrentIndex(moveTarget == 1 ? 1 : 0);
    m_renamePrefix->setText(QString::fromStdString(renamePrefix));
    m_renameSuffix->setText(QString::fromStdString(renameSuffix));
    m_renameTarget->setCurrentIndex(renameTarget == 0 ? 0 : 1);
    m_x->setText(QString::number(xEntry));
    m_y->setText(QString::number(yEntry));
}

// Copies the file options into the members; the pixel position is left to ReadPixelEntries, which
// can refuse it.
void CDeadPixelsDlg::ReadControls()
{
    // With no button checked, fileOption keeps its value.
    for (int entry = 0; entry < 3; ++entry)
        if (m_fileOptions[entry]->isChecked()) fileOption = entry;
    moveFolder = m_moveFolder->text().toStdString();
    // An empty combo box reports -1, which must not replace the stored index.
    if (m_moveTarget->currentIndex() >= 0) moveTarget = m_moveTarget->currentIndex();
    renamePrefix = m_renamePrefix->text().toStdString();
    renameSuffix = m_renameSuffix->text().toStdString();
    if (m_renameTarget->currentIndex() >= 0) renameTarget = m_renameTarget->currentIndex();
}

// Stops at the first entry that is not a whole number, reports it and selects its text for
// retyping. xEntry may already be new when Y fails, so callers may use the pair only after true.
bool CDeadPixelsDlg::ReadPixelEntries()
{
    for (QLineEdit* entry : {m_x, m_y}) {
        const std::string text = entry->text().trimmed().toStdString();
        int32_t value = 0;
        // from_chars stops at the first character that does not belong to the number, so the end
        // must be checked too: "12a" reads as 12 but is refused. A number too large for int32_t
        // comes back as an error.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
            (void)ShowMessage(this, IDS_EXCHANGE_NOT_AN_INTEGER, MB_ICONEXCLAMATION, MB_OK);
            entry->setFocus();
            entry->selectAll();
            return false;
        }
        (entry == m_x ? xEntry : yEntry) = value;
    }
    return true;
}

// Finds the map through the index that FillMapList stored in the row. The pointer leads into the
// shared vector and holds only until maps are added, removed or sorted; an unknown row or an index
// past the end gives null.
DeadPixelMap* CDeadPixelsDlg::MapOfRow(int row) const
{
    const QTreeWidgetItem* item = m_mapList->topLevelItem(row);
    if (!item) return nullptr;
    std::vector<DeadPixelMap>& maps = GetDeadPixelMaps();
    const qulonglong index = item->data(0, Qt::UserRole).toULongLong();
    return index < maps.size() ? &maps[index] : nullptr;
}

// Rebuilds the rows from the vector and leaves no map current. It has to follow each change to the
// vector's order or length, because the rows keep indices into it.
void CDeadPixelsDlg::FillMapList()
{
    // Clearing a list can change its selection; the flag keeps the two selection handlers from
    // running on half-filled lists.
    m_filling = true;
    m_mapList->clear();
    m_pixelList->clear();
    m_currentMap = nullptr;
    const std::vector<DeadPixelMap>& maps = GetDeadPixelMaps();
    for (size_t index = 0; index < maps.size(); ++index) {
        const DeadPixelMap& map = maps[index];
        auto* item = new QTreeWidgetItem(
            m_mapList, {QString("%1 x %2").arg(map.width).arg(map.height), KeyText(map.cameraKey),
                        KeyText(map.formatKey), QString::number(map.pixels.size())});
        item->setData(0, Qt::UserRole, qulonglong(index));
    }
    m_filling = false;
}

// Shows the pixels of the current map in vector order, so that row n is pixels[n]; OnDeletePixels
// relies on this. It also renews the pixel count in the map's own row, then updates the controls.
void CDeadPixelsDlg::FillPixelList()
{
    m_filling = true;
    m_pixelList->clear();
    if (m_currentMap) {
        // The rows are gathered and added in one call, sparing the list an update for each pixel.
        QList<QTreeWidgetItem*> rows;
        rows.reserve(qsizetype(m_currentMap->pixels.size()));
        for (const PixelPosition& p : m_currentMap->pixels)
            rows.append(new QTreeWidgetItem({QString::number(p.x), QString::number(p.y)}));
        m_pixelList->addTopLevelItems(rows);
        for (int row = 0; row < m_mapList->topLevelItemCount(); ++row)
            if (MapOfRow(row) == m_currentMap)
                m_mapList->topLevelItem(row)->setText(3,
                                                      QString::number(m_currentMap->pixels.size()));
    }
    m_filling = false;
    UpdateControls();
}

// Brings texts, enabled states and the window width in line with expanded, fileOption and
// m_currentMap. It reads these members and not the radio buttons, so handlers must update the
// members first.
void CDeadPixelsDlg::UpdateControls()
{
    m_expand->setText(ResText(expanded ? IDS_DEAD_PIXELS_COLLAPSE : IDS_DEAD_PIXELS_EXPAND));
    const bool current = m_currentMap != nullptr;
    // Several selected maps can be deleted together, though none of them is current.
    m_deleteMaps->setEnabled(current || !m_mapList->selectedItems().isEmpty());
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_deletePixels, m_addPixel, m_pixelList, m_x, m_y})
        control->setEnabled(current);
    m_moveTarget->setEnabled(fileOption == CDeadPixelsMgr::FILE_OPTION_MOVE);
    m_moveFolder->setEnabled(fileOption == CDeadPixelsMgr::FILE_OPTION_MOVE);
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_renameTarget, m_renamePrefix, m_renameSuffix})
        control->setEnabled(fileOption == CDeadPixelsMgr::FILE_OPTION_RENAME);

    m_pixelPanel->setVisible(expanded);
    // Showing or hiding the panel only marks the layout as outdated. It is recalculated at once
    // here, as the caption measured below would otherwise still have its old place.
    layout()->activate();
    // The caption of the rightmost shown part serves as the edge. If it ends at x = 400 in the
    // dialog, the window becomes 416 wide; the height stays.
    QWidget* edge = expanded ? m_pixelsCaption : m_filesCaption;
    const int rightEdge = edge->mapTo(this, QPoint(edge->width(), 0)).x();
    resize(rightEdge + kRightMargin, height());
}

// Only a single selected row makes a map current. With none or several selected, the pixel list is
// emptied and the pixel controls are disabled.
void CDeadPixelsDlg::OnMapListClick()
{
    if (m_filling) return;
    m_filling = true;
    m_pixelList->clear();
    m_filling = false;
    m_currentMap = nullptr;
    const QList<QTreeWidgetItem*> selected = m_mapList->selectedItems();
    if (selected.size() == 1) {
        m_currentMap = MapOfRow(m_mapList->indexOfTopLevelItem(selected.front()));
        FillPixelList();
        return;
    }
    UpdateControls();
}

void CDeadPixelsDlg::OnPixelListClick()
{
    if (m_filling) return;
    m_deletePixels->setEnabled(m_currentMap && !m_pixelList->selectedItems().isEmpty());
}

void CDeadPixelsDlg::OnDeleteMaps()
{
    const QList<QTreeWidgetItem*> selected = m_mapList->selectedItems();
    if (selected.isEmpty()) return;
    // The second button is the default, so pressing Enter by reflex does not delete.
    if (ShowMessage(this, IDS_DEAD_PIXELS_DELETE_MAPS, MB_ICONQUESTION, MB_YESNO | MB_DEFBUTTON2,
                    int(IDS_DEAD_PIXELS_DELETE_MAPS)) != IDYES)
        return;
    std::vector<size_t> doomed;
    for (const QTreeWidgetItem* item : selected)
        doomed.push_back(size_t(item->data(0, Qt::UserRole).toULongLong()));
    // Sorted from the highest index down, so that an erase does not shift those still to come. For
    // 1 and 3, index 3 goes first; erasing 1 first would move the other map to index 2.
    std::sort(doomed.rbegin(), doomed.rend());
    std::vector<DeadPixelMap>& maps = GetDeadPixelMaps();
    // Cleared before the erase, which moves the later maps and would leave the pointer on another
    // map or past the end.
    m_currentMap = nullptr;
    for (const size_t index : doomed)
        if (index < maps.size()) maps.erase(maps.begin() + std::ptrdiff_t(index));
    FillMapList();
    UpdateControls();
}

void CDeadPixelsDlg::OnDeletePixels()
{
    if (!m_currentMap) return;
    std::vector<int> doomed;
    // The row number serves as the index into the pixel vector, since FillPixelList adds the rows
    // in that order. They are then erased from the highest down, as in OnDeleteMaps.
    for (QTreeWidgetItem* item : m_pixelList->selectedItems())
        doomed.push_back(m_pixelList->indexOfTopLevelItem(item));
    std::sort(doomed.rbegin(), doomed.rend());
    std::vector<PixelPosition>& pixels = m_currentMap->pixels;
    for (const int row : doomed)
        if (row >= 0 && size_t(row) < pixels.size()) pixels.erase(pixels.begin() + row);
    FillPixelList();
}

void CDeadPixelsDlg::OnAddPixel()
{
    if (!m_currentMap || !ReadPixelEntries()) return;
    // The repair writes at every listed position: one outside the picture is never kept.
    if (xEntry < 0 || yEntry < 0 || xEntry > m_currentMap->width - 1 ||
        yEntry > m_currentMap->height - 1) {
        (void)ShowMessage(this, IDS_DEAD_PIXELS_OUTSIDE, MB_ICONHAND, MB_OK);
        return;
    }
    std::vector<PixelPosition>& pixels = m_currentMap->pixels;
    // Only the map's own pixel vector grows, not the vector of maps, so m_currentMap stays valid.
    // The sort after it puts the new position in its place among the others before the list is
    // refilled.
    pixels.push_back({xEntry, yEntry});
    std::stable_sort(pixels.begin(), pixels.end(), PositionPrecedes);
    FillPixelList();
}

void CDeadPixelsDlg::OnFileOption()
{
    // Must come first: UpdateControls goes by the fileOption member, which still holds the
    // previous choice until the buttons are read.
    ReadControls();
    UpdateControls();
}

void CDeadPixelsDlg::OnToggleExpanded()
{
    expanded = !expanded;
    UpdateControls();
}

// Nothing reaches the list of maps before AddNewMap at the end, so each early return leaves the
// maps as they were.
void CDeadPixelsDlg::OnNewMap()
{
    std::vector<std::string> files;
    if (!ShowImageFileDialog(true, true, files, std::string(), 0, nullptr, this, false) ||
        files.empty())
        return;
    if (m_job.IsRunning()) return;

    // The first picture's decode (a large picture or a raw file may take seconds) and the
    // detection run on the worker under the progress window, whose Cancel ends either.
    std::unique_ptr<CqvImage> first;
    // The job fills first, found and done by reference and the code below reads them, so Run must
    // not return before the job has ended.
    DeadPixelList found;
    bool done = false;
    m_job.Run([&](CWorker::CJobContext& context) {
        m_job.OpenProgress(context, int(files.size()));
        DetectionJob detection{m_job, context};
        // Names the first file during its decoding, when DetectionProgress is not yet being
        // called.
        m_job.ShowText(context, GetFileName(files.front()));
        CqvImageLoader loader;
        first =
            LoadCancellable(loader, files.front(), 0, [&context] { return context.IsCancelled(); });
        // The first picture is decoded even when several are chosen, as it gives the map its size
        // and is the base of the marked copy. A picture in another pixel format leaves done false.
        if (first && first->IsValid() && first->PixelFormat() == QV_PIXEL_COLOR8 &&
            !context.IsCancelled()) {
            if (files.size() == 1) {
                int mode = DEAD_PIXEL_MODE_AUTO;
                (void)FindDeadPixels8(first.get(), found, mode);
                // The return value is ignored: an empty result is noticed later, when no position
                // is left inside the picture. A cancel during the detection discards what was
                // found.
                done = !context.IsCancelled();
            } else {
                done = FindDeadPixelsInFiles(files, found, DetectionProgress,
                                             reinterpret_cast<uintptr_t>(&detection));
            }
        }
        // Failures above skip their block instead of returning, so that the progress window is
        // closed here in those cases too.
        m_job.CloseProgress(context);
    });
    // A cancel, a first picture that cannot be used or a failed detection ends here without a
    // message.
    if (!done) return;

    DeadPixelMap map;
    // Size and keys come from the first picture alone, also when several were examined; positions
    // outside that size are dropped.
    map.width = first->width;
    map.height = first->height;
    CDeadPixelsMgr::GetCameraKey(files.front(), map.cameraKey, map.formatKey);
    map.pixels = InsidePositions(found, map.width, map.height);
    if (map.pixels.empty()) {
        (void)ShowMessage(this, IDS_DEAD_PIXELS_NONE_FOUND, MB_ICONEXCLAMATION, MB_OK);
        return;
    }

    // Yes shows the marked copy and then asks again whether to make the map, No goes straight on
    // to making it, and Cancel drops the result.
    const int answer =
        ShowMessageText(this, FormatResString(IDS_DEAD_PIXELS_FOUND, int(map.pixels.size())),
                        MB_ICONQUESTION, MB_YESNOCANCEL);
    if (answer != IDYES && answer != IDNO) return;
    if (answer == IDYES) {
        // If the copy cannot be written, the viewer is skipped but the question below is still
        // asked.
        const std::string marked = WriteMarkedCopy(*first, map.pixels);
        const AppLinks& links = GetAppLinks();
        if (!marked.empty() && links.showImageViewer) {
            // Keeps the editor from taking input while the viewer is up.
            setEnabled(false);
            (void)links.showImageViewer(this, {marked, files.front()}, false, false, marked);
            setEnabled(true);
        }
        // The temporary file is deleted once the viewer call returns, whatever the user answers
        // next.
        if (!marked.empty()) std::remove(marked.c_str());
        if (ShowMessage(this, IDS_DEAD_PIXELS_MAKE_MAP, MB_ICONQUESTION, MB_YESNO) != IDYES) return;
    }
    // The picture is no longer needed, so its memory is freed before the dialog waits for the
    // user; at 3 bytes a pixel, 6000 x 4000 pixels take 72 MB.
    first.reset();

    CDeadPixelsTypeDlg type(this);
    // Starts from the most specific kind and steps back for missing keys. The camera test comes
    // last because it must win: without a camera key only the size remains, even if the format is
    // known.
    type.kind = CDeadPixelsTypeDlg::KIND_FORMAT;
    if (map.formatKey.empty()) type.kind = CDeadPixelsTypeDlg::KIND_CAMERA;
    if (map.cameraKey.empty()) type.kind = CDeadPixelsTypeDlg::KIND_SIZE;
    if (type.DoModal() != IDOK) return;
    CDeadPixelsTypeDlg::ApplyKind(type.kind, map.cameraKey, map.formatKey);
    AddNewMap(std::move(map));
}

// Keeps one map of each kind: an existing map of the same kind is replaced if the user agrees;
// otherwise the new map is dropped and the old one stays.
void CDeadPixelsDlg::AddNewMap(DeadPixelMap map)
{
    std::vector<DeadPixelMap>& maps = GetDeadPixelMaps();
    const auto same = std::find_if(maps.begin(), maps.end(), [&](const DeadPixelMap& other) {
        return SameDeadPixelMapKind(other, map);
    });
    if (same != maps.end()) {
        if (ShowMessage(this, IDS_DEAD_PIXELS_REPLACE_MAP, MB_ICONQUESTION, MB_YESNO) != IDYES)
            return;
        m_currentMap = nullptr;
        maps.erase(same);
    }
    // push_back may move the whole vector to new memory and the sort reorders it, so the pointer
    // must not outlive this point. The refill then gives the rows their new indices.
    m_currentMap = nullptr;
    maps.push_back(std::move(map));
    SortDeadPixelMaps(maps);
    FillMapList();
    UpdateControls();
}

void CDeadPixelsDlg::OnOK()
{
    // The order matters: the controls are read into the bound members, Save writes those members,
    // and ReloadOptions lets the manager take up the saved values.
    ReadControls();
    // Nothing is reported when the file cannot be written: the maps stay in memory.
    (void)GetDeadPixelsMgr().SaveMaps();
    m_settings.Save();
    GetDeadPixelsMgr().ReloadOptions();
    // Calls the base class by name, as the override of accept leads back to OnOK and would recurse
    // without end.
    QDialog::accept();
}

void CDeadPixelsDlg::OnCancel()
{
    // The pointer is dropped before LoadMaps renews the maps it leads into. The file options need
    // no undoing, since the settings are saved only in OnOK.
    m_currentMap = nullptr;
    GetDeadPixelsMgr().LoadMaps();
    QDialog::reject();
}

// Routes each way of accepting the dialog, the OK button as well as Enter, through the saving in
// OnOK.
void CDeadPixelsDlg::accept() { OnOK(); }

// Qt also calls reject for Escape and for closing the window, so these undo the edits just as
// Cancel does.
void CDeadPixelsDlg::reject() { OnCancel(); }
