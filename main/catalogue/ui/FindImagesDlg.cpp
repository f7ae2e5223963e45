/*
 * Builds the search form from a table of places, switches it between its two layouts and starts
 * one search at a time. The members are the form's working copy: UpdateData carries values between
 * them and the controls, m_settings keeps the bound ones between sessions, and OnFind copies them
 * into m_search for the result window. UpdateForm rebuilds the place list and renumbers its
 * entries, so an index holds only until the next rebuild. It relies on the distances and texts
 * that InitLayout takes while the controls still stand at their table positions. m_bUpdating keeps
 * the code's own changes to the place list from being handled as a user's choice.
 */
#include "main/catalogue/CatalogueOptions.h"
#include "main/catalogue/ui/FindImagesDlg.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/AlbumBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ui/FindCriteriaDlgs.h"
#include "main/catalogue/ui/FindResultDlg.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

QString FindImagesDlgToQ(const std::string& text) { return QString::fromStdString(text); }

// One picker serves every form. As a function-local static it is built on first use, so
// SetFolderPicker may be called before any form exists.
CFindImagesDlg::FolderPicker& Picker()
{
    static CFindImagesDlg::FolderPicker picker;
    return picker;
}

// Where each control of the form sits, in dialog units (a quarter of the average character
// width, an eighth of the line height). The criteria section lies below the fast section's
// place; the fast layout cuts it off, the full layout moves it up over the fast section.
struct ControlPlace
{
    int id, x, y, width, height;
};
constexpr int kFormWidth = 300;
constexpr int kFormHeight = 187;
// An id without a case of its own in the constructor's switch becomes a push button. A height of
// exactly 14 marks a one-line control, which may grow to its size hint; other heights are kept as
// given.
constexpr ControlPlace kPlaces[] = {
    {IDC_FIND_SEPARATOR_PLACE, 7, 7, 220, 8},
    {IDC_FIND_WHERE, 7, 19, 200, 14},
    {IDC_FIND_BROWSE, 211, 19, 16, 14},
    {IDC_FIND_RECURSIVE, 7, 37, 110, 10},
    {IDC_FIND_IMAGES_ONLY, 120, 37, 107, 10},
    {IDC_FIND_SEPARATOR_FAST, 7, 54, 220, 8},
    {IDC_FIND_FAST_TEXT, 7, 66, 220, 14},
    {IDOK, 236, 7, 57, 14},
    {IDCANCEL, 236, 24, 57, 14},
    {IDC_FIND_TOGGLE_MODE, 236, 41, 57, 14},
    {IDC_FIND_SEPARATOR_CRITERIA, 7, 88, 220, 8},
    {IDC_FIND_CRITERIA_LIST, 7, 100, 220, 80},
    {IDC_FIND_ADD_CRITERION, 236, 100, 57, 14},
    {IDC_FIND_EDIT_CRITERION, 236, 117, 57, 14},
    {IDC_FIND_REMOVE_CRITERION, 236, 134, 57, 14},
};

// The name of a folder as the place list shows it: its last component.
std::string LastComponent(std::string folder)
{
    RemoveBackslash(folder);
    const std::string name = GetFileName(folder);
    // Where GetFileName finds no last component the folder itself is returned, so that its entry
    // in the place list is not blank.
    return name.empty() ? folder : name;
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string joined;
    for (const std::string& part : parts) {
        // The separator goes in only once there is text before it: "a" and "b" joined by ";" give
        // "a;b", and an empty list gives an empty string.
        if (!joined.empty()) joined += separator;
        joined += part;
    }
    return joined;
}

}  // namespace

void CFindImagesDlg::SetFolderPicker(FolderPicker picker) { Picker() = std::move(picker); }

