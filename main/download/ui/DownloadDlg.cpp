/*
 * Runs the download window: it shows the transfer engine's source and destination beside the
 * window's own settings, starts work on the engine and carries out the steps that follow a
 * download. SaveExchange and LoadExchange move values between controls and members, while
 * RefreshFields shows what the engine holds. Work with the camera or card goes through
 * RunDeviceJob, which takes the shared engine, disables the controls, runs on a worker and posts
 * the end back to the window's thread. Download adds a second stage there, RunAfterActions, whose
 * steps can run event loops in which the window may be closed.
 */
#include "main/download/ui/DownloadDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <initializer_list>
#include <memory>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "framework/SystemUtils.h"
#include "framework/Worker.h"
#include "main/core/AppLinks.h"
#include "main/core/GeneralOptions.h"
#include "main/download/DownloadOptions.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/FileHelpers.h"
#include "main/download/ui/ListFilesDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OutputFiles.h"
#include "main/download/ui/RunProgramDlg.h"
#include "main/download/UsbEject.h"
#include "main/download/ui/UsbEjectDlg.h"
#include "main/core/ui/Separator.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferEngineUse.h"
#include "platform/Process.h"
#include "resources/TextIds.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string JoinQuoted(const std::vector<std::string>& values)
{
    std::string joined;
    for (const std::string& value : values) {
        if (!joined.empty()) joined += ' ';
        joined += Quoted(value);
    }
    return joined;
}

QString Text(uint32_t id) { return ResText(id); }

}  // namespace

std::vector<std::string> BuildProgramArguments(const std::string& argumentTemplate,
                                               const std::vector<std::string>& files)
{
    std::vector<std::string> folders;
    std::vector<std::string> seen;
    for (const std::string& file : files) {
        std::string folder = GetFileFolder(file);
        RemoveBackslash(folder);
        // Folders are compared in lower case but kept as first spelled, in the order of the files,
        // so each is handed over once.
        const std::string key = ToLowerCopy(folder);
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        folders.push_back(folder);
    }
    // Without files, %f and %d become empty text, while a lone %F or %D adds no argument at all.
    const std::string firstFile = files.empty() ? std::string() : files.front();
    const std::string firstFolder = folders.empty() ? std::string() : folders.front();

    std::vector<std::string> arguments;
    for (const std::string& word : SplitParameters(argumentTemplate)) {
        if (word == "%F") {
            arguments.insert(arguments.end(), files.begin(), files.end());
            continue;
        }
        if (word == "%D") {
            arguments.insert(arguments.end(), folders.begin(), folders.end());
            continue;
        }
        // One pass, so that a value holding a placeholder is never expanded again.
        std::string expanded;
        for (size_t i = 0; i < word.size(); ++i) {
            // A percent sign with no known letter after it, or at the end of the word, is copied
            // as it stands: "50%" stays "50%".
            if (word[i] == '%' && i + 1 < word.size()) {
                const char next = word[i + 1];
                if (next == 'f' || next == 'F' || next == 'd' || next == 'D') {
                    expanded += next == 'f'   ? firstFile
                                : next == 'F' ? JoinQuoted(files)
                                : next == 'd' ? firstFolder
                                              : JoinQuoted(folders);
                    ++i;
                    continue;
                }
            }
            expanded += word[i];
        }
        arguments.push_back(expanded);
    }
    return arguments;
}

// Only looks at who holds the engine and does not take it. RunDeviceJob takes it for each job, so
// a window allowed here can still be refused later.
bool CanOpenDownloadWindow(QWidget* owner)
{
    switch (TransferEngineHolder()) {
        case TransferEngineUser::None:
            return true;
        case TransferEngineUser::Download:
            ::ShowMessage(owner, IDS_DOWNLOAD_WHILE_DOWNLOADING, MB_ICONEXCLAMATION, MB_OK);
            return false;
        case TransferEngineUser::Import:
            ::ShowMessage(owner, IDS_DOWNLOAD_WHILE_IMPORTING, MB_ICONEXCLAMATION, MB_OK);
            return false;
    }
    return false;
}

