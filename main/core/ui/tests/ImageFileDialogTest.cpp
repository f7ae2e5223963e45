// Filter strings of the file dialogs and the picture dialog driven headlessly.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <fstream>

#include "framework/QvLocalization.h"
#include "main/core/ui/ImageFileDialog.h"
#include "resources/TextIds.h"
#include "testsupport/ModalDialogDriver.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"

namespace {

// Gives each test an empty folder of its own under the private home. SetUp removes the folder
// before creating it, so files left by an earlier test cannot show up in a dialog.
class ImageFileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testsupport::PrivateHome() + "/image-dialog";
        QDir(QString::fromStdString(m_folder)).removeRecursively();
        QDir().mkpath(QString::fromStdString(m_folder));
    }

    // The temporary stream is closed at the end of its statement, so the file is on disk when the
    // path is returned. Its single byte is no picture; the tests only need the file to exist.
    std::string Touch(const std::string& name) const
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path) << "x";
        return path;
    }

    testsupport::EnglishTexts m_english;
    std::string m_folder;
};

// What a step saw of the dialog when it opened.
struct Seen
{
    QStringList filters;
    int entry = 0;
    QString folder;
    QString name;
    QString title;
};

// Records the dialog, then picks entry (0: keep) and the files (none: cancel).
ModalDialogDriver::Step Choose(Seen* seen, int entry, const QStringList& files)
{
    // The step copies entry and files but keeps seen as a pointer, so the Seen object must live
    // until the dialog has been handled.
    return [=](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        seen->filters = dialog->nameFilters();
        // Entries count from 1. A selected filter that is not in the list gives -1 + 1 = 0.
        seen->entry = int(seen->filters.indexOf(dialog->selectedNameFilter())) + 1;
        seen->folder = dialog->directory().absolutePath();
        // Qt's own file dialog gives its name field this object name. Without such a child, name
        // stays as it was.
        if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) seen->name = edit->text();
        seen->title = dialog->windowTitle();
        if (files.isEmpty()) {
            dialog->reject();
            return true;
        }
        if (entry > 0) dialog->selectNameFilter(seen->filters[entry - 1]);
        if (files.size() == 1) {
            dialog->selectFile(files.front());
        } else {
            QStringList quoted;
            // Several files are typed as quoted names separated by blanks, as in "a.png" "b.png".
            // The names carry no folder, so the dialog is moved to the folder of the first file,
            // and the others must lie there too.
            for (const QString& file : files) quoted << '"' + QFileInfo(file).fileName() + '"';
            dialog->setDirectory(QFileInfo(files.front()).absolutePath());
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(quoted.join(' '));
        }
        // QFileDialog declares accept() protected while QDialog has it public. The cast makes the
        // call possible, and since accept() is virtual, QFileDialog's version still runs.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

}  // namespace

