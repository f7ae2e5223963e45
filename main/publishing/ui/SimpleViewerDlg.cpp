/*
 * Edits the options of a picture gallery and writes it from a modal dialog. The constructor loads
 * the stored options, builds the controls and fills them; from then on DoDataExchange copies
 * values in either direction, and options lag behind the controls until it is called with true.
 * accept reads and saves the options, chooses the folder and lets Export write the gallery in a
 * job behind a progress window. An upload goes through a temporary folder that is deleted
 * afterwards, while a gallery in the user's folder is shown through openPage. The opener fills
 * files before DoModal.
 */
#include "main/publishing/ui/SimpleViewerDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>

#include "framework/DialogHelpers.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/publishing/ui/ExportDialogParts.h"
#include "main/publishing/ui/FtpFolderUpload.h"
#include "resources/TextIds.h"

namespace {

constexpr int kViewerFtpPage = 7;

// Labels of the dialog's fields, by the ids the dialog's texts give them.
enum : int
{
    // The values run on from here, up to 2013 for kPaddingLabel, so a name inserted in the middle
    // would shift the later labels away from their texts.
    kTitleLabel = 2001,
    kOutputLabel,
    kImageSizeLabel,
    kQualityLabel,
    kRowsLabel,
    kColumnsLabel,
    kPositionLabel,
    kOrientationLabel,
    kBackgroundLabel,
    kTextLabel,
    kFrameLabel,
    kFrameSizeLabel,
    kPaddingLabel,
};
const int kViewerHeadings[] = {1942, 1926, 1931, 1941};

}  // namespace

CSimpleViewerDlg::CSimpleViewerDlg(QWidget* parent)
    : QDialog(parent), openPage(OpenInHtmlBrowser), upload(UploadFolderToFtp)
{
    // The options are bound before loading so that Load has places to put the stored values.
    options.Bind(m_settings);
    m_settings.Load();
    // The controls must exist before the next two calls: the exchange uses the colour buttons and
    // UpdateControls looks up the upload box.
    BuildControls();
    DoDataExchange(false);
    UpdateControls();
}

CSimpleViewerDlg::~CSimpleViewerDlg() = default;