CDownloadDlg::CDownloadDlg(QWidget* parent)
    : QDialog(parent), m_prompts(this), m_worker(std::make_unique<CWorker>())
{
    using W = DownloadWindowOptions;
    Bind(m_settings, CameraOptions::kAutoDownload, &m_autoDownload);
    Bind(m_settings, W::kCloseDialog, &m_closeDialog);
    Bind(m_settings, W::kSetReadOnly, &m_setReadOnly);
    Bind(m_settings, W::kFixDeadPixels, &m_fixDeadPixels);
    Bind(m_settings, W::kAutoTransform, &m_autoTransform);
    Bind(m_settings, W::kPostProcess, &m_postProcess);
    Bind(m_settings, W::kViewFullScreen, &m_viewFullScreen);
    Bind(m_settings, W::kStartSlideshow, &m_startSlideshow);
    for (int i = 0; i < 2; ++i) {
        ProgramRecord& program = m_programs[i];
        Bind(m_settings, W::kRunProgram[i], &program.run);
        Bind(m_settings, W::kProgram[i], &program.program);
        Bind(m_settings, W::kArguments[i], &program.arguments);
        Bind(m_settings, W::kProgramWait[i], &program.wait);
        Bind(m_settings, W::kProgramHide[i], &program.hide);
    }
    Bind(m_settings, W::kAction, &m_action);
    Bind(m_settings, W::kDirectoryStructure, &m_directoryStructure);
    Bind(m_settings, W::kChooseImages, &m_chooseImages);
    Bind(m_settings, CameraOptions::kUnplugUsbDevice, &m_unplugUsb);
    Bind(m_settings, CameraOptions::kUsbDeviceDesc, &m_usbDescription);
    Bind(m_settings, CameraOptions::kUsbDeviceLocation, &m_usbLocation);
    m_settings.Load();

    BuildControls();
}

CDownloadDlg::~CDownloadDlg()
{
    // A download still under way ends here: its questions are answered with Cancel, and its
    // thread is joined before anything it uses goes.
    m_worker.reset();
    // The run's end, which gives the engine back, is not posted to a window that is gone.
    CFileTransferer& engine = GetFileTransferer();
    // m_running still set means that the posted end of the job did not run, so its two steps on
    // the engine are done here. Otherwise the engine would stay marked as held by a download.
    if (m_running) {
        engine.EndRun();
        ReleaseTransferEngine(TransferEngineUser::Download);
    }
    // m_prompts goes with the window, so the engine must not keep pointing at it. Prompts set by
    // an import are left in place.
    if (engine.GetPrompts() == &m_prompts) engine.SetPrompts(nullptr);
}

