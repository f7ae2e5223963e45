/*
 * Edits a navigation bar record, bar, through a checkable list of items and a panel for the
 * selected item's label and picture. The list row is the key to everything: it indexes kNavItems,
 * which gives the positions of that item's flag, label and picture in bar. DoModal copies bar into
 * the controls and runs the dialog. Labels and pictures are written to bar as soon as they change,
 * while the check boxes are read only in accept().
 */
#include "main/publishing/ui/WebWizNavigationDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "main/publishing/ui/WebWizard.h"
#include "resources/TextIds.h"

namespace {

constexpr int kNavBrowseIcon = 503;
constexpr int kNavClearIcon = 534;
// The text of row i has the id kNavFirstText + i, so row 3 takes 6503; the texts must stay in the
// order of kNavItems.
constexpr int kNavFirstText = 6500;
constexpr uint32_t kNavPictureFilterText = 6006;
constexpr int IDC_NAVBAR_LABEL_CAPTION = 21970;
constexpr int IDC_NAVBAR_PICTURE_CAPTION = 21971;
constexpr int IDC_NAVBAR_BUTTONS_HEADING = 1490;
constexpr int IDC_NAVBAR_BUTTON_HEADING = 1491;
constexpr int IDC_NAVBAR_PLACE_HEADING = 1492;
constexpr int IDC_NAVBAR_PREVIEW_HEADING = 1494;
constexpr int IDC_NAVBAR_LINE = 1495;

// The record's flag, label and picture of each list item (-1: the item has none).
struct NavItemFields
{
    // These are positions in bar.flags, bar.labels and bar.images, in that order.
    int flag;
    int label;
    int image;
};
// The order is the order of the list's rows. Row 7 (List) has neither label nor picture, so both
// editors are disabled; row 8 (Pos) has a label only. If kNavBarItems grew without a new row here,
// the extra entry would be zero-filled and point at position 0 in each array instead of meaning
// "none".
constexpr NavItemFields kNavItems[kNavBarItems] = {
    {NavigationBarSettings::Home, NavigationBarSettings::HomeLabel, 0},
    {NavigationBarSettings::Slide, NavigationBarSettings::SlideLabel, 1},
    {NavigationBarSettings::Index, NavigationBarSettings::IndexLabel, 2},
    {NavigationBarSettings::First, NavigationBarSettings::FirstLabel, 3},
    {NavigationBarSettings::Prev, NavigationBarSettings::PrevLabel, 4},
    {NavigationBarSettings::Next, NavigationBarSettings::NextLabel, 5},
    {NavigationBarSettings::Last, NavigationBarSettings::LastLabel, 6},
    {NavigationBarSettings::List, -1, -1},
    {NavigationBarSettings::Pos, NavigationBarSettings::PosLabel, -1},
};

// The pictures a navigation button may show, built once.
const std::string& NavPictureFilter()
{
    // Filled at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string filter = [] {
        std::string built;
        AddFileFilter(built, kNavPictureFilterText, "*.gif;*.jpg;*.jpe;*.jpeg;*.png", true);
        return built;
    }();
    return filter;
}

}  // namespace

CWebWizNavigationDlg::CWebWizNavigationDlg(QWidget* parent, bool indexMode)
    : QDialog(parent), m_indexMode(indexMode)
{
    BuildControls();
    // Must follow BuildControls, since the texts go to controls that have to exist by then.
    ApplyDialogTexts(this, IDD_WEBWIZ_NAVIGATION);
}

