/*
 * Builds two preference pages, one for rotating the wallpaper and one for file associations, a
 * folder command and the start at log-on. Both load the present state in their constructor, build
 * their controls, fill them in, and write to the system or the settings when OnOK runs. The
 * wallpaper page moves values between controls and options through one exchange method, which both
 * its check and its OnOK repeat. The desktop page remembers which types were associated when it
 * opened and acts on the differences alone. Its notice of changed associations goes through a
 * replaceable callback that the whole program shares.
 */
#include "main/app/DesktopPages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileAssociations.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/RunAtStartup.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"

namespace {

// Wraps the real notification in a callback, so that the page calls it through the shared object
// and a ScopedShellPageSystem can put another in its place.
ShellPageSystem DefaultShellSystem()
{
    ShellPageSystem system;
    system.notifyAssociationsChanged = [] { NotifyAssociationsChanged(); };
    return system;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The wallpaper page

CWallpaperPage::CWallpaperPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The same options as the main window's rotation, which reloads them when the preferences
    // close with OK.
    m_options.Bind(m_settings);
    m_settings.Load();
    // Both values are kept as they were loaded, before an exchange or a click can alter m_options.
    // RotationCanRun compares with them to tell a choice made on this page from an older one.
    m_loadedRotate = m_options.rotate;
    m_loadedDirectory = m_options.directory;

    // The order matters: the exchange needs the controls to exist, and UpdateControls reads the
    // rotate box, which has its loaded state only after the exchange.
    BuildControls();
    DoDataExchange(false);
    UpdateControls();
}

// Every control gets its id as it is made, because the exchange, UpdateControls and the texts find
// controls by id. The controls are children of the page, so Qt deletes them with it.
void CWallpaperPage::BuildControls()
{
    auto* rotationSection = new CStaticSeparator(QString(), this);
    SetControlId(rotationSection, IDC_ROTATION_SECTION);
    auto* sizeSection = new CStaticSeparator(QString(), this);
    SetControlId(sizeSection, IDC_SIZE_SECTION);
    m_rotateBox = MakeCheckBox(this, IDC_ROTATE);

    auto* period = new QHBoxLayout;
    // The indent marks the rows that depend on the rotate box; these are the same controls that
    // UpdateControls enables and disables.
    period->addSpacing(20);
    period->addWidget(MakeLabel(this, IDC_EVERY_LABEL));
    const std::pair<int, int> parts[] = {{IDC_HOUR, IDC_HOURS_LABEL},
                                         {IDC_MINUTE, IDC_MINUTES_LABEL},
                                         {IDC_SECOND, IDC_SECONDS_LABEL}};
    for (const auto& [fieldId, labelId] : parts) {
        QLineEdit* field = MakeNumberField(this, fieldId);
        QLabel* label = MakeLabel(this, labelId);
        label->setBuddy(field);
        period->addWidget(field);
        period->addWidget(label);
    }
    period->addStretch(1);

    m_directoryField = new CFilenameEdit(this);
    SetControlId(m_directoryField, IDC_DIRECTORY);
    QLabel* directoryLabel = MakeLabel(this, IDC_DIRECTORY_LABEL);
    directoryLabel->setBuddy(m_directoryField);
    m_browse = MakeButton(this, IDC_BROWSE);
    auto* folderRow = new QHBoxLayout;
    folderRow->addSpacing(20);
    folderRow->addWidget(m_directoryField, 1);
    folderRow->addWidget(m_browse);
    auto* labelRow = new QHBoxLayout;
    labelRow->addSpacing(20);
    labelRow->addWidget(directoryLabel, 1);
    auto* recursiveRow = new QHBoxLayout;
    recursiveRow->addSpacing(20);
    recursiveRow->addWidget(MakeCheckBox(this, IDC_RECURSIVE), 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rotationSection);
    layout->addWidget(m_rotateBox);
    layout->addLayout(period);
    layout->addLayout(labelRow);
    layout->addLayout(folderRow);
    layout->addLayout(recursiveRow);
    layout->addWidget(sizeSection);
    layout->addWidget(MakeCheckBox(this, IDC_ENLARGE));
    layout->addWidget(MakeCheckBox(this, IDC_STRETCH));
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    // The browse button shows the folder icon; its text stays as the tooltip and accessible
    // name.
    const QIcon icon = ResIcon(IDI_BROWSE);
    // This has to follow ApplyDialogTexts, which gives the button its text, and the text must be
    // copied before it is cleared. Without an icon the button keeps its text and stays readable.
    if (!icon.isNull()) {
        m_browse->setToolTip(m_browse->text());
        m_browse->setAccessibleName(m_browse->text());
        m_browse->setIcon(icon);
        m_browse->setText(QString());
    }

    // Qt emits clicked for the user's click but not for setChecked, so setting the box from code
    // does not bring up the question about starting at log-on.
    connect(m_rotateBox, &QCheckBox::clicked, this, [this] { OnRotateClicked(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
}

// With save false the options go into the controls; with save true the controls are read into the
// options. Each range check directly follows the exchange of its number, so it tests the value
// just read. The result is false when an exchange or a check failed.
bool CWallpaperPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    DDX_CheckBool(dx, IDC_ROTATE, m_options.rotate);
    DDX_TextInt(dx, IDC_HOUR, m_options.hours);
    DDV_RangeInt(dx, m_options.hours, m_options.kHours.minimum, m_options.kHours.maximum);
    DDX_TextInt(dx, IDC_MINUTE, m_options.minutes);
    DDV_RangeInt(dx, m_options.minutes, m_options.kMinutes.minimum, m_options.kMinutes.maximum);
    DDX_TextInt(dx, IDC_SECOND, m_options.seconds);
    DDV_RangeInt(dx, m_options.seconds, m_options.kSeconds.minimum, m_options.kSeconds.maximum);
    DDX_FilenameEdit(dx, IDC_DIRECTORY, m_options.directory);
    DDX_CheckBool(dx, IDC_RECURSIVE, m_options.recursive);
    DDX_CheckBool(dx, IDC_ENLARGE, m_options.enlarge);
    DDX_CheckBool(dx, IDC_STRETCH, m_options.stretch);
    return !dx.Failed();
}

// Judges the values in m_options, so a caller must first read the controls with
// DoDataExchange(true). With quiet set, the answer is the same but no message appears and the
// focus stays where it is.
bool CWallpaperPage::RotationCanRun(bool quiet)
{
    // With the rotation off, neither a period of 0 nor a missing folder keeps the user from
    // closing the sheet.
    if (!m_options.rotate) return true;
    // A period of 0 would change the wallpaper as fast as the timer can fire.
    if (m_options.hours == 0 && m_options.minutes == 0 && m_options.seconds == 0) {
        if (!quiet) {
            ShowMessage(this, IDS_WALLPAPER_NO_PERIOD, MB_ICONEXCLAMATION, MB_OK);
            if (QWidget* field = FindControl(this, IDC_MINUTE)) field->setFocus();
        }
        return false;
    }
    // A folder that is missing now (a disk unplugged) holds the sheet only when the user chose
    // it or switched the rotation on here.
    const bool chosenHere = m_options.directory != m_loadedDirectory || !m_loadedRotate;
    // Example: "/media/disk" was loaded with the rotation on, and the disk is now unplugged. Left
    // unchanged it passes; typed in anew, or with the rotation loaded as off, it is refused. An
    // empty folder is refused in either case.
    if (m_options.directory.empty() || (chosenHere && !DirectoryExists(m_options.directory))) {
        if (!quiet) {
            // No folder typed is told as such, not as a folder that does not exist.
            ShowMessage(this,
                        m_options.directory.empty() ? IDS_WALLPAPER_FOLDER_NOT_CHOSEN
                                                    : IDS_WALLPAPER_NO_FOLDER,
                        MB_ICONEXCLAMATION, MB_OK);
            m_browse->setFocus();
        }
        return false;
    }
    return true;
}

// The second check runs only when the exchange succeeded, so it never judges numbers that failed
// their range check.
bool CWallpaperPage::Validate() { return DoDataExchange(true) && RotationCanRun(false); }

void CWallpaperPage::OnOK()
{
    // The sheet has validated the page; a value the settings cannot hold is never written, not
    // even partly.
    if (!DoDataExchange(true) || !RotationCanRun(true)) return;
    m_settings.Save();
}

void CWallpaperPage::UpdateControls()
{
    const bool rotate = m_rotateBox->isChecked();
    // The enlarge and stretch boxes are left out on purpose of this list: they stay usable with
    // the rotation off.
    for (int id : {IDC_HOUR, IDC_MINUTE, IDC_SECOND, IDC_DIRECTORY, IDC_RECURSIVE, IDC_BROWSE,
                   IDC_EVERY_LABEL, IDC_HOURS_LABEL, IDC_MINUTES_LABEL, IDC_SECONDS_LABEL,
                   IDC_DIRECTORY_LABEL})
        EnableControl(this, id, rotate);
}

void CWallpaperPage::OnRotateClicked()
{
    // Only the box is read: a half-typed number elsewhere is checked on OK, not on this click.
    m_options.rotate = m_rotateBox->isChecked();
    UpdateControls();
    // The rotation runs only while the program does: offer the start in the tray at log-on.
    if (m_options.rotate) AskRunAtStartup(this);
}

void CWallpaperPage::OnBrowse()
{
    // The variable goes in with the field's path and is used again only when the call returns
    // true; otherwise field and option keep their values.
    std::string folder = m_directoryField->GetPath();
    if (BrowseForFolder(folder, this)) {
        m_options.directory = folder;
        m_directoryField->SetPath(folder);
    }
}

// ---------------------------------------------------------------------------------------------
// The desktop integration page

ShellPageSystem& GetShellPageSystem()
{
    // Built on the first call and then kept until the program ends. Callers get a reference, so a
    // callback replaced through it holds for every later call.
    static ShellPageSystem system = DefaultShellSystem();
    return system;
}

// The present system is saved in the initialiser, before the body changes it. An empty callback in
// the argument leaves the current one in force.
ScopedShellPageSystem::ScopedShellPageSystem(ShellPageSystem system) : m_saved(GetShellPageSystem())
{
    if (system.notifyAssociationsChanged)
        GetShellPageSystem().notifyAssociationsChanged =
            std::move(system.notifyAssociationsChanged);
}

// Puts back the whole saved system, so nested scopes must end in the reverse order of their
// making.
ScopedShellPageSystem::~ScopedShellPageSystem() { GetShellPageSystem() = m_saved; }

CShellIntegrationPage::CShellIntegrationPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The members are read first because OnInitDialog copies them into the boxes, which
    // BuildControls must have made by then.
    m_folderVerb = IsFolderVerbRegistered();
    m_runAtStartup = IsRunAtStartup();
    BuildControls();
    OnInitDialog();
}

void CShellIntegrationPage::BuildControls()
{
    auto* typesSection = new CStaticSeparator(QString(), this);
    SetControlId(typesSection, IDC_TYPES_SECTION);
    auto* desktopSection = new CStaticSeparator(QString(), this);
    SetControlId(desktopSection, IDC_DESKTOP_SECTION);
    QLabel* typesLabel = MakeLabel(this, IDC_TYPES_LABEL);
    m_list = MakeControl<QListWidget>(this, IDC_EXTENSIONS);
    // In this mode a click toggles one type and leaves the others as they are. A selected row
    // stands for an associated type.
    m_list->setSelectionMode(QAbstractItemView::MultiSelection);
    typesLabel->setBuddy(m_list);
    auto* selectAll = MakeButton(this, IDC_SELECT_ALL);
    auto* selectNone = MakeButton(this, IDC_SELECT_NONE);
    m_folderVerbBox = MakeCheckBox(this, IDC_FOLDER_VERB);
    m_runAtStartupBox = MakeCheckBox(this, IDC_RUN_AT_STARTUP);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(selectNone);
    buttons->addStretch(1);
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(m_list, 1);
    listRow->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(typesSection);
    layout->addWidget(typesLabel);
    layout->addLayout(listRow, 1);
    layout->addWidget(desktopSection);
    layout->addWidget(m_folderVerbBox);
    layout->addWidget(m_runAtStartupBox);
    ApplyDialogTexts(this, IDD);
    // Registrations for every user need administrator rights: they are offered here, where
    // the user asked for the registrations, and never as a warning at start-up.
    if (!MachineWideWritesAllowed()) {
        auto* note = new QLabel(ResText(IDS_DESKTOP_REGISTRATIONS_FOR_YOU), this);
        SetControlId(note, IDC_FOR_YOU_NOTE);
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    connect(selectAll, &QPushButton::clicked, m_list, &QListWidget::selectAll);
    connect(selectNone, &QPushButton::clicked, m_list, &QListWidget::clearSelection);
    connect(m_runAtStartupBox, &QCheckBox::clicked, this, [this] { OnRunAtStartupClicked(); });
}

void CShellIntegrationPage::OnInitDialog()
{
    const std::vector<std::string>& extensions = GetAssociationExtensions();
    m_associatedAtStart.assign(extensions.size(), false);
    for (size_t i = 0; i < extensions.size(); ++i) {
        // Giving the list as parent appends the item, so row i belongs to extensions[i]; OnOK
        // relies on that. The item must be in the list before setSelected can take effect.
        auto* item = new QListWidgetItem(QString::fromStdString(extensions[i]), m_list);
        m_associatedAtStart[i] = IsFileAssociated(extensions[i]);
        item->setSelected(m_associatedAtStart[i]);
    }
    m_list->scrollToTop();
    m_folderVerbBox->setChecked(m_folderVerb);
    m_runAtStartupBox->setChecked(m_runAtStartup);
}

// Keeps member and box in step. As setChecked emits no clicked signal, the confirmation in
// OnRunAtStartupClicked is not asked again.
void CShellIntegrationPage::SetRunAtStartupChecked(bool on)
{
    m_runAtStartup = on;
    m_runAtStartupBox->setChecked(on);
}

// A click changes only the page's state; the start at log-on itself is set or removed in OnOK.
void CShellIntegrationPage::OnRunAtStartupClicked()
{
    m_runAtStartup = m_runAtStartupBox->isChecked();
    // Switching it off stops the watch for cards and the wallpaper rotation at the next log-on:
    // the user confirms that.
    if (!m_runAtStartup && !ConfirmStopRunAtStartup(this)) SetRunAtStartupChecked(true);
}

void CShellIntegrationPage::OnOK()
{
    m_folderVerb = m_folderVerbBox->isChecked();
    m_runAtStartup = m_runAtStartupBox->isChecked();

    const std::vector<std::string>& extensions = GetAssociationExtensions();
    bool changed = false;
    for (int i = 0; i < m_list->count() && static_cast<size_t>(i) < extensions.size(); ++i) {
        const bool selected = m_list->item(i)->isSelected();
        // Only a difference from the opening state leads to a call. A type that was associated and
        // is still selected is left alone; one that was associated and is now deselected is
        // restored.
        if (selected && !m_associatedAtStart[i]) {
            if (SetFileAssociation(extensions[i])) changed = true;
        } else if (!selected && m_associatedAtStart[i]) {
            if (RestoreFileAssociation(extensions[i])) changed = true;
        }
    }
    // One notice after the loop covers all the types, and it is sent only if at least one call
    // reported success.
    if (changed && GetShellPageSystem().notifyAssociationsChanged)
        GetShellPageSystem().notifyAssociationsChanged();

    // Written whatever changed, so that the registrations name the program as it is now.
    const bool verbWritten = m_folderVerb ? RegisterFolderVerb() : UnregisterFolderVerb();
    // A failure here is reported but does not end the method, so the choice for the start at
    // log-on is still carried out.
    if (!verbWritten) ShowMessage(this, IDS_FOLDER_VERB_FAILED, MB_ICONERROR, MB_OK);
    if (m_runAtStartup)
        SetRunAtStartup();
    else
        RemoveRunAtStartup();
}