CFindImagesDlg::CFindImagesDlg(IAlbumBrowser* browser, QWidget* parent)
    : QDialog(parent), m_browser(browser)
{
    // The serializer is given the addresses of the members, so each binding must be made before
    // Load. m_criteria is not bound and starts empty with each form.
    Bind(m_settings, FindOptions::kFastMode, &m_bFastMode);
    Bind(m_settings, FindOptions::kFastCriteria, &m_strFastText);
    Bind(m_settings, FindOptions::kDirectory, &m_strDirectory);
    Bind(m_settings, FindOptions::kWhere, &m_nWhere);
    Bind(m_settings, FindOptions::kRecursive, &m_bRecursive);
    Bind(m_settings, FindOptions::kImagesOnly, &m_bImagesOnly);
    m_settings.Load();

    const QFontMetrics metrics(font());
    // At least 1, so that a font reporting no size cannot collapse the whole form to nothing.
    const int unitX = std::max(1, metrics.averageCharWidth());
    const int unitY = std::max(1, metrics.height());
    const auto toPixels = [&](const ControlPlace& place) {
        // Multiplies before dividing to keep the precision of whole numbers: with unitX 7, a
        // button 57 units wide gets 57 * 7 / 4 = 99 pixels, while 7 / 4 taken first would leave
        // only 57.
        return QRect(place.x * unitX / 4, place.y * unitY / 8, place.width * unitX / 4,
                     place.height * unitY / 8);
    };

    for (const ControlPlace& place : kPlaces) {
        QWidget* control = nullptr;
        switch (place.id) {
            case IDC_FIND_SEPARATOR_PLACE:
            case IDC_FIND_SEPARATOR_FAST:
            case IDC_FIND_SEPARATOR_CRITERIA:
                control = new CStaticSeparator(this);
                break;
            case IDC_FIND_WHERE:
                control = m_where = new QComboBox(this);
                break;
            case IDC_FIND_FAST_TEXT:
                control = m_fastText = new QLineEdit(this);
                break;
            case IDC_FIND_CRITERIA_LIST:
                control = m_list = new QListWidget(this);
                break;
            case IDC_FIND_RECURSIVE:
                control = m_recursive = new QCheckBox(this);
                break;
            case IDC_FIND_IMAGES_ONLY:
                control = m_imagesOnly = new QCheckBox(this);
                break;
            default:
                control = new QPushButton(this);
                break;
        }
        SetControlId(control, place.id);
        QRect rect = toPixels(place);
        // One-line fields and buttons need at least their own natural height.
        if (place.height == 14)
            rect.setHeight(std::max(rect.height(), control->sizeHint().height()));
        control->setGeometry(rect);
    }
    m_toggle = FindControl<QPushButton>(this, IDC_FIND_TOGGLE_MODE);
    auto* find = FindControl<QPushButton>(this, IDOK);
    find->setDefault(true);
    find->setAutoDefault(true);
    for (int id : {IDC_FIND_REFRESH1, IDC_FIND_REFRESH2}) {
        // Clicked by code that changed what the form shows; never seen.
        auto* refresh = new QPushButton(this);
        SetControlId(refresh, id);
        refresh->hide();
        connect(refresh, &QPushButton::clicked, this, [this] { OnRefreshForm(); });
    }
    // Must follow the creation of the controls, since it finds them by id, and come before the
    // measuring below, which needs the final captions.
    ApplyDialogTexts(this, IDD_FIND_IMAGES);
    // The layout's units come from the font, whose texts in some languages and styles are
    // wider than their places: widen the whole form in proportion until every button and check
    // box shows its text (the mode button with the longer of its two captions).
    // Push buttons need their text and a margin (their own size hint has a minimum width that
    // small buttons such as "..." never reach); check boxes their box and text.
    double widen = 1.0;
    const auto textWidth = [this](const QString& text) {
        // The '&' that marks a shortcut letter is not drawn, so it is left out of the measured
        // width; 16 pixels are added as the margin.
        return fontMetrics().horizontalAdvance(QString(text).remove('&')) + 16;
    };
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // Passes over the two refresh buttons, which are hidden and must not influence the width.
        if (button->isHidden() || button->width() <= 0) continue;
        int needed = qobject_cast<QCheckBox*>(button) ? button->sizeHint().width()
                                                      : textWidth(button->text());
        if (button == m_toggle)
            for (uint32_t caption : {IDS_FIND_FULL_SEARCH, IDS_FIND_FAST_SEARCH})
                needed = std::max(needed, textWidth(ResText(caption)));
        // The neediest button sets one factor for the whole form: a button 99 pixels wide that
        // needs 120 gives 120 / 99, about 1.21, which moves a control at x 413 to 501.
        widen = std::max(widen, double(needed) / button->width());
    }
    if (widen > 1.0) {
        // Direct children only: the inner parts of a combo box or list are placed by their owner,
        // relative to it, and would be scaled twice.
        for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const QRect place = control->geometry();
            control->setGeometry(int(place.x() * widen + 0.5), place.y(),
                                 int(place.width() * widen + 0.5), place.height());
        }
    }
    // The height still covers both sections one below the other. InitLayout reads it through
    // height(), so this has to be set first.
    setFixedSize(int(kFormWidth * unitX / 4 * widen + 0.5), kFormHeight * unitY / 8);
    setWindowIcon(ResIcon(IDI_FIND_IMAGES));

    connect(find, &QPushButton::clicked, this, [this] { OnFind(); });
    connect(FindControl<QPushButton>(this, IDCANCEL), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(m_toggle, &QPushButton::clicked, this, [this] { OnToggleFastMode(); });
    // UpdateForm's clear and first addItem change the current index too. Without the guard
    // OnWhereChanged would run in the middle of a rebuild and overwrite m_nWhere with a passing
    // value.
    connect(m_where, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_bUpdating) OnWhereChanged(index);
    });
    connect(FindControl<QPushButton>(this, IDC_FIND_BROWSE), &QPushButton::clicked, this,
            [this] { OnBrowseFolder(); });
    connect(FindControl<QPushButton>(this, IDC_FIND_ADD_CRITERION), &QPushButton::clicked, this,
            [this] { OnAddCriterion(); });
    connect(FindControl<QPushButton>(this, IDC_FIND_EDIT_CRITERION), &QPushButton::clicked, this,
            [this] { OnEditCriterion(); });
    connect(FindControl<QPushButton>(this, IDC_FIND_REMOVE_CRITERION), &QPushButton::clicked, this,
            [this] { OnRemoveCriterion(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnEditCriterion(); });

    // What the dialog shows when it opens.
    UpdateData(false);
    // InitLayout must come before UpdateForm, which uses its heights, shift and entry texts. Both
    // are virtual, but during construction the versions of this class run, not those of a derived
    // one.
    InitLayout();
    UpdateForm();
    UpdateData(false);
    // From here on, a change to the fast layout has to move the criteria controls back down,
    // because the full layout has moved them up.
    m_bFirstLayout = false;
}