void CDownloadDlg::BuildControls()
{
    setWindowIcon(ResIcon(IDI_DOWNLOAD));
    setWindowFlag(Qt::WindowMinimizeButtonHint);

    m_menuBar = new QMenuBar(this);
    if (QMenu* menu = ResMenu(IDR_DOWNLOAD_MENU, this)) {
        PruneMenu(menu);
        SetMenuImages(menu);
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                PruneMenu(sub);
                SetMenuImages(sub);
            }
            m_menuBar->addAction(action);
        }
        // The items are shown through the menu bar, never through this menu itself.
        ConnectMenuCommands(menu, this, [this](int command) { OnCommand(command); });
        // Opened from the image browser, the browser stands beneath the dialog already.
        if (QAction* browse = FindMenuCommand(menu, ID_BROWSE)) {
            const auto& browser = GetAppLinks().imageBrowserWindow;
            browse->setEnabled(!parentWidget() || !browser || browser() != parentWidget());
        }
    }

    auto separator = [this](int id) {
        auto* caption = new CStaticSeparator(QString(), this);
        SetControlId(caption, id);
        return caption;
    };
    const QIcon folderIcon = ResIcon(IDI_BROWSE_FOLDER);

    m_source = new QLineEdit(this);
    SetControlId(m_source, IDC_DOWNLOAD_SOURCE);
    m_sourceBrowse = new QPushButton(folderIcon, QString(), this);
    SetControlId(m_sourceBrowse, IDC_DOWNLOAD_SOURCE_BROWSE);
    m_destination = new QLineEdit(this);
    SetControlId(m_destination, IDC_DOWNLOAD_DESTINATION);
    m_destinationBrowse = new QPushButton(folderIcon, QString(), this);
    SetControlId(m_destinationBrowse, IDC_DOWNLOAD_DESTINATION_BROWSE);
    // In a QDialog a push button takes Enter once it has the focus, unless this is off; Enter is
    // to stay with the download button.
    for (QPushButton* browse : {m_sourceBrowse, m_destinationBrowse}) browse->setAutoDefault(false);

    m_actions = new QListWidget(this);
    SetControlId(m_actions, IDC_DOWNLOAD_ACTIONS);
    // Each row carries its text id, and ActionSetting turns that id into the member behind the
    // row. Rows may therefore change order, but a new id needs a case there to be saved.
    for (uint32_t id : kDownloadActionTexts) {
        auto* item = new QListWidgetItem(Text(id), m_actions);
        item->setData(Qt::UserRole, static_cast<int>(id));
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(Qt::Unchecked);
    }

    m_keepFolders = new QRadioButton(this);
    SetControlId(m_keepFolders, IDC_DOWNLOAD_KEEP_FOLDERS);
    m_flat = new QRadioButton(this);
    SetControlId(m_flat, IDC_DOWNLOAD_FLAT);
    m_actionCombo = new QComboBox(this);
    SetControlId(m_actionCombo, IDC_DOWNLOAD_ACTION);
    m_actionCombo->addItem(Text(IDS_TRANSFER_COPY));
    m_actionCombo->addItem(Text(IDS_TRANSFER_MOVE));
    m_choose = new QCheckBox(this);
    SetControlId(m_choose, IDC_DOWNLOAD_CHOOSE);

    auto* download = m_download = new QPushButton(this);
    SetControlId(download, ID_DOWNLOAD_START);
    download->setDefault(true);
    auto* close = m_close = new QPushButton(this);
    SetControlId(close, IDCANCEL);
    close->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(separator(IDC_DOWNLOAD_SOURCE_CAPTION), 0, 0, 1, 2);
    grid->addWidget(m_source, 1, 0);
    grid->addWidget(m_sourceBrowse, 1, 1);
    grid->addWidget(separator(IDC_DOWNLOAD_DESTINATION_CAPTION), 2, 0, 1, 2);
    grid->addWidget(m_destination, 3, 0);
    grid->addWidget(m_destinationBrowse, 3, 1);

    auto* options = new QVBoxLayout;
    options->addWidget(separator(IDC_DOWNLOAD_OPTIONS_CAPTION));
    options->addWidget(m_actionCombo);
    options->addWidget(m_keepFolders);
    options->addWidget(m_flat);
    options->addWidget(m_choose);
    options->addStretch(1);
    auto* actions = new QVBoxLayout;
    actions->addWidget(separator(IDC_DOWNLOAD_ACTIONS_CAPTION));
    actions->addWidget(m_actions, 1);
    auto* middle = new QHBoxLayout;
    middle->addLayout(options, 2);
    middle->addLayout(actions, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(download);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menuBar);
    layout->addLayout(grid);
    layout->addLayout(middle, 1);
    layout->addLayout(buttons);
    resize(680, 440);

    ApplyDialogTexts(this, IDD_DOWNLOAD);
    // Kept now because RefreshFields replaces this caption with the camera wording and needs the
    // card wording back later.
    m_keepCardFoldersText = m_keepFolders->text();

    // textEdited reports typing only, not setText, so the fixed texts that RefreshFields puts into
    // the fields never reach the engine from here.
    connect(m_source, &QLineEdit::textEdited, this, [this](const QString& text) {
        GetFileTransferer().SetSource(text.toStdString());
        GetFileTransferer().SetListed(false);
    });
    connect(m_destination, &QLineEdit::textEdited, this, [this](const QString& text) {
        GetFileTransferer().SetDestination(text.toStdString());
    });
    connect(m_sourceBrowse, &QPushButton::clicked, this, [this] { BrowseFolder(true); });
    connect(m_destinationBrowse, &QPushButton::clicked, this, [this] { BrowseFolder(false); });
    // SaveExchange followed by LoadExchange lets a tick act on other rows: clearing the
    // full-screen view clears and greys the slideshow row. Before m_initialised the rows do not
    // yet hold the stored values, and saving them would overwrite those.
    connect(m_actions, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
        if (m_initialised) {
            SaveExchange();
            LoadExchange();
        }
    });
    connect(m_actions, &QListWidget::itemClicked, this, &CDownloadDlg::OnActionClicked);
    connect(m_choose, &QCheckBox::clicked, this,
            [this](bool checked) { m_chooseImages = checked; });
    connect(download, &QPushButton::clicked, this, [this] { OnCommand(ID_DOWNLOAD_START); });
    connect(close, &QPushButton::clicked, this, [this] { OnCommand(ID_CLOSE); });
}

// Besides setting the folder, this marks the window as opened for a source, which OnInitDialog
// requires before it starts a download by itself.
void CDownloadDlg::SetSource(const std::string& source)
{
    CFileTransferer& engine = GetFileTransferer();
    engine.SetSource(source);
    engine.SetListed(false);
    m_forSource = true;
}

