// The contact-sheet dialog as the user drives it: pages written through its OK button and read
// back with ImageMagick and exiftool, earlier sheets left out and replaced, the preview, a
// folder that takes no file, Cancel during the writing, and the options dialog.
#include "main/printing/ui/ContactSheetDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPageLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/FileThumbnails.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/printing/PrinterDevModes.h"
#include "main/printing/ui/PageSetupDlg.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ReadOnlyFolder.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

// Pictures with a left and a right half of different colours, so that a cell shows whether it
// holds the right picture the right way round.
std::vector<std::string> WritePictures(const std::string& folder, int count, int w = 640,
                                       int h = 480)
{
    // Picture i is named pic(100 + i), so the names keep three digits and sort in the order of the
    // returned paths for up to 900 pictures.
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        QImage picture(w, h, QImage::Format_RGB888);
        // The hue moves on by 47 degrees per picture: 0 for the first, 47 for the second. The
        // right half takes the opposite hue and is much darker, so a swapped or mirrored picture
        // differs strongly.
        const QColor left = QColor::fromHsv((i * 47) % 360, 220, 230);
        const QColor right = QColor::fromHsv((i * 47 + 180) % 360, 255, 120);
        QPainter painter(&picture);
        painter.fillRect(0, 0, w / 2, h, left);
        // The width is w - w / 2 rather than w / 2, so that an odd width leaves no unpainted
        // column.
        painter.fillRect(w / 2, 0, w - w / 2, h, right);
        painter.end();
        const std::string path = folder + "/pic" + std::to_string(100 + i) + ".jpg";
        CqvSaverJPEG saver;
        saver.quality = 95;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(saver.Save(Color8FromQImage(picture).get(), path));
        paths.push_back(path);
    }
    return paths;
}

// Mean difference per channel between the page's region and the picture scaled into it.
double RegionDifference(const QImage& page, const QRect& region, const QImage& picture)
{
    // The aspect ratio is ignored because the caller passes a region already fitted to the
    // picture's shape.
    const QImage scaled =
        picture.scaled(region.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    // The outermost pixels blend with the white around the picture.
    for (int y = 2; y < region.height() - 2; ++y)
        for (int x = 2; x < region.width() - 2; ++x) {
            const QColor a = page.pixelColor(region.left() + x, region.top() + y);
            const QColor b = scaled.pixelColor(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue());
        }
    // Divides by the pixels actually compared, two being left out on each side, and by the three
    // channels: a 100 x 75 region counts 96 x 71 = 6816 pixels. The region must be larger than 4
    // pixels each way. The result runs from 0 for equal to 255.
    return sum / (3.0 * (region.width() - 4) * (region.height() - 4));
}

// Takes off the line ends a tool prints after its value, so that the value can be compared
// exactly; spaces stay.
std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Gives each test an application with empty settings, a folder of its own in a temporary
// directory, and a responder that answers message boxes. A test writes its pictures, opens the
// dialog on them and drives it with Type, Choose and ClickButton. The texts of the message boxes
// collect in m_messages, so most tests end by checking that it is empty or names the right file.
class ContactSheetDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps gtest from running the test body, so no test goes on with
        // a half-made application.
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_folder = m_dir.path().toStdString() + "/Holiday";
        fs::create_directories(m_folder);
    }

    // The dialog as the browser opens it for the folder, shown.
    std::unique_ptr<CContactSheetDlg> Open(const std::vector<std::string>& files)
    {
        // The fields are set before show, as a caller would. The pages go into the folder the
        // pictures come from, which is why pages of an earlier run can turn up among the files.
        auto dialog = std::make_unique<CContactSheetDlg>(nullptr);
        dialog->files = files;
        dialog->folderPath = m_folder;
        dialog->outputFolder = m_folder;
        dialog->show();
        return dialog;
    }

    // Sends real key events, so the dialog reacts as it does to a user. The assertion ends only
    // this helper, and the test itself goes on after a missing field.
    static void Type(QWidget* dialog, int id, const QString& text)
    {
        auto* field = FindControl<QLineEdit>(dialog, id);
        ASSERT_NE(field, nullptr) << id;
        field->selectAll();
        // The selection is deleted by a key of its own because typing an empty text sends no key
        // at all; the options test empties a footer this way.
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }
    static void Choose(QWidget* dialog, int id, int index)
    {
        // Set directly rather than by mouse; Qt still signals the change, provided the index
        // differs from the current one.
        FindControl<QComboBox>(dialog, id)->setCurrentIndex(index);
    }
    // The click is handled before this returns. When it opens a modal dialog, that means after the
    // dialog has closed, so a ModalDialogDriver has to be in place before the call.
    static void ClickButton(QWidget* dialog, int id)
    {
        auto* button = FindControl<QAbstractButton>(dialog, id);
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // A step that presses OK in the JPEG quality dialog.
    static ModalDialogDriver::Step AcceptQuality()
    {
        return [](QWidget* window) {
            // The sheet dialog has an OK button too, so it is turned down by its class name before
            // the button is looked up; otherwise the step could press the wrong OK.
            if (window->inherits("CContactSheetDlg")) return false;
            auto* ok = FindControl<QAbstractButton>(window, IDOK);
            if (!ok) return false;
            // The click is queued so that the step returns before the dialog closes. With the
            // button as context, Qt drops the call if the button is gone by then.
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
            return true;
        };
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
    std::string m_folder;
    std::vector<std::string> m_messages;
    // What the user answers to a message box.
    int m_answer = IDOK;
    // Declared last, so it is destroyed first: its lambda uses m_messages and m_answer, which must
    // outlive it. m_answer is read at the moment of each question, so a test may change it between
    // two dialogs.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_messages.push_back(request.text);
        return MessageBoxResponse{m_answer, false};
    }};
};

}  // namespace