CFindImagesDlg::~CFindImagesDlg()
{
    SaveSettings();
    // Deleted here while m_search still exists: its search job holds a reference to m_search. Left
    // to the base class, which deletes child widgets, it would outlive the form's members. A null
    // pointer is harmless to delete.
    delete m_pResultDlg.data();
}

void CFindImagesDlg::SaveSettings()
{
    // The text and the switches are not followed while the user edits them, so they are read once
    // more before saving. The child controls still exist in the destructor's body.
    UpdateData(true);
    m_settings.Save();
}

void CFindImagesDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_bFastMode) m_fastText->setFocus();
}

void CFindImagesDlg::UpdateData(bool read)
{
    if (read) {
        m_nWhere = m_where->currentIndex();
        m_strFastText = m_fastText->text().toStdString();
        m_bRecursive = m_recursive->isChecked();
        m_bImagesOnly = m_imagesOnly->isChecked();
        return;
    }
    // The former value is put back at the end instead of false, so that an update inside another
    // one does not lift the outer guard.
    const bool updating = m_bUpdating;
    m_bUpdating = true;
    // A stored index can lie past the end when the list is now shorter, for example without a
    // catalogue; then nothing is selected.
    m_where->setCurrentIndex(m_nWhere >= 0 && m_nWhere < m_where->count() ? m_nWhere : -1);
    m_fastText->setText(FindImagesDlgToQ(m_strFastText));
    m_recursive->setChecked(m_bRecursive);
    m_imagesOnly->setChecked(m_bImagesOnly);
    m_bUpdating = updating;
}