void CSimpleViewerDlg::BuildControls()
{
    auto* grid = new QGridLayout;
    int row = 0;
    const auto heading = [&](int id) { AddExportHeading(this, grid, row, id); };
    // Two fields to a row: label, field, label, field.
    const auto pair = [&](int label1, QWidget* field1, int label2, QWidget* field2) {
        grid->addWidget(MakeLabel(this, label1, field1), row, 0);
        grid->addWidget(field1, row, 1);
        // A null second field leaves the right half of the row empty, as for the frame colour;
        // label2 is then ignored.
        if (field2) {
            grid->addWidget(MakeLabel(this, label2, field2), row, 2);
            grid->addWidget(field2, row, 3);
        }
        ++row;
    };
    // The button is stored in the member passed by reference and also returned, so the call can
    // stand as an argument of pair.
    const auto color = [&](int id, CColorButton*& button, uint32_t defaultColor) {
        button = new CColorButton(this);
        SetControlId(button, id);
        button->SetDefaultColor(defaultColor);
        return button;
    };

    heading(kViewerHeadings[0]);
    auto* title = MakeControl<QLineEdit>(this, IDC_TITLE);
    grid->addWidget(MakeLabel(this, kTitleLabel, title), row, 0);
    // The row advances with the last widget placed in it; the label before it has to use the same
    // row number.
    grid->addWidget(title, row++, 1, 1, 3);
    auto* output = MakeControl<QLineEdit>(this, IDC_OUTPUT_FOLDER);
    auto* browse = MakeButton(this, IDC_BROWSE);
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(output, 1);
    outputRow->addWidget(browse);
    grid->addWidget(MakeLabel(this, kOutputLabel, output), row, 0);
    grid->addLayout(outputRow, row++, 1, 1, 3);
    auto* uploadBox = MakeCheckBox(this, IDC_UPLOAD);
    auto* ftp = MakeButton(this, IDC_FTP_SETTINGS);
    grid->addWidget(uploadBox, row, 0, 1, 2);
    grid->addWidget(ftp, row++, 3);

    heading(kViewerHeadings[1]);
    pair(kImageSizeLabel, MakeNumberField(this, IDC_IMAGE_SIZE), kQualityLabel,
         MakeNumberField(this, IDC_QUALITY));
    grid->addWidget(MakeCheckBox(this, IDC_SHARPEN), row++, 0, 1, 4);

    heading(kViewerHeadings[2]);
    pair(kRowsLabel, MakeNumberField(this, IDC_ROWS), kColumnsLabel,
         MakeNumberField(this, IDC_COLUMNS));
    auto* position = MakeControl<QComboBox>(this, IDC_POSITION);
    // The order of the entries is the stored value: 0 left, 1 right, 2 top, 3 bottom. A new entry
    // needs the upper limit in DoDataExchange raised as well.
    for (uint32_t text : {IDS_SIMPLEVIEWER_LEFT, IDS_SIMPLEVIEWER_RIGHT, IDS_SIMPLEVIEWER_TOP,
                          IDS_SIMPLEVIEWER_BOTTOM})
        position->addItem(QString::fromStdString(LoadResString(text)));
    auto* orientation = MakeControl<QComboBox>(this, IDC_ORIENTATION);
    for (uint32_t text : {IDS_SIMPLEVIEWER_LEFT_TO_RIGHT, IDS_SIMPLEVIEWER_RIGHT_TO_LEFT})
        orientation->addItem(QString::fromStdString(LoadResString(text)));
    pair(kPositionLabel, position, kOrientationLabel, orientation);

    heading(kViewerHeadings[3]);
    pair(kBackgroundLabel, color(IDC_BACKGROUND, m_background, 0x191919), kTextLabel,
         color(IDC_TEXT_COLOR, m_text, 0xFFFFFF));
    pair(kFrameLabel, color(IDC_FRAME_COLOR, m_frame, 0x555555), 0, nullptr);
    pair(kFrameSizeLabel, MakeNumberField(this, IDC_FRAME_SIZE), kPaddingLabel,
         MakeNumberField(this, IDC_STAGE_PADDING));
    // Extra width goes to the two field columns, and the label columns stay as narrow as their
    // texts.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(MakeExportButtons(this));
    // The texts are given out by control id, so this comes after the last control is made.
    ApplyDialogTexts(this, IDD);

    connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(uploadBox, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(ftp, &QPushButton::clicked, this,
            [this] { (void)ShowPreferences(kViewerFtpPage, this); });
}

bool CSimpleViewerDlg::DoDataExchange(bool save)
{
    // With save set, values go from the controls to options, otherwise the other way. The range
    // calls carry the limits of the number fields, for example 1 to 100 rows and 0 to 1000 for the
    // padding.
    CDataExchange dx(this, save);
    DDX_EditString(dx, IDC_TITLE, options.title);
    DDX_EditString(dx, IDC_OUTPUT_FOLDER, options.outputFolder);
    DDX_CheckBool(dx, IDC_UPLOAD, options.upload);
    ExchangeExportPictureFields(dx, {IDC_IMAGE_SIZE, IDC_QUALITY, IDC_SHARPEN}, options.imageSize,
                                options.jpeg, options.sharpen);
    DDX_TextInt(dx, IDC_ROWS, options.thumbnailRows);
    DDV_RangeInt(dx, options.thumbnailRows, 1, 100);
    DDX_TextInt(dx, IDC_COLUMNS, options.thumbnailColumns);
    DDV_RangeInt(dx, options.thumbnailColumns, 1, 100);
    // A stored value the lists do not offer shows as the first entry.
    if (options.thumbnailPosition < 0 || options.thumbnailPosition > 3)
        options.thumbnailPosition = 0;
    if (options.thumbnailOrientation < 0 || options.thumbnailOrientation > 1)
        options.thumbnailOrientation = 0;
    // The limits above act before the lists are exchanged. When the dialog is filled, a stored
    // position of 7 has become 0 by now; when it is read, the list's index replaces the value just
    // checked.
    DDX_CBIndex(dx, IDC_POSITION, options.thumbnailPosition);
    DDX_CBIndex(dx, IDC_ORIENTATION, options.thumbnailOrientation);
    DDX_TextInt(dx, IDC_FRAME_SIZE, options.frameSize);
    DDV_RangeInt(dx, options.frameSize, 0, 100);
    DDX_TextInt(dx, IDC_STAGE_PADDING, options.stagePadding);
    DDV_RangeInt(dx, options.stagePadding, 0, 1000);
    // The colour buttons are copied by hand. This happens even if a field failed, so after a false
    // return options may hold part of the new input; accept returns before saving it.
    if (save) {
        options.backgroundColor = m_background->GetColor();
        options.textColor = m_text->GetColor();
        options.frameColor = m_frame->GetColor();
    } else {
        m_background->SetColor(options.backgroundColor);
        m_text->SetColor(options.textColor);
        m_frame->SetColor(options.frameColor);
    }
    return !dx.Failed();
}

void CSimpleViewerDlg::UpdateControls()
{
    // The box itself is asked, not options.upload, since toggling it does not run an exchange.
    EnableControl(this, IDC_FTP_SETTINGS, FindControl<QCheckBox>(this, IDC_UPLOAD)->isChecked());
}

void CSimpleViewerDlg::Browse()
{
    // Reading the fields first keeps what the user typed, because the exchange at the end rewrites
    // them from options. A field that fails its check stops here, before the folder dialog opens.
    if (!DoDataExchange(true)) return;
    // The folder dialog works on a copy, so cancelling it leaves the option unchanged.
    std::string folder = options.outputFolder;
    if (!BrowseForFolder(folder, this)) return;
    AppendBackslash(folder);
    options.outputFolder = folder;
    DoDataExchange(false);
}

int CSimpleViewerDlg::DoModal()
{
    // Missing viewer files are reported without ending the dialog, which opens afterwards all the
    // same.
    if (!HasSimpleViewerFiles(viewerFolder))
        (void)ShowMessage(this, IDS_SIMPLEVIEWER_NO_VIEWER, MB_ICONHAND, MB_OK);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CSimpleViewerDlg::Export(const std::string& galleryFolder, SimpleViewerResult& result)
{
    // Starting as true makes a job that ends before setting the flag count as cancelled.
    bool cancelled = true;
    // The job works on copies of the options, the list and the folder, so it does not read the
    // dialog's members while it runs.
    const SimpleViewerOptions values = options;
    const std::vector<std::string> pictures = files;
    const std::string viewer = viewerFolder;
    CJobProgressWindow job(this);
    // The job writes to result and cancelled by reference, which relies on Run returning after the
    // job has ended.
    job.Run([&](CWorker::CJobContext& context) {
        job.OpenProgress(context, static_cast<int>(pictures.size()));
        SimpleViewerRun run;
        run.cancelled = [&context] { return context.IsCancelled(); };
        run.step = [&] { job.Step(context); };
        run.confirmReplace = [&](const std::string& name) {
            return AskGalleryOverwrite(context, job, name);
        };
        result = WriteSimpleViewerGallery(values, pictures, galleryFolder, viewer, run);
        // The second test catches a Cancel pressed after the writer last looked at the flag.
        cancelled = result.cancelled || context.IsCancelled();
        job.CloseProgress(context);
    });
    // A remembered answer to the overwrite question holds for one run.
    ForgetGalleryOverwriteAnswer();
    return !cancelled;
}

void CSimpleViewerDlg::accept()
{
    if (!DoDataExchange(true)) return;
    // Saving comes before the export, so the choices are kept even if the run fails or is
    // cancelled.
    m_settings.Save();
    // An upload can do without a folder of the user's, since its files are made in a temporary
    // one.
    if (!options.upload && options.outputFolder.empty()) {
        (void)ShowMessage(this, IDS_GALLERY_NEEDS_FOLDER, MB_ICONHAND, MB_OK);
        return;
    }
    std::string folder = options.upload ? CreateTempFolder() : options.outputFolder;
    // After the test above, an empty name means that no temporary folder could be made; the dialog
    // stays open.
    if (folder.empty()) return;
    AppendBackslash(folder);
    SimpleViewerResult result;
    const bool done = Export(folder, result);
    if (!done || result.failed) {
        // What a cancelled or failed upload made stays nowhere; a gallery that could not be
        // written whole is told, with the file and the reason, and is neither opened nor sent.
        if (options.upload) (void)DeleteFolderTree(folder);
        if (result.failed) (void)ShowMessageText(this, result.error, MB_ICONHAND, MB_OK);
        return;
    }
    // Files the user chose not to replace are listed one to a line, and the run carries on.
    if (!result.kept.empty()) {
        std::string list;
        for (const std::string& file : result.kept) list += "\n" + file;
        (void)ShowMessageText(this, FormatResString(IDS_GALLERY_KEPT_FILES, list),
                              MB_ICONEXCLAMATION, MB_OK);
    }
    if (options.upload) {
        std::string remote = options.outputFolder;
        // The remote folder is named after the last part of the output folder: "/home/me/rome/"
        // loses its separator and gives "rome". With the separator left on, there would be no name
        // after it.
        RemoveBackslash(remote);
        remote = GetFileName(remote);
        // An unset upload function counts as not sent. The call has to finish before the temporary
        // folder is deleted, as the files are read from there.
        const bool sent = upload && upload(this, result.files, folder, remote, "index.html");
        (void)DeleteFolderTree(folder);
        // The dialog stays open after a failed upload, so the user can try again; the next try
        // writes the gallery anew.
        if (!sent) return;
    } else if (!result.startPage.empty()) {
        // A start page the user kept is theirs, not this gallery's: it is not opened.
        if (openPage) openPage(result.startPage, this);
        // The browser just opened stays in front of the message.
        const bool foreground = g_bMessageBoxForeground;
        // The flag is shared by the program's message boxes, so its former value is put back right
        // after this message.
        g_bMessageBoxForeground = false;
        (void)ShowMessage(this, IDS_GALLERY_IN_BROWSER, MB_ICONASTERISK, MB_OK);
        g_bMessageBoxForeground = foreground;
    }
    // The base class is named because a plain accept() would start the export again. Without a
    // written description the dialog stays open.
    if (result.xmlWritten) QDialog::accept();
}