// Seven pictures at 2 x 2 fill one page and three cells of the next, which covers both a full and
// a partly filled page. The count, the files and then the pixels of each cell are checked in turn.
TEST_F(ContactSheetDlgTest, OkWritesEveryPageWithEachCellShowingItsPicture)
{
    REQUIRE_TOOL("identify");
    const std::vector<std::string> pictures = WritePictures(m_folder, 7);
    auto dialog = Open(pictures);
    Type(dialog.get(), CContactSheetDlg::IDC_WIDTH, "600");
    Type(dialog.get(), CContactSheetDlg::IDC_HEIGHT, "800");
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "2");
    Type(dialog.get(), CContactSheetDlg::IDC_COLUMNS, "2");
    Choose(dialog.get(), CContactSheetDlg::IDC_FORMAT, kSheetPng);
    Type(dialog.get(), CContactSheetDlg::IDC_NAMING, "sheet");
    EXPECT_EQ(dialog->PageTotal(), 2);
    ClickButton(dialog.get(), IDOK);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // Pages "sheet1.png" and "sheet2.png", as ImageMagick reads them.
    for (int page : {1, 2}) {
        const std::string path = m_folder + "/sheet" + std::to_string(page) + ".png";
        EXPECT_EQ(
            testsupport::RunTool("identify", {"-format", "%m %w %h", QString::fromStdString(path)}),
            "PNG 600 800");
    }
    EXPECT_FALSE(fs::exists(m_folder + "/sheet3.png"));

    // Each cell holds its picture fitted above its caption, along the rows.
    ContactSheetJob job;
    // Repeats the values typed above, since the geometry is worked out from a job and not read
    // from the dialog. The layout comes from the program's own functions, so what is tested is
    // that the written page keeps to it.
    job.pageWidth = 600, job.pageHeight = 800, job.rows = 2, job.columns = 2;
    QFont font;
    const int line = dialog->options.MeasureLineHeight(job, font);
    const ContactSheetGeometry g = dialog->options.ComputeGeometry(job, line);
    // Takes the caption lines and half a line of gap from the cell: a cell 300 high with one
    // caption line of 16 leaves 300 - 16 - 8 = 276.
    const int pictureHeight = g.cellHeight - line * dialog->options.CaptionLineCount() - line / 2;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(pictures[size_t(i)]);
        const QImage page(
            QString::fromStdString(m_folder + "/sheet" + std::to_string(i / 4 + 1) + ".png"));
        ASSERT_FALSE(page.isNull());
        // Four cells to a page, filled along the rows: picture 5 is on page 5 / 4 + 1 = 2, in
        // column 5 % 2 = 1 and row (5 % 4) / 2 = 0.
        const QPoint cell = g.CellOrigin(i % 2, (i % 4) / 2);
        QRect fitted(cell.x(), cell.y(), g.cellWidth, pictureHeight);
        // fitted goes in as the whole picture part of the cell and comes back as the 4:3 rectangle
        // inside it.
        FitRectKeepAspect(QRect(0, 0, 640, 480), fitted, true);
        const QImage picture(QString::fromStdString(pictures[size_t(i)]));
        // The limit leaves room for differences in scaling and at the edge between the halves. A
        // neighbouring or mirrored picture would lie far above it.
        EXPECT_LT(RegionDifference(page, fitted, picture), 12.0);
    }
}