void CFindImagesDlg::InitLayout()
{
    const QWidget* fastSeparator = FindControl(this, IDC_FIND_SEPARATOR_FAST);
    const QWidget* criteriaSeparator = FindControl(this, IDC_FIND_SEPARATOR_CRITERIA);
    // In table units the separators stand at 54 and 88: the fast layout ends at 88, the shift is
    // 88 - 54 = 34, and the full layout is 187 - 34 = 153 high. Measured in pixels from the placed
    // controls, so rounding is included.
    m_nFastHeight = criteriaSeparator->y();
    m_nShift = criteriaSeparator->y() - fastSeparator->y();
    m_nFullHeight = height() - m_nShift;
    m_criteriaControls = {IDC_FIND_SEPARATOR_CRITERIA, IDC_FIND_CRITERIA_LIST,
                          IDC_FIND_ADD_CRITERION, IDC_FIND_EDIT_CRITERION,
                          IDC_FIND_REMOVE_CRITERION};

    // The place list's entries as the template gives them: the catalogue, the current folder
    // (a format), the fixed drives (a format) and the browse entry.
    QStringList entries;
    // The combo box's template text holds one entry per line. The padding after it makes sure that
    // entries 0 to 3 exist; "%s" as a format yields just the folder or the drives.
    if (const auto module = platform::CurrentResources())
        if (const auto dialog = module->Dialog(IDD_FIND_IMAGES))
            entries =
                FindImagesDlgToQ(dialog->ControlText(IDC_FIND_WHERE)).split(QLatin1Char('\n'));
    while (entries.size() < 4) entries.append(QStringLiteral("%s"));
    m_strCatalogueText = entries[0].toStdString();
    const std::string current = m_browser ? m_browser->GetCurrentFolder() : std::string();
    m_strCurrentFolderText = FormatStringStd(entries[1].toStdString(), LastComponent(current));
    m_strFixedDrivesText =
        FormatStringStd(entries[2].toStdString(), Join(CImageSearch::FixedDriveRoots(), ";"));
    m_strBrowseText = entries[3].toStdString();
}