void CWebWizNavigationDlg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    layout->addLayout(body);

    auto* left = new QVBoxLayout;
    body->addLayout(left, 1);
    left->addWidget(MakeControl<CStaticSeparator>(this, IDC_NAVBAR_BUTTONS_HEADING));
    m_list = MakeControl<QListWidget>(this, IDC_NAVBAR_LIST);
    left->addWidget(m_list);
    left->addWidget(MakeControl<CStaticSeparator>(this, IDC_NAVBAR_PLACE_HEADING));
    m_top = MakeCheckBox(this, IDC_NAVBAR_TOP);
    m_bottom = MakeCheckBox(this, IDC_NAVBAR_BOTTOM);
    m_keepPlace = MakeCheckBox(this, IDC_NAVBAR_KEEP_PLACE);
    left->addWidget(m_top);
    left->addWidget(m_bottom);
    left->addWidget(m_keepPlace);

    auto* right = new QGridLayout;
    body->addLayout(right, 1);
    // The last widget of each grid row raises row, so those before it share the row: the picture's
    // caption, path, browse and clear buttons all lie in row 2, columns 0 to 3.
    int row = 0;
    right->addWidget(MakeControl<CStaticSeparator>(this, IDC_NAVBAR_BUTTON_HEADING), row++, 0, 1,
                     4);
    m_label = MakeControl<QLineEdit>(this, IDC_NAVBAR_LABEL);
    right->addWidget(MakeLabel(this, IDC_NAVBAR_LABEL_CAPTION, m_label), row, 0);
    right->addWidget(m_label, row++, 1, 1, 3);
    m_picture = MakeControl<CFilenameEdit>(this, IDC_NAVBAR_PICTURE);
    // No handler listens to this field, so typed text would never reach bar; the path changes
    // through the browse and clear buttons.
    m_picture->setReadOnly(true);
    m_browse = MakeButton(this, IDC_NAVBAR_BROWSE);
    m_browse->setIcon(ResIcon(kNavBrowseIcon));
    m_clear = MakeButton(this, IDC_NAVBAR_CLEAR);
    const QIcon clearIcon = ResIcon(kNavClearIcon);
    // Falls back to the style's own icon when the resource gives none, so the button is not left
    // blank.
    m_clear->setIcon(clearIcon.isNull() ? style()->standardIcon(QStyle::SP_LineEditClearButton)
                                        : clearIcon);
    right->addWidget(MakeLabel(this, IDC_NAVBAR_PICTURE_CAPTION, m_picture), row, 0);
    right->addWidget(m_picture, row, 1);
    right->addWidget(m_browse, row, 2);
    right->addWidget(m_clear, row++, 3);
    right->addWidget(MakeControl<CStaticSeparator>(this, IDC_NAVBAR_PREVIEW_HEADING), row++, 0, 1,
                     4);
    m_preview = MakeControl<CImagePreview>(this, IDC_NAVBAR_PREVIEW);
    m_preview->setMinimumSize(120, 60);
    right->addWidget(m_preview, row++, 0, 1, 4);
    // row is now one past the preview; this empty row takes the spare height and keeps the
    // controls together at the top.
    right->setRowStretch(row, 1);

    layout->addWidget(MakeControl<CSeparator>(this, IDC_NAVBAR_LINE));
    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = MakeControl<QPushButton>(this, 1);
    // Enter in the label field accepts the dialog.
    ok->setDefault(true);
    auto* cancel = MakeButton(this, 2);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { OnSelect(); });
    // textChanged also fires when code sets the text, which is why OnSelect blocks the signal
    // while it loads a label.
    connect(m_label, &QLineEdit::textChanged, this, [this] { OnLabelEdited(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
}

// bar must hold the settings before this call, as the controls are filled here and not in the
// constructor. Clearing the list first keeps a second call from doubling the items.
int CWebWizNavigationDlg::DoModal()
{
    m_list->clear();
    for (int i = 0; i < kNavBarItems; ++i) {
        // Giving the list as parent appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(ResText(static_cast<uint32_t>(kNavFirstText + i)), m_list);
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
        // The index pages have no slideshow button: its check stays as it came.
        if (m_indexMode && i == 1) flags &= ~Qt::ItemIsUserCheckable;
        item->setFlags(flags);
        // Set for the fixed slideshow item too, so that accept() writes its flag back unchanged.
        item->setCheckState(bar.flags[static_cast<size_t>(kNavItems[i].flag)] ? Qt::Checked
                                                                              : Qt::Unchecked);
    }
    m_top->setChecked(bar.flags[NavigationBarSettings::Top]);
    m_bottom->setChecked(bar.flags[NavigationBarSettings::Bottom]);
    m_keepPlace->setChecked(bar.placeholder);
    // No row is current after the refill, so an edit would have no place in bar; OnSelect enables
    // what the chosen item has. The casts give the braced list one element type.
    for (QWidget* control : {static_cast<QWidget*>(m_label), static_cast<QWidget*>(m_picture),
                             static_cast<QWidget*>(m_browse), static_cast<QWidget*>(m_clear)})
        control->setEnabled(false);
    return exec();
}

// This is -1 when no row is current, so each caller checks the range before using it as an index.
int CWebWizNavigationDlg::Selected() const { return m_list->currentRow(); }

void CWebWizNavigationDlg::OnSelect()
{
    const int item = Selected();
    // Clearing the list can report row -1, which must not reach the table.
    if (item < 0 || item >= kNavBarItems) return;
    const NavItemFields& fields = kNavItems[item];
    m_label->setEnabled(fields.label >= 0);
    for (QWidget* control : {static_cast<QWidget*>(m_picture), static_cast<QWidget*>(m_browse),
                             static_cast<QWidget*>(m_clear)})
        control->setEnabled(fields.image >= 0);
    {
        // Keeps OnLabelEdited for the user's own edits; signals resume at the closing brace.
        const QSignalBlocker quiet(m_label);
        m_label->setText(fields.label >= 0
                             ? QString::fromStdString(bar.labels[static_cast<size_t>(fields.label)])
                             : QString());
    }
    // An item without a picture gets an empty path, which ShowPicture turns into an empty preview.
    m_picture->SetPath(fields.image >= 0 ? bar.images[static_cast<size_t>(fields.image)]
                                         : std::string());
    ShowPicture();
}

void CWebWizNavigationDlg::OnLabelEdited()
{
    const int item = Selected();
    if (item < 0 || item >= kNavBarItems || kNavItems[item].label < 0) return;
    // Stored at each change, so moving to another row loses nothing and accept() need not read the
    // field.
    bar.labels[static_cast<size_t>(kNavItems[item].label)] = m_label->text().toStdString();
}

void CWebWizNavigationDlg::OnBrowse()
{
    const int item = Selected();
    if (item < 0 || item >= kNavBarItems || kNavItems[item].image < 0) return;
    // This refers into bar, so assigning to it stores the choice. The answer goes to a separate
    // string first, and a false return leaves bar, field and preview as they were.
    std::string& picture = bar.images[static_cast<size_t>(kNavItems[item].image)];
    std::string chosen;
    if (!AskWebWizFile(this, false, NavPictureFilter(), std::string(), picture, chosen)) return;
    picture = chosen;
    m_picture->SetPath(picture);
    ShowPicture();
}

void CWebWizNavigationDlg::OnClear()
{
    const int item = Selected();
    if (item < 0 || item >= kNavBarItems || kNavItems[item].image < 0) return;
    // The record, the field and the preview are cleared together to keep them in step.
    bar.images[static_cast<size_t>(kNavItems[item].image)].clear();
    m_picture->SetPath(std::string());
    m_preview->Clear();
}

void CWebWizNavigationDlg::ShowPicture()
{
    // The path comes from the field and not from bar, so callers must call SetPath first.
    const std::string path = m_picture->GetPath();
    if (path.empty()) {
        m_preview->Clear();
        return;
    }
    CqvImageLoader loader;
    // The null test has to precede the conversion, which receives the address of the pointer and
    // may put another image in its place.
    std::unique_ptr<CqvImage> picture = loader.Load(path);
    // A picture that cannot be read shows nothing, and its path stays in the bar.
    if (!picture || !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) {
        m_preview->Clear();
        return;
    }
    m_preview->SetImage(ToQImage(*picture));
}

void CWebWizNavigationDlg::accept()
{
    // The bound on count() matters when the list was never filled: item(i) would then be null.
    for (int i = 0; i < kNavBarItems && i < m_list->count(); ++i)
        bar.flags[static_cast<size_t>(kNavItems[i].flag)] =
            m_list->item(i)->checkState() == Qt::Checked;
    bar.flags[NavigationBarSettings::Top] = m_top->isChecked();
    bar.flags[NavigationBarSettings::Bottom] = m_bottom->isChecked();
    bar.placeholder = m_keepPlace->isChecked();
    // Comes last, so that bar is complete when exec() returns to the caller.
    QDialog::accept();
}