// No format is chosen here, so the dialog's default applies: the page is a JPEG, and OK first
// brings up the quality dialog.
TEST_F(ContactSheetDlgTest, JpegPagesCarryTheProgramAndTheirSizeInTheirExif)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    auto dialog = Open(WritePictures(m_folder, 3));
    Type(dialog.get(), CContactSheetDlg::IDC_WIDTH, "640");
    Type(dialog.get(), CContactSheetDlg::IDC_HEIGHT, "480");
    ModalDialogDriver driver({AcceptQuality()});
    ClickButton(dialog.get(), IDOK);
    // Shows that the quality dialog really appeared and was answered.
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();

    const QString page = QString::fromStdString(m_folder + "/_index001.jpg");
    EXPECT_EQ(testsupport::RunTool("identify", {"-format", "%m %w %h", page}), "JPEG 640 480");
    // rfind from position 0 can match only at the start, so this checks for the program's name and
    // leaves open what follows it.
    EXPECT_EQ(
        Trimmed(testsupport::RunTool("exiftool", {"-s3", "-Software", page})).rfind("lumbra ", 0),
        0u);
    EXPECT_EQ(Trimmed(testsupport::RunTool("exiftool", {"-s3", "-ExifImageWidth", page})), "640");
    EXPECT_EQ(Trimmed(testsupport::RunTool("exiftool", {"-s3", "-ExifImageHeight", page})), "480");
    // Read as raw bytes; some output is enough to show that a thumbnail is embedded.
    EXPECT_FALSE(testsupport::RunTool("exiftool", {"-b", "-ThumbnailImage", page}).empty());
}

// 24 small pictures fill one page of 6 x 4 exactly, so counting even one earlier sheet as a
// picture makes a second page. That makes the page total a precise sign of whether the sheets are
// left out.
TEST_F(ContactSheetDlgTest, EarlierSheetsAreLeftOutCountedOutAndReplaced)
{
    std::vector<std::string> files = WritePictures(m_folder, 24, 64, 48);
    for (const char* name : {"/_index001.jpg", "/_index002.jpg"}) {
        // The earlier sheets are made by the program's own page writer, which returns an empty
        // text on success. They are only 64 x 48, so a new page is told from them by its size.
        ASSERT_EQ(WriteContactSheetPage(QImage(QString::fromStdString(files[0])), m_folder + name,
                                        ContactSheetOutput{}),
                  "");
        files.push_back(m_folder + name);
    }
    auto dialog = Open(files);
    EXPECT_EQ(dialog->PageTotal(), 1) << "24 pictures at 6 x 4, the earlier sheets left out";
    // Turns the option off: the two sheets now count as pictures, and 26 of them need two pages.
    ClickButton(dialog.get(), CContactSheetDlg::IDC_DELETE_PREVIOUS);
    EXPECT_EQ(dialog->PageTotal(), 2);

    // The preview page stays within the pages; the preview is a tenth of the page.
    auto* page = FindControl<QSpinBox>(dialog.get(), CContactSheetDlg::IDC_PREVIEW_PAGE);
    // Beyond the last page on purpose; the value has to settle on page 2.
    page->setValue(5);
    EXPECT_EQ(dialog->PreviewPage(), 2);
    dialog->WaitForPreview();
    // The page is 1536 x 2048, and a tenth of it 153 x 204. The shadow is a fortieth of the longer
    // side, 204 / 40 = 5, on each side, so the preview measures 163 x 214.
    const int shadow = 204 / 40;
    EXPECT_EQ(dialog->PreviewPicture().size(), QSize(153 + 2 * shadow, 204 + 2 * shadow));
    // No rows means no cells: the page count falls to 0 and the preview is empty.
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "0");
    EXPECT_EQ(dialog->PageTotal(), 0);
    dialog->WaitForPreview();
    EXPECT_TRUE(dialog->PreviewPicture().isNull());
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "6");

    // On again before the writing, so the new single page replaces the first earlier sheet and the
    // second must go.
    ClickButton(dialog.get(), CContactSheetDlg::IDC_DELETE_PREVIOUS);
    EXPECT_EQ(dialog->PageTotal(), 1);
    ModalDialogDriver driver({AcceptQuality()});
    ClickButton(dialog.get(), IDOK);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The size tells the new page from the 64 x 48 sheet that had this name.
    EXPECT_EQ(QImage(QString::fromStdString(m_folder + "/_index001.jpg")).size(),
              QSize(1536, 2048));
    EXPECT_FALSE(fs::exists(m_folder + "/_index002.jpg"));
}