void CFindImagesDlg::UpdateForm()
{
    const bool updating = m_bUpdating;
    m_bUpdating = true;
    m_where->clear();
    m_nCatalogueIndex = -1;
    m_nDirectoryIndex = -1;
    const auto append = [this](const std::string& text) {
        m_where->addItem(FindImagesDlgToQ(text));
        return m_where->count() - 1;
    };
    // The indices depend on what is listed. With a catalogue and a remembered folder they run from
    // 0 (catalogue) to 5 (browse); with neither, My Pictures is 0 and browse is 3. Code must
    // compare with these members, never with fixed numbers.
    if (GetThumbnailDatabase()) m_nCatalogueIndex = append(m_strCatalogueText);
    m_nMyPicturesIndex = append(LastComponent(GetMyPicturesFolder()));
    m_nCurrentFolderIndex = append(m_strCurrentFolderText);
    m_nFixedDrivesIndex = append(m_strFixedDrivesText);
    if (!m_strDirectory.empty()) m_nDirectoryIndex = append(m_strDirectory);
    m_nBrowseIndex = append(m_strBrowseText);
    m_where->setCurrentIndex(m_nWhere >= 0 && m_nWhere < m_where->count() ? m_nWhere : -1);
    // Recursion means nothing for the catalogue, so the switch is disabled there. The second test
    // matters when no catalogue is listed: its index is then -1, the same as an empty selection.
    m_recursive->setEnabled(m_where->currentIndex() != m_nCatalogueIndex || m_nCatalogueIndex < 0);
    m_bUpdating = updating;

    // The criteria section's separator is enabled exactly while the full layout is shown.
    QWidget* criteriaSeparator = FindControl(this, IDC_FIND_SEPARATOR_CRITERIA);
    QWidget* fastSeparator = FindControl(this, IDC_FIND_SEPARATOR_FAST);
    if (m_bFastMode) {
        if (criteriaSeparator->isEnabled()) {
            setFixedHeight(m_nFastHeight);
            criteriaSeparator->setEnabled(false);
            m_toggle->setText(ResText(IDS_FIND_FULL_SEARCH));
            fastSeparator->show();
            m_fastText->show();
            for (int id : m_criteriaControls) {
                // On the first layout the controls still stand at their table positions, which are
                // their places in the fast layout. Moving them then would leave them too low after
                // the next change to the full layout.
                if (!m_bFirstLayout) MoveControl(id, m_nShift);
                // Out of sight, and out of the keyboard's reach too.
                FindControl(this, id)->hide();
            }
        }
    } else if (m_bFirstLayout || !criteriaSeparator->isEnabled()) {
        setFixedHeight(m_nFullHeight);
        criteriaSeparator->setEnabled(true);
        m_toggle->setText(ResText(IDS_FIND_FAST_SEARCH));
        fastSeparator->hide();
        m_fastText->hide();
        for (int id : m_criteriaControls) {
            // Exactly undone by the move in the fast branch. The separator's enabled state lets
            // each branch act only on a real change of layout, so repeated calls do not add up the
            // shift.
            MoveControl(id, -m_nShift);
            FindControl(this, id)->show();
        }
    }
}

void CFindImagesDlg::MoveControl(int id, int dy)
{
    if (QWidget* control = FindControl(this, id)) control->move(control->x(), control->y() + dy);
}

void CFindImagesDlg::OnToggleFastMode()
{
    m_bFastMode = !m_bFastMode;
    // No UpdateData is needed first: OnWhereChanged has kept m_nWhere current, and UpdateForm
    // leaves the text and the check marks alone.
    UpdateForm();
    if (m_bFastMode) m_fastText->setFocus();
}

void CFindImagesDlg::OnRefreshForm()
{
    // Read first, because UpdateForm empties the place list and selects again from m_nWhere.
    UpdateData(true);
    UpdateForm();
}

void CFindImagesDlg::OnWhereChanged(int /*index*/)
{
    // Kept before UpdateData overwrites it, so that a cancelled folder choice can return to the
    // former place.
    const int previous = m_nWhere;
    UpdateData(true);
    if (m_nWhere == m_nBrowseIndex) {
        if (BrowseForFolder()) {
            UpdateForm();
            // The directory entry, which stands just before the browse entry.
            m_nWhere = m_nBrowseIndex - 1;
        } else {
            m_nWhere = previous;
        }
    }
    // Run for each outcome, since the recursive switch depends on the final m_nWhere, which may
    // have changed after the rebuild above.
    UpdateForm();
    UpdateData(false);
}

bool CFindImagesDlg::BrowseForFolder()
{
    std::string chosen;
    if (Picker()) {
        chosen = Picker()(this, m_strDirectory);
    } else {
        chosen =
            QFileDialog::getExistingDirectory(this, QString(), FindImagesDlgToQ(m_strDirectory))
                .toStdString();
    }
    // An empty answer means cancelled; the remembered folder then stays as it was.
    if (chosen.empty()) return false;
    m_strDirectory = chosen;
    return true;
}