int CDownloadDlg::DoModal()
{
    // A download of a given source that needs nothing from the user first starts before the
    // window has been laid out and drawn: the copy runs while the window sets up.
    if (m_forSource && !m_initialised &&
        (!CqvApp::Current() || ReadOption(GeneralStateOptions::kWizardRun)))
        OnInitDialog(true);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Gives the member behind a row of the actions list, or null for an id with no setting; callers
// skip such rows.
bool* CDownloadDlg::ActionSetting(uint32_t textId)
{
    switch (textId) {
        case IDS_ACTION_CLOSE_WINDOW:
            return &m_closeDialog;
        case IDS_ACTION_RUN_PROGRAM_1:
            return &m_programs[0].run;
        case IDS_ACTION_REPAIR_DEAD_PIXELS:
            return &m_fixDeadPixels;
        case IDS_ACTION_TURN_UPRIGHT:
            return &m_autoTransform;
        case IDS_ACTION_SET_READ_ONLY:
            return &m_setReadOnly;
        case IDS_ACTION_RUN_PROGRAM_2:
            return &m_programs[1].run;
        case IDS_ACTION_OPEN_BROWSER:
            return &m_postProcess;
        case IDS_ACTION_VIEW_FULL_SCREEN:
            return &m_viewFullScreen;
        case IDS_ACTION_START_SLIDESHOW:
            return &m_startSlideshow;
    }
    return nullptr;
}

// Runs once per window, either early from DoModal or from the first showEvent; m_initialised keeps
// the second from repeating it.
void CDownloadDlg::OnInitDialog(bool startNow)
{
    if (CqvApp::Current() && !ReadOption(GeneralStateOptions::kWizardRun)) {
        if (!RunCameraWizard(parentWidget()))
            ::ShowMessage(this, IDS_CAMERA_SETUP_LATER, MB_ICONINFORMATION, MB_OK);
        // Written whatever the wizard returned, so it is offered once and not at each opening.
        WriteOption(GeneralStateOptions::kWizardRun, true);
    }
    // Holding SHIFT while the dialog opens lets the user look before anything is copied.
    const bool wish =
        m_autoDownload && !(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    RefreshFields();
    LoadExchange();
    // Set only after the controls hold the loaded values, since itemChanged saves the rows from
    // here on.
    m_initialised = true;
    // A running import keeps its own prompts; each of this window's runs sets its own again.
    if (TransferEngineHolder() == TransferEngineUser::None)
        GetFileTransferer().SetPrompts(&m_prompts);

    // An automatic start needs both a source given through SetSource and the wish; a window opened
    // without one waits for the button.
    if (!m_forSource || !wish) return;
    // From showEvent the start is put off to the event loop, so that the show event can finish
    // first.
    if (startNow)
        Download(true, true);
    else
        QTimer::singleShot(0, this, [this] { Download(true, true); });
}

void CDownloadDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised) OnInitDialog();
    raise();
    activateWindow();
    FocusDestination();
}

// Shows the engine's values, or, for a camera source or a per-file destination, a fixed text in a
// disabled field. SaveExchange tests the same two conditions, so that such a text is not taken for
// a folder; the tests in both places must stay alike.
void CDownloadDlg::RefreshFields()
{
    CFileTransferer& engine = GetFileTransferer();
    const bool folderSource = engine.GetCameraType() == CameraMassStorage;
    m_source->setText(folderSource ? QString::fromStdString(engine.GetSource())
                                   : Text(IDS_SOURCE_FROM_PREFERENCES));
    m_source->setEnabled(folderSource);
    m_sourceBrowse->setEnabled(folderSource);
    // The pictures come off a card (any folder or volume) or a camera, and the choices say
    // which: a camera is no card.
    m_actionCombo->setItemText(0,
                               Text(folderSource ? IDS_TRANSFER_COPY : IDS_TRANSFER_COPY_CAMERA));
    m_actionCombo->setItemText(1,
                               Text(folderSource ? IDS_TRANSFER_MOVE : IDS_TRANSFER_MOVE_CAMERA));
    m_keepFolders->setText(folderSource ? m_keepCardFoldersText
                                        : Text(IDS_DOWNLOAD_KEEP_CAMERA_FOLDERS));
    const bool perFile = engine.GetUseMask() && engine.GetDateInitialization() == 2;
    m_destination->setText(perFile ? Text(IDS_DESTINATION_PER_DAY)
                                   : QString::fromStdString(engine.GetDestination()));
    m_destination->setEnabled(!perFile);
    m_destinationBrowse->setEnabled(!perFile);
}