// "Delete Previous" goes by what is in a file, not by its name: the user's pictures named like
// the pages stay (and are pictures of the new sheet), only sheets this program wrote go.
TEST_F(ContactSheetDlgTest, DeletePreviousDeletesOnlyTheSheetsThisProgramWrote)
{
    REQUIRE_TOOL("exiftool");
    std::vector<std::string> files = WritePictures(m_folder, 3, 64, 48);
    const std::string earlier1 = m_folder + "/DSCN0001.jpg";
    const std::string users = m_folder + "/DSCN0002.jpg";
    const std::string earlier3 = m_folder + "/DSCN0003.jpg";
    // Sheets 1 and 3 come from the page writer and so carry its mark. Number 2, between them, is a
    // plain copy of a picture, and only the content tells it apart.
    for (const std::string& sheet : {earlier1, earlier3})
        ASSERT_EQ(WriteContactSheetPage(QImage(QString::fromStdString(files[0])), sheet,
                                        ContactSheetOutput{}),
                  "");
    fs::copy_file(files[1], users);
    const std::string usersBytes = testsupport::ReadWholeFile(users);
    files.insert(files.end(), {earlier1, users, earlier3});

    auto dialog = Open(files);
    // The four # stand for the page number in four digits, so the first page is called DSCN0001,
    // the name of an earlier sheet.
    Type(dialog.get(), CContactSheetDlg::IDC_NAMING, "DSCN####");
    ASSERT_TRUE(
        FindControl<QCheckBox>(dialog.get(), CContactSheetDlg::IDC_DELETE_PREVIOUS)->isChecked());
    EXPECT_EQ(dialog->PageTotal(), 1) << "three pictures and the user's DSCN0002.jpg";
    ModalDialogDriver driver({AcceptQuality()});
    ClickButton(dialog.get(), IDOK);
    // No question is expected: the only name the new page needs belongs to a sheet the program may
    // replace.
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    EXPECT_EQ(testsupport::ReadWholeFile(users), usersBytes);
    // Deleted although the new sheet, with its single page, has no use for the name.
    EXPECT_FALSE(fs::exists(earlier3));
    // The new page took the place of the earlier one, and carries the mark.
    const QString page = QString::fromStdString(earlier1);
    // The earlier sheet was 64 x 48, so this size proves that the file was written anew.
    EXPECT_EQ(QImage(page).size(), QSize(1536, 2048));
    EXPECT_EQ(Trimmed(testsupport::RunTool("exiftool", {"-s3", "-ImageDescription", page})),
              "lumbra contact sheet");
    EXPECT_EQ(
        Trimmed(testsupport::RunTool("exiftool", {"-s3", "-Software", page})).rfind("lumbra ", 0),
        0u);
}