TEST_F(ImageFileDialogTest, BuildersWriteTextPatternsAndBars)
{
    std::string filter;
    // The builder returns the string it was given, not a copy. With true the entry ends in two
    // bars and closes the list; with false it ends in one, so that another entry can follow.
    EXPECT_EQ(&BuildFilterMov(filter, true), &filter);
    EXPECT_EQ(filter, LoadResString(IDS_FILTER_MOV) + " (*.mov)|*.mov||");
    EXPECT_FALSE(LoadResString(IDS_FILTER_MOV).empty());

    // Builders append, so the text already in the string must stay in front.
    filter = "start|";
    BuildFilterMpeg(filter, false);
    EXPECT_EQ(filter,
              "start|" + LoadResString(IDS_FILTER_MPEG) + " (*.mpg; *.mpeg)|*.mpg; *.mpeg|");

    struct Case
    {
        std::string& (*build)(std::string&, bool);
        uint32_t text;
        const char* patterns;
    };
    const Case cases[] = {
        {BuildFilterJpeg, IDS_FILTER_JPEG, "*.jpg;*.jpe;*.jpeg"},
        {BuildFilterBmp, IDS_FILTER_BMP, "*.bmp"},
        {BuildFilterPng, IDS_FILTER_PNG, "*.png"},
        {BuildFilterGif, IDS_FILTER_GIF, "*.gif"},
        {BuildFilterTiff, IDS_FILTER_TIFF, "*.tif;*.tiff"},
        {BuildFilterAllFiles, IDS_FILTER_ALL_FILES, "*.*"},
        {BuildFilterExe, IDS_FILTER_EXE, "*.exe"},
        {BuildFilterExif, IDS_FILTER_EXIF, "*.exif"},
        {BuildFilterScr, IDS_FILTER_SCR, "*.scr"},
        {BuildFilterAudio, IDS_FILTER_AUDIO, "*.wav;*.mp3;*.wma"},
        {BuildFilterWgl, IDS_FILTER_WGL, "*.wgl"},
        {BuildFilterPdf, IDS_FILTER_PDF, "*.pdf"},
        {BuildFilterHtml, IDS_FILTER_HTML, "*.htm;*.html;*.php"},
        {BuildFilterAvi, IDS_FILTER_AVI, "*.avi"},
        {BuildFilterIcc, IDS_FILTER_ICC, "*.icc;*.icm"},
        {BuildFilterIptc, IDS_FILTER_IPTC, "*.iptc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string one;
        c.build(one, false);
        // Both sides of the next comparison load the same text, so a missing one would go
        // unnoticed without this check.
        EXPECT_FALSE(LoadResString(c.text).empty());
        EXPECT_EQ(one, LoadResString(c.text) + " (" + c.patterns + ")|" + c.patterns + "|");
    }
}

TEST_F(ImageFileDialogTest, PictureDialogListsAndQtFilters)
{
    std::string save;
    BuildFilterBmp(save, false);
    BuildFilterGif(save, false);
    BuildFilterJpeg(save, false);
    BuildFilterPng(save, false);
    BuildFilterTiff(save, true);
    // The save list runs BMP, GIF, JPEG, PNG, TIFF, and only the last entry closes it. The entry
    // numbers in the dialog tests below count in this order.
    EXPECT_EQ(ImageDialogFilter(false, false), save);

    const QStringList open = QtNameFilters(ImageDialogFilter(true, false));
    // Five formats stand between all pictures and all files, so JPEG moves from index 2 in the
    // save list to index 3 here.
    ASSERT_EQ(open.size(), 7);
    EXPECT_EQ(open[0], QString::fromStdString(LoadResString(IDS_FILTER_ALL_PICTURES)) +
                           " (*.jpg *.jpe *.jpeg *.tif *.tiff)");
    EXPECT_EQ(open[3],
              QString::fromStdString(LoadResString(IDS_FILTER_JPEG)) + " (*.jpg *.jpe *.jpeg)");
    // The pattern *.* becomes a single * for Qt, which also matches names without a dot.
    EXPECT_EQ(open[6], QString::fromStdString(LoadResString(IDS_FILTER_ALL_FILES)) + " (*)");

    std::string jpeg;
    EXPECT_EQ(ImageDialogFilter(true, true), BuildFilterJpeg(jpeg, true));
    EXPECT_EQ(ImageDialogFilter(false, true), jpeg);

    // A text without its own pattern suffix, blanks after semicolons, and a torn last entry.
    EXPECT_EQ(QtNameFilters("Movies|*.mpg; *.mpeg|Broken|"), QStringList{"Movies (*.mpg *.mpeg)"});
    EXPECT_TRUE(QtNameFilters("").isEmpty());
}

// Format codes and list positions run in different orders: JPEG has code 2 but is the third save
// entry, because GIF, code 5, stands second. Both directions of the mapping must agree, and an
// entry or code without a counterpart gives 0.
TEST(ImageDialogEntriesTest, FormatCodesAndEntries)
{
    // {format, save entry}; open entries are one further down.
    const std::pair<int, int> table[] = {{1, 1}, {5, 2}, {2, 3}, {3, 4}, {4, 5}};
    for (const auto& [format, entry] : table) {
        EXPECT_EQ(ImageDialogEntryForFormat(format, false), entry);
        EXPECT_EQ(ImageDialogEntryForFormat(format, true), entry + 1);
        EXPECT_EQ(ImageDialogFormatForEntry(entry, false), format);
        EXPECT_EQ(ImageDialogFormatForEntry(entry + 1, true), format);
    }
    for (int other : {0, 6, 7, 8, -1}) EXPECT_EQ(ImageDialogEntryForFormat(other, false), 0);
    EXPECT_EQ(ImageDialogFormatForEntry(1, true), 0);  // all pictures
    EXPECT_EQ(ImageDialogFormatForEntry(7, true), 0);  // all files
    EXPECT_EQ(ImageDialogFormatForEntry(0, false), 0);
    EXPECT_EQ(ImageDialogFormatForEntry(6, false), 0);
}

TEST_F(ImageFileDialogTest, SavePreselectsByCodeAndReturnsTheChosenCode)
{
    Seen seen;
    // The old name must be replaced by the chosen file, not kept in front of it.
    std::vector<std::string> files{"stale"};
    int format = 4;
    const std::string target = m_folder + "/out.gif";
    {
        // The dialog is modal and the call returns only once it is closed, so the driver with its
        // step has to exist beforehand.
        ModalDialogDriver driver({Choose(&seen, 2, {QString::fromStdString(target)})});
        EXPECT_TRUE(ShowImageFileDialog(false, false, files, m_folder + "/a.jpg", IDS_FILTER_TIFF,
                                        &format, nullptr, false));
    }
    EXPECT_EQ(seen.filters.size(), 5);
    EXPECT_EQ(seen.entry, 5);  // TIFF
    EXPECT_EQ(seen.folder, QString::fromStdString(m_folder));
    EXPECT_EQ(seen.name, "a.jpg");
    EXPECT_EQ(seen.title, QString::fromStdString(LoadResString(IDS_FILTER_TIFF)));
    EXPECT_EQ(files, std::vector<std::string>{target});
    // Entry 2 of the save list is GIF, whose code is 5. That it equals the preselected entry
    // number is a coincidence.
    EXPECT_EQ(format, 5);
}

TEST_F(ImageFileDialogTest, OpenShiftsEntriesAndAllPicturesKeepsTheCode)
{
    const std::string a = Touch("a.jpg");
    Seen seen;
    std::vector<std::string> files;
    int format = 2;
    {
        ModalDialogDriver driver({Choose(&seen, 1, {QString::fromStdString(a)})});
        EXPECT_TRUE(ShowImageFileDialog(true, false, files, "", 0, &format, nullptr, false));
    }
    EXPECT_EQ(seen.filters.size(), 7);
    EXPECT_EQ(seen.entry, 4);  // JPEG after the all-pictures entry
    EXPECT_EQ(files, std::vector<std::string>{a});
    // Entry 1, all pictures, stands for no single format, so the caller's code stays.
    EXPECT_EQ(format, 2);

    // Choosing PNG in the open list gives 3; an unknown code leaves the first entry.
    format = 7;
    {
        // PNG is save entry 4, hence entry 5 in the open list.
        ModalDialogDriver driver({Choose(&seen, 5, {QString::fromStdString(a)})});
        EXPECT_TRUE(ShowImageFileDialog(true, false, files, a, 0, &format, nullptr, false));
    }
    EXPECT_EQ(seen.entry, 1);
    EXPECT_EQ(format, 3);
}

TEST_F(ImageFileDialogTest, MultipleSelectionReturnsEveryFile)
{
    const std::string a = Touch("a.png");
    const std::string b = Touch("b.png");
    Seen seen;
    std::vector<std::string> files;
    {
        ModalDialogDriver driver(
            {Choose(&seen, 7, {QString::fromStdString(a), QString::fromStdString(b)})});
        // The format pointer may be null; then there is no code to preselect by or to report.
        EXPECT_TRUE(ShowImageFileDialog(true, true, files, "", 0, nullptr, nullptr, false));
    }
    // The order of the returned files is not part of what is tested.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{a, b}));
}

TEST_F(ImageFileDialogTest, CancelEmptiesTheListAndKeepsTheCode)
{
    Seen seen;
    std::vector<std::string> files{"stale"};
    int format = 3;
    {
        ModalDialogDriver driver({Choose(&seen, 0, {})});
        EXPECT_FALSE(ShowImageFileDialog(false, false, files, "", 0, &format, nullptr, false));
    }
    // Cancelling also discards names the caller passed in, so the old list cannot be used as a
    // fallback.
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(format, 3);
}

TEST_F(ImageFileDialogTest, JpegOnlyOffersJpegAndReportsJpeg)
{
    Seen seen;
    std::vector<std::string> files;
    // Code 1 goes in and 2 must come out although the step keeps the filter. With JPEG as the only
    // entry, entry 1 means JPEG and not BMP, as it would in the full save list.
    int format = 1;
    const std::string target = m_folder + "/only.jpg";
    {
        ModalDialogDriver driver({Choose(&seen, 0, {QString::fromStdString(target)})});
        EXPECT_TRUE(ShowImageFileDialog(false, false, files, "", 0, &format, nullptr, true));
    }
    EXPECT_EQ(seen.filters.size(), 1);
    EXPECT_EQ(format, 2);
}