void CDownloadDlg::SaveExchange()
{
    CFileTransferer& engine = GetFileTransferer();
    // The fields go to the engine only between runs: a run's job reads and writes its values.
    if (!engine.IsRunning()) {
        if (engine.GetCameraType() == CameraMassStorage) {
            const std::string source = m_source->text().toStdString();
            // Compared first, so that an unchanged field does not drop the list of files already
            // made.
            if (source != engine.GetSource()) {
                engine.SetSource(source);
                engine.SetListed(false);
            }
        }
        if (engine.GetDateInitialization() != 2 || !engine.GetUseMask()) {
            const std::string destination = m_destination->text().toStdString();
            if (destination != engine.GetDestination()) engine.SetDestination(destination);
        }
    }
    for (int row = 0; row < m_actions->count(); ++row) {
        QListWidgetItem* item = m_actions->item(row);
        if (bool* setting = ActionSetting(static_cast<uint32_t>(item->data(Qt::UserRole).toInt())))
            *setting = item->checkState() == Qt::Checked;
    }
    if (!m_viewFullScreen) m_startSlideshow = false;
    // 1 is the flat choice and 0 keeps the folders; in m_action below, 1 is move and 0 is copy.
    m_directoryStructure = m_flat->isChecked() ? 1 : 0;
    m_action = m_actionCombo->currentIndex() == 1 ? 1 : 0;
    m_chooseImages = m_choose->isChecked();
}

void CDownloadDlg::LoadExchange()
{
    // setCheckState and setFlags make the list emit itemChanged, whose handler calls this method
    // again; the blocker stops that loop.
    const QSignalBlocker blocker(m_actions);
    for (int row = 0; row < m_actions->count(); ++row) {
        QListWidgetItem* item = m_actions->item(row);
        const auto id = static_cast<uint32_t>(item->data(Qt::UserRole).toInt());
        if (bool* setting = ActionSetting(id))
            item->setCheckState(*setting ? Qt::Checked : Qt::Unchecked);
        if (id == IDS_ACTION_START_SLIDESHOW) {
            Qt::ItemFlags flags = item->flags();
            flags.setFlag(Qt::ItemIsEnabled, m_viewFullScreen);
            item->setFlags(flags);
        }
    }
    (m_directoryStructure == 1 ? m_flat : m_keepFolders)->setChecked(true);
    m_actionCombo->setCurrentIndex(m_action == 1 ? 1 : 0);
    m_choose->setChecked(m_chooseImages);
}

void CDownloadDlg::SaveSettings()
{
    SaveExchange();
    m_settings.Save();
    // An import changes the engine's values for its run: they are not this window's to keep.
    if (TransferEngineHolder() != TransferEngineUser::Import) GetFileTransferer().SaveSettings();
}

// Lists the source again on the worker. The result tells only that the job was started, not what
// it found.
bool CDownloadDlg::RefreshFileList()
{
    SaveExchange();
    const bool choose = m_chooseImages;
    auto found = std::make_shared<bool>(false);
    return RunDeviceJob(
        [choose, found] { *found = GetFileTransferer().RefreshCameraFiles(choose); },
        [this, found] {
            // The controls were refreshed as they came back; the fields read
            // afresh hold what the listing chose.
            SaveExchange();
            FocusDestination();
        });
}

// Selects the %P part of the destination so that typing replaces it: in "/pics/%P" it is found at
// 6 and two characters are selected. Without it the cursor goes to the end with nothing selected,
// so typing adds to the path.
void CDownloadDlg::FocusDestination()
{
    m_destination->setFocus();
    const QString text = m_destination->text();
    const int token = text.indexOf(QStringLiteral("%P"));
    if (token >= 0) {
        m_destination->setSelection(token, 2);
    } else {
        m_destination->selectAll();
        m_destination->end(false);
        m_destination->deselect();
    }
}

// itemClicked comes for a click anywhere on the row, not just on the box. A program row that is
// ticked after the click opens its settings, so clicking its text again edits them; clearing the
// tick opens nothing.
void CDownloadDlg::OnActionClicked(QListWidgetItem* item)
{
    SaveExchange();
    const auto id = static_cast<uint32_t>(item->data(Qt::UserRole).toInt());
    const int index = id == IDS_ACTION_RUN_PROGRAM_1 ? 0 : id == IDS_ACTION_RUN_PROGRAM_2 ? 1 : -1;
    if (index >= 0 && m_programs[index].run) {
        ProgramRecord& program = m_programs[index];
        CRunProgramDlg dialog(this);
        dialog.m_programPath = program.program;
        dialog.m_arguments = program.arguments;
        dialog.m_hideWindow = program.hide;
        dialog.m_waitForEnd = program.wait;
        if (dialog.DoModal() == IDOK) {
            program.program = dialog.m_programPath;
            program.arguments = dialog.m_arguments;
            program.hide = dialog.m_hideWindow;
            program.wait = dialog.m_waitForEnd;
        }
    }
    LoadExchange();
}