// A page whose name a file of the user's already has (a picture, or a symbolic link to one):
// the user is asked first, the question naming the file. No: nothing is deleted or written.
// Yes: the page takes the file's place; a link gives way to the page, and the picture it named
// stays as it was.
TEST_F(ContactSheetDlgTest, APageReplacesAUsersFileOnlyAfterAQuestionNamingIt)
{
    const struct
    {
        bool link;
        bool yes;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    int run = 0;
    // Each run gets a folder of its own, so that files left by one case cannot affect the next.
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "link " << test.link << ", yes " << test.yes);
        m_folder = m_dir.path().toStdString() + "/run" + std::to_string(++run);
        fs::create_directories(m_folder);
        std::vector<std::string> files = WritePictures(m_folder, 3, 64, 48);
        const std::string users = m_folder + "/DSCN0001.jpg";
        const std::string earlier = m_folder + "/DSCN0002.jpg";
        // Outside the folder of the sheet, so the linked picture is reached only through the link.
        // Without a link it is just a further copy that must not change.
        const std::string elsewhere =
            m_dir.path().toStdString() + "/elsewhere" + std::to_string(run) + ".jpg";
        fs::copy_file(files[1], elsewhere);
        if (test.link)
            fs::create_symlink(elsewhere, users);
        else
            fs::copy_file(files[1], users);
        // A sheet of the program's own stands beside the user's file. It may go without a
        // question, so the message must not name it.
        ASSERT_EQ(WriteContactSheetPage(QImage(QString::fromStdString(files[0])), earlier,
                                        ContactSheetOutput{}),
                  "");
        // Read through the link where there is one, so these are then the bytes of the picture it
        // points to.
        const std::string usersBytes = testsupport::ReadWholeFile(users);
        const std::string elsewhereBytes = testsupport::ReadWholeFile(elsewhere);
        files.insert(files.end(), {users, earlier});

        // The list belongs to the fixture and outlives a run, and the check below expects exactly
        // one message per run.
        m_messages.clear();
        m_answer = test.yes ? IDYES : IDNO;
        auto dialog = Open(files);
        Type(dialog.get(), CContactSheetDlg::IDC_NAMING, "DSCN####");
        ModalDialogDriver driver({AcceptQuality()});
        ClickButton(dialog.get(), IDOK);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_NE(m_messages[0].find(users), std::string::npos) << m_messages[0];
        EXPECT_EQ(m_messages[0].find(earlier), std::string::npos) << m_messages[0];
        // Holds for all four cases. Writing through the link instead of replacing it would change
        // this file.
        EXPECT_EQ(testsupport::ReadWholeFile(elsewhere), elsewhereBytes);
        if (!test.yes) {
            // After No the dialog stays open for another try. The earlier sheet must still be
            // there too, which shows that the question comes before the deleting.
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_NE(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(fs::is_symlink(users), test.link);
            EXPECT_EQ(testsupport::ReadWholeFile(users), usersBytes);
            EXPECT_TRUE(fs::exists(earlier));
            continue;
        }
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        // is_symlink looks at the entry itself, not at its target, so this fails if the link was
        // left in place and written through.
        EXPECT_FALSE(fs::is_symlink(users));
        EXPECT_TRUE(IsContactSheetFile(users));
        EXPECT_EQ(QImage(QString::fromStdString(users)).size(), QSize(1536, 2048));
        EXPECT_FALSE(fs::exists(earlier));
    }
}

// 20 pictures and one file that cannot be read, 4 x 5 to a page: the information line says
// "1 page" once the files are read, one sheet is written and the file left out is named.
TEST_F(ContactSheetDlgTest, AnUnreadableFileIsLeftOutOfTheCountAndNamed)
{
    std::vector<std::string> files = WritePictures(m_folder, 20, 64, 48);
    const std::string broken = m_folder + "/broken.jpg";
    {
        // Has the name of a JPEG but plain text inside, so it is listed with the pictures and
        // fails only when it is read.
        std::FILE* file = std::fopen(broken.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fputs("this is not a picture", file);
        std::fclose(file);
    }
    // Placed between good pictures, not at the end. With it the list has 21 files, one too many
    // for a page of 20, so counting it would give a second page.
    files.insert(files.begin() + 5, broken);
    auto dialog = Open(files);
    Choose(dialog.get(), CContactSheetDlg::IDC_FORMAT, kSheetPng);
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "5");
    Type(dialog.get(), CContactSheetDlg::IDC_COLUMNS, "4");
    // The wait lets the files be read first; until then the total may still include the broken
    // one.
    dialog->WaitForPreview();
    EXPECT_EQ(dialog->PageTotal(), 1);
    auto* info = FindControl<QLabel>(dialog.get(), CContactSheetDlg::IDC_INFO);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->text(), "1 page");
    // Eight cells to a page: 20 pictures need three pages, and the text has to change to the
    // plural.
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "2");
    dialog->WaitForPreview();
    EXPECT_EQ(info->text(), "3 pages");
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "5");
    dialog->WaitForPreview();

    ClickButton(dialog.get(), IDOK);
    // The message only reports what was left out. The sheet was written, so the dialog still
    // closes as accepted.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(broken), std::string::npos) << m_messages[0];
    EXPECT_EQ(m_messages[0].find("pic100"), std::string::npos) << m_messages[0];
    EXPECT_TRUE(fs::exists(m_folder + "/_index001.png"));
    EXPECT_FALSE(fs::exists(m_folder + "/_index002.png"));
}