void CFindImagesDlg::OnBrowseFolder()
{
    // Saves the selection across the rebuild. The directory entry is added after the other places,
    // so the indices before it do not shift and the selected place stays selected.
    UpdateData(true);
    if (!BrowseForFolder()) return;
    // The directory entry shows the new folder.
    UpdateForm();
    UpdateData(false);
}

void CFindImagesDlg::OnAddCriterion()
{
    CFindCriteriasDlg chooser(this);
    chooser.SetChosenCriteria(m_criteria);
    // Nothing is stored until both dialogs have been confirmed; cancelling either one leaves the
    // list as it was.
    if (chooser.exec() != QDialog::Accepted || !chooser.HasCriterion()) return;
    SearchCriterion criterion = chooser.GetCriterion();
    if (!EditSearchCriterion(this, criterion)) return;
    // Row i of m_list always shows m_criteria[i]. Adding, editing and removing change both sides
    // together, and the other handlers index the vector by the list's row.
    m_criteria.push_back(criterion);
    m_list->addItem(FindImagesDlgToQ(criterion.ToText()));
}

void CFindImagesDlg::OnEditCriterion()
{
    const int row = m_list->currentRow();
    // The current row is -1 in an empty list, and a row can stay current after it has been
    // deselected, so the selection is tested as well.
    if (row < 0 || row >= static_cast<int>(m_criteria.size()) || !m_list->item(row)->isSelected())
        return;
    if (!EditSearchCriterion(this, m_criteria[row])) return;
    m_list->item(row)->setText(FindImagesDlgToQ(m_criteria[row].ToText()));
}

void CFindImagesDlg::OnRemoveCriterion()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= static_cast<int>(m_criteria.size()) || !m_list->item(row)->isSelected())
        return;
    // takeItem hands the item over to the caller, who must delete it. It can also change the
    // current row, so the row noted above serves for the vector too.
    delete m_list->takeItem(row);
    m_criteria.erase(m_criteria.begin() + row);
}

void CFindImagesDlg::accept()
{
    // Enter starts a search; the form stays open for the next one.
    OnFind();
}

void CFindImagesDlg::OnFind()
{
    // One search at a time: the engine's settings stay as they are until it has ended.
    if (m_pResultDlg && m_pResultDlg->IsSearching()) return;
    UpdateData(true);
    // Made once and used again by later searches, each of which clears its list.
    if (!m_pResultDlg) m_pResultDlg = new CFindResultDlg(this, m_browser);

    m_search.m_bFastMode = m_bFastMode;
    m_search.m_strFastText = m_strFastText;
    m_search.m_bRecursive = m_bRecursive;
    m_search.m_bImagesOnly = m_bImagesOnly;
    // A copy, so the engine works on its own criteria and not on the list that the form edits.
    m_search.m_criteria = m_criteria;
    m_search.m_pDatabase = GetThumbnailDatabase();

    SearchPlace place = SearchPlace::Folder;
    std::string root;
    // Translates the selected entry into a kind of place. Only the folder kinds fill root: the
    // browser's folder is asked for afresh at each search, and an entry that matches none of the
    // tests stands for the chosen directory.
    if (m_nWhere == m_nCatalogueIndex) {
        place = SearchPlace::Catalogue;
    } else if (m_nWhere == m_nCurrentFolderIndex) {
        root = m_browser ? m_browser->GetCurrentFolder() : std::string();
    } else if (m_nWhere == m_nFixedDrivesIndex) {
        place = SearchPlace::FixedDrives;
    } else if (m_nWhere == m_nMyPicturesIndex) {
        root = GetMyPicturesFolder();
    } else {
        root = m_strDirectory;
    }
    // Returns without waiting for the result: the search runs as a scheduled job that uses
    // m_search by reference, which is why the check at the top turns away a second start.
    m_pResultDlg->StartSearch(m_search, place, root);
}