void CDownloadDlg::BrowseFolder(bool source)
{
    SaveSettings();
    CFileTransferer& engine = GetFileTransferer();
    std::string folder = source ? engine.GetSource() : engine.GetDestination();
    if (!::BrowseForFolder(folder, this)) return;
    if (source) {
        engine.SetSource(folder);
        engine.SetListed(false);
    } else {
        engine.SetDestination(folder);
    }
    LoadExchange();
    // Shows the new folder in its field. Without this, SaveExchange would later put the old text
    // back into the engine.
    RefreshFields();
}

void CDownloadDlg::ListFiles()
{
    SaveExchange();
    struct Listing
    {
        std::vector<std::string> names;
        bool cancelled = false;
    };
    // Shared by both functions: the worker fills it, and the window reads it only after the work
    // has ended.
    auto listing = std::make_shared<Listing>();
    RunDeviceJob(
        [listing] {
            CFileTransferer& engine = GetFileTransferer();
            listing->names = engine.ListSourceNames();
            listing->cancelled = engine.GetBackend() && engine.GetBackend()->CancelledByUser();
        },
        [this, listing] {
            if (listing->names.empty()) {
                // A listing the user ended needs no message.
                if (!listing->cancelled)
                    ::ShowMessage(this, IDS_NO_NEW_FILES, MB_ICONEXCLAMATION, MB_OK);
                return;
            }
            // A flat download drops the folders, so the list shows bare names: "100/a.jpg" appears
            // as "a.jpg".
            if (m_directoryStructure == 1)
                for (std::string& name : listing->names) name = GetFileName(name);
            CListFilesDlg dialog(this);
            dialog.FileNames() = std::move(listing->names);
            dialog.exec();
        });
}

// Returns at once for a program that is not waited for. Otherwise a progress window runs its own
// loop here, during which the dialog may go, and the caller has to check for that afterwards.
void CDownloadDlg::RunProgram(const ProgramRecord& program, const std::vector<std::string>& files)
{
    // With no files transferred the program is not started, even if its arguments use no
    // placeholder.
    if (program.program.empty() || files.empty()) return;
    const std::vector<std::string> arguments = BuildProgramArguments(program.arguments, files);
    if (!program.wait) {
        (void)platform::SpawnProgram(program.program, arguments, false, program.hide);
        return;
    }
    // The window's thread does not wait on a program that may never end: a worker does, under
    // a progress window whose Cancel ends the wait (the program goes on) and lets the download's
    // remaining steps run.
    m_afterJob.Run([this, &program, &arguments](CWorker::CJobContext& context) {
        m_afterJob.OpenProgress(context, 0);
        m_afterJob.ShowText(context, GetFileName(program.program));
        (void)platform::SpawnProgramUntil(program.program, arguments, program.hide,
                                          [&context] { return context.IsCancelled(); });
        m_afterJob.CloseProgress(context);
    });
}

void CDownloadDlg::EnableControls(bool enable)
{
    // The dialog itself stays enabled: the questions of the run are its child windows.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_menuBar, m_source, m_sourceBrowse, m_destination, m_destinationBrowse, m_actions,
             m_keepFolders, m_flat, m_actionCombo, m_choose, m_download, m_close})
        control->setEnabled(enable);
    // The controls were all just enabled, so RefreshFields comes last to disable the fields that a
    // camera source or a per-file destination rules out, and to show what the run changed in the
    // engine.
    if (enable) RefreshFields();
}