// The output folder is locked while the folder of the pictures stays writable, so the reading
// works and only the writing can fail.
TEST_F(ContactSheetDlgTest, AFolderThatTakesNoFileIsReportedAndTheDialogStaysOpen)
{
    const std::vector<std::string> pictures = WritePictures(m_folder, 2, 64, 48);
    const std::string out = m_dir.path().toStdString() + "/locked";
    const testsupport::ReadOnlyFolder locked(out);
    // The test says something only if the folder really refuses new files, so this is settled
    // before the dialog opens.
    ASSERT_TRUE(locked.Holds());
    auto dialog = Open(pictures);
    Type(dialog.get(), CContactSheetDlg::IDC_OUTPUT_FOLDER, QString::fromStdString(out));
    Choose(dialog.get(), CContactSheetDlg::IDC_FORMAT, kSheetPng);
    Type(dialog.get(), CContactSheetDlg::IDC_WIDTH, "300");
    Type(dialog.get(), CContactSheetDlg::IDC_HEIGHT, "400");
    ClickButton(dialog.get(), IDOK);
    ASSERT_EQ(m_messages.size(), 1u);
    // Either error may come back from a locked folder, and the message must carry the system's own
    // text for it.
    EXPECT_TRUE(m_messages[0].find(std::strerror(EACCES)) != std::string::npos ||
                m_messages[0].find(std::strerror(EPERM)) != std::string::npos)
        << m_messages[0];
    EXPECT_NE(m_messages[0].find(out + "/_index001.png"), std::string::npos) << m_messages[0];
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    // A failed page must leave nothing behind, not even a partly written file.
    EXPECT_TRUE(fs::is_empty(out));
}

// 32 large pictures at four to a page make eight pages, enough work to cancel in the middle.
// ClickButton does not return while the pages are written, so a timer plays the user and acts from
// the event loop that runs meanwhile.
TEST_F(ContactSheetDlgTest, CancelStopsTheWritingWithinASecond)
{
    auto dialog = Open(WritePictures(m_folder, 32, 1600, 1200));
    Choose(dialog.get(), CContactSheetDlg::IDC_FORMAT, kSheetPng);
    Type(dialog.get(), CContactSheetDlg::IDC_ROWS, "2");
    Type(dialog.get(), CContactSheetDlg::IDC_COLUMNS, "2");

    QElapsedTimer sinceCancel;
    bool dialogDisabled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        // The clock is valid once Cancel has been clicked, so later ticks do nothing.
        if (sinceCancel.isValid()) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* bar = FindControl<QWidget>(window, IDC_PROGRESS_BAR);
            auto* cancel = FindControl<QAbstractButton>(window, IDCANCEL);
            // The progress window is known by having both a bar and a Cancel button. Until it is
            // visible and the button enabled, a tick passes it over and the next one looks again.
            if (!window->isVisible() || !bar || !cancel || !cancel->isEnabled()) continue;
            // Once a page has been written, so that the run is well under way.
            if (!fs::exists(m_folder + "/_index001.png")) return;
            // Taken during the run, because the dialog is enabled again by the time the checks
            // below are reached.
            dialogDisabled = !dialog->isEnabled();
            // Started before the click, so the time taken to handle the click counts as well.
            sinceCancel.start();
            QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
    });
    user.start(5);
    ClickButton(dialog.get(), IDOK);
    ASSERT_TRUE(sinceCancel.isValid()) << "the progress window never showed";
    // ClickButton returned only after the writing had ended, so the time runs from the click on
    // Cancel to the end of the run.
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(dialogDisabled);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isEnabled());
    // Cancelling is the user's own choice and must not be reported as an error.
    EXPECT_TRUE(m_messages.empty());
    // Page 8 would be the last, so its absence shows that the run stopped early and did not simply
    // finish.
    EXPECT_FALSE(fs::exists(m_folder + "/_index008.png"));
}

TEST_F(ContactSheetDlgTest, TheOptionsDialogEditsACopyThatOkKeeps)
{
    auto dialog = Open(WritePictures(m_folder, 1, 64, 48));
    // Runs the options dialog once with the same edits and closes it by OK or Cancel. It returns
    // whether the list of caption fields was enabled after the caption type had been set to chosen
    // fields.
    const auto edit = [&](bool ok) {
        bool fieldsEnabled = false;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* options = qobject_cast<CContactSheetOptionsDlg*>(window);
            // The cast gives null for a window of another class, and the step then leaves that
            // window alone.
            if (!options) return false;
            Type(options, CContactSheetOptionsDlg::IDC_HEADER_LEFT, "%{path}");
            Type(options, CContactSheetOptionsDlg::IDC_FOOTER_CENTER, "");
            Choose(options, CContactSheetOptionsDlg::IDC_CAPTION_TYPE, kCaptionChosenFields);
            fieldsEnabled =
                FindControl<QWidget>(options, CContactSheetOptionsDlg::IDC_CAPTION_FIELDS)
                    ->isEnabled();
            // Queued, so that the step has returned before the click closes the dialog.
            QTimer::singleShot(0, options,
                               [options, ok] { ClickButton(options, ok ? IDOK : IDCANCEL); });
            return true;
        }});
        ClickButton(dialog.get(), CContactSheetDlg::IDC_OPTIONS);
        EXPECT_EQ(driver.Done(), 1u);
        return fieldsEnabled;
    };
    // Cancel goes first, while the options still have their defaults: an edit that reached the
    // dialog directly would show in the comparison that follows.
    EXPECT_TRUE(edit(false));
    EXPECT_EQ(dialog->options, CContactSheetOptions());
    EXPECT_TRUE(edit(true));
    EXPECT_EQ(dialog->options.headerLeft, "%{path}");
    EXPECT_EQ(dialog->options.footerCenter, "");
    EXPECT_EQ(dialog->options.captionType, kCaptionChosenFields);
    // The font size was not edited, so OK must hand back its default.
    EXPECT_EQ(dialog->options.fontSize, 11.0);
}

// The printer button opens the page set-up on the default queue (built from the lookup, so it
// asks the print server nothing more); its printable area in the chosen orientation becomes the
// page size.
TEST_F(ContactSheetDlgTest, ThePrinterButtonTakesThePrintersPrintableArea)
{
    auto dialog = Open(WritePictures(m_folder, 1, 64, 48));
    QSize printable;
    QString printer;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* setup = qobject_cast<CPageSetupDlg*>(window);
        if (!setup) return false;
        printer = FindControl<QComboBox>(setup, CPageSetupDlg::IDC_SETUP_PRINTER)->currentText();
        auto* landscape = FindControl<QAbstractButton>(setup, CPageSetupDlg::IDC_SETUP_LANDSCAPE);
        // Clicks 6 pixels in from the left edge. Without a position mouseClick takes the middle,
        // and in a wide control that can lie beyond the mark and label, to which Qt's radio
        // buttons and check boxes confine clicks.
        QTest::mouseClick(landscape, Qt::LeftButton, {}, QPoint(6, landscape->height() / 2));
        // Read after the click, so that the mode already has the new orientation.
        const PrinterDevMode mode = setup->Mode();
        // The expected size is worked out here independently, with Qt's page layout: the paper
        // less its margins, in pixels at the printer's resolution.
        printable =
            QPageLayout(mode.pageSize, mode.orientation, mode.margins, QPageLayout::Millimeter)
                .paintRectPixels(mode.Resolution())
                .size();
        QTimer::singleShot(0, setup, [setup] {
            QTest::mouseClick(FindControl<QAbstractButton>(setup, IDOK), Qt::LeftButton);
        });
        return true;
    }});
    ClickButton(dialog.get(), CContactSheetDlg::IDC_FROM_PRINTER);
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(printer, "lumbra-test");
    // Wider than high proves that the landscape click took effect; a portrait area would make the
    // comparison below pass without testing the orientation.
    ASSERT_GT(printable.width(), printable.height());
    const auto field = [&](int id) {
        return FindControl<QLineEdit>(dialog.get(), id)->text().toInt();
    };
    EXPECT_EQ(QSize(field(CContactSheetDlg::IDC_WIDTH), field(CContactSheetDlg::IDC_HEIGHT)),
              printable);
    dialog->WaitForPreview();
    // A tenth of the width plus the shadow on both sides, in whole numbers: 6800 x 4700 would give
    // 680 + 2 * (680 / 40) = 714.
    EXPECT_EQ(
        dialog->PreviewPicture().width(),
        printable.width() / 10 + 2 * (std::max(printable.width(), printable.height()) / 10 / 40));
}