// Runs work on the worker and then done on the window's thread, holding the engine until shortly
// before done begins. Returns false without running either when a job is under way or an import
// has the engine. work must not touch the controls; what it finds goes to done through shared
// data.
bool CDownloadDlg::RunDeviceJob(std::function<void()> work, std::function<void()> done)
{
    if (m_running) return false;
    // An import started from the browser may hold the engine: its run is left alone.
    if (!TryTakeTransferEngine(TransferEngineUser::Download)) {
        ::ShowMessage(this, IDS_DOWNLOAD_WHILE_IMPORTING, MB_ICONEXCLAMATION, MB_OK);
        return false;
    }
    m_prompts.SetOwner(this);
    CFileTransferer& engine = GetFileTransferer();
    engine.SetPrompts(&m_prompts);
    // From here until its end the job owns the engine: nothing on this thread changes it.
    engine.BeginRun();
    EnableControls(false);
    m_running = true;
    m_worker->Schedule(
        this,
        [this, work = std::move(work), done = std::move(done)](CWorker::CJobContext& context) {
            m_prompts.SetJob(&context);
            // An exception must not skip the Post below, which gives the engine back and enables
            // the controls.
            try {
                work();
            } catch (...) {
                // A run that broke off leaves what it found so far; the window goes on.
            }
            m_prompts.SetJob(nullptr);
            // The order matters. m_running goes first so that done can start a new job or close
            // the window. The run ends before done calls SaveExchange, which leaves the engine's
            // values alone while a run is on, and the fields are refreshed in between so that old
            // text is not saved over new values.
            context.Post([this, done] {
                m_running = false;
                GetFileTransferer().EndRun();
                ReleaseTransferEngine(TransferEngineUser::Download);
                EnableControls(true);
                // A download's end decides on closing itself, after its after-actions.
                const bool downloading = m_downloading;
                // done may show dialogs and close the window, so its members are read afterwards
                // only if it still exists.
                QPointer<CDownloadDlg> self(this);
                done();
                if (self && !downloading && m_closeWhenDone) OnCommand(ID_CLOSE);
            });
        },
        [this](int position, int range) { m_prompts.ShowProgress(position, range); });
    return true;
}

// automatic makes the window close after a successful run; relist chooses RefreshCameraFiles over
// ListCameraFiles. The result says only whether the run began; its outcome goes to
// OnDownloadEnded.
bool CDownloadDlg::Download(bool automatic, bool relist)
{
    if (m_downloading || m_running) return false;
    if (TransferEngineHolder() == TransferEngineUser::Import) {
        ::ShowMessage(this, IDS_DOWNLOAD_WHILE_IMPORTING, MB_ICONEXCLAMATION, MB_OK);
        return false;
    }
    // Stays set through the after-actions, longer than m_running, so a step that runs an event
    // loop cannot start a second download. It is set before RunDeviceJob, whose end reads it.
    m_downloading = true;
    m_actionsRun.clear();
    SaveSettings();

    const bool choose = m_chooseImages;
    const bool move = m_action == 1;
    const bool flat = m_directoryStructure == 1;
    // Starts false, so a listing that fails or a run that throws counts as not transferred.
    auto transferred = std::make_shared<bool>(false);
    const bool started = RunDeviceJob(
        [choose, move, flat, relist, transferred] {
            CFileTransferer& transferer = GetFileTransferer();
            // A destination inside the card is refused before anything is listed or asked.
            const bool listed = transferer.CheckDestinationOutsideSource() &&
                                (relist ? transferer.RefreshCameraFiles(choose)
                                        : transferer.ListCameraFiles(choose));
            *transferred = listed && transferer.TransferFiles(move, flat);
        },
        [this, transferred, automatic] { OnDownloadEnded(*transferred, automatic); });
    if (!started) m_downloading = false;
    return started;
}

void CDownloadDlg::OnDownloadEnded(bool transferred, bool automatic)
{
    m_lastTransferred = transferred;
    SaveExchange();
    // Without a transfer no after-action runs and the window stays open, even after an automatic
    // start, unless closing was asked for meanwhile.
    if (!transferred) {
        m_downloading = false;
        if (m_closeWhenDone) OnCommand(ID_CLOSE);
        return;
    }
    RunAfterActions(automatic);
}

// Carries out the ticked steps in a fixed order on the window's thread. self becomes null when the
// dialog is destroyed, so it is tested after the steps that wait in a loop of their own, before
// the next member is touched. record notes the names of the steps in m_actionsRun.
void CDownloadDlg::RunAfterActions(bool automatic)
{
    CFileTransferer& engine = GetFileTransferer();
    QPointer<CDownloadDlg> self(this);
    auto record = [this](const char* what) { m_actionsRun.emplace_back(what); };

    // Ejecting applies to the card kind only, and it is started before the steps that can wait for
    // the user.
    if (engine.GetCameraType() == CameraMassStorage && m_unplugUsb) {
        record("eject");
        StartDisconnectUsbThread();
    }
    const std::string destination = engine.GetDestination();
    // Hidden, not closed: the steps below still need the window, and ID_CLOSE at the end closes
    // it.
    if (m_closeDialog) hide();
    if (m_programs[0].run) {
        record("program 1");
        RunProgram(m_programs[0], engine.GetTransferredFiles());
        if (!self) return;  // the wait's loop may have closed the dialog
    }
    if (m_fixDeadPixels) {
        record("dead pixels");
        if (const auto& fix = GetAppLinks().fixDeadPixels)
            fix(engine.GetTransferredFiles(), parentWidget());
    }
    if (m_autoTransform) {
        record("rotate");
        // The turns run on a worker under a progress window that keeps this window disabled;
        // the pictures that their copy found upright are not read again.
        const std::vector<std::string> toTurn = engine.GetFilesToTurn();
        if (!toTurn.empty()) AutoRotateImages(m_afterJob, toTurn, nullptr, nullptr);
        if (!self) return;
    }
    // Comes after the repair and the turning, which change the pictures, and before program 2,
    // which therefore gets read-only files.
    if (m_setReadOnly) {
        record("read-only");
        SetReadOnlyFiles(engine.GetTransferredFiles());
    }
    if (m_programs[1].run) {
        record("program 2");
        RunProgram(m_programs[1], engine.GetTransferredFiles());
        if (!self) return;  // the wait's loop may have closed the dialog
    }
    QApplication::beep();
    if (m_postProcess) {
        record("browser");
        if (const auto& open = GetAppLinks().openImageBrowser) open(destination, std::string());
    }
    if (!self) return;  // the browser's loop may have closed the dialog
    if (m_viewFullScreen) {
        record("viewer");
        if (const auto& show = GetAppLinks().showImageViewer)
            show(this, engine.GetTransferredFiles(), m_startSlideshow, false, std::string());
    }
    if (!self) return;
    m_downloading = false;
    // An automatic run closes the window after success. A window hidden above has to be closed
    // here too, or it would stay open unseen.
    if (automatic || m_closeDialog || m_closeWhenDone) OnCommand(ID_CLOSE);
}

void CDownloadDlg::OnCommand(int command)
{
    switch (command) {
        case ID_DOWNLOAD_START:
            Download(false);
            break;
        case ID_DOWNLOAD_LIST_FILES:
            ListFiles();
            break;
        case ID_DOWNLOAD_REFRESH:
            RefreshFileList();
            break;
        case ID_BROWSE:
            if (const auto& open = GetAppLinks().openImageBrowser)
                open(std::string(), std::string());
            break;
        case ID_CLOSE:
            // The running download keeps the dialog's settings and prompts: the dialog closes
            // when it is over.
            if (m_running) {
                m_closeWhenDone = true;
                break;
            }
            // Cleared so that a window opened again does not close after its next job.
            m_closeWhenDone = false;
            SaveSettings();
            // Calls the base class directly: this class's own reject() leads back to ID_CLOSE and
            // would never end.
            QDialog::reject();
            break;
        case ID_PREFERENCES:
            ShowPreferences(0, this);
            break;
        case ID_APP_ABOUT:
            ShowAboutBox(this);
            break;
        case ID_HELP_CONTENTS:
            OpenHelp(this);
            break;
        case ID_PRODUCT_WEB_PAGE:
            OpenProductWebPage();
            break;
        case ID_FORUM_WEB_PAGE:
            OpenForumWebPage();
            break;
        case ID_DOWNLOAD_CAMERA_WIZARD:
            RunCameraWizard(this);
            OnOptionsChanged();
            break;
        default:
            break;
    }
}

// Escape and the close box both end here, so they save the settings through ID_CLOSE like the
// close button. Unlike that command, this leaves no wish to close once the run is over.
void CDownloadDlg::reject()
{
    // While the download runs, Escape and the close box leave the dialog up: the run is
    // stopped with its progress window's Cancel.
    if (m_running) return;
    OnCommand(ID_CLOSE);
}

// To be called before the options are edited elsewhere: it writes this window's values, which
// OnOptionsChanged loads again, and notes the mask values to compare with. Without the save,
// choices made here would be lost in that load.
void CDownloadDlg::OnSaveOptions()
{
    SaveSettings();
    const CFileTransferer& engine = GetFileTransferer();
    m_savedUseMask = engine.GetUseMask();
    m_savedMask = engine.GetMask();
    m_savedDateInitialization = engine.GetDateInitialization();
}

void CDownloadDlg::OnOptionsChanged()
{
    m_settings.Load();
    CFileTransferer& engine = GetFileTransferer();
    if (engine.IsRunning()) {
        // The engine takes the new settings up when the run has ended, and the fields show
        // them as the controls come back.
        LoadExchange();
        return;
    }
    engine.ApplySettings();
    RefreshFields();
    LoadExchange();
    // A change in any of the three lists the files again, so switching only the mask on is enough;
    // other changes start no listing.
    if (engine.GetUseMask() != m_savedUseMask || engine.GetMask() != m_savedMask ||
        engine.GetDateInitialization() != m_savedDateInitialization)
        OnCommand(ID_DOWNLOAD_REFRESH);
}
