#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <functional>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <QRegularExpression>
#include <algorithm>

#include "framework/ResourceUi.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/ui/AddCommentDlg.h"
#include "main/metadata/ui/DateChangerDlg.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "main/metadata/ui/ExifView.h"
#include "main/metadata/ui/IptcPages.h"
#include "main/metadata/ui/IptcSheet.h"
#include "testsupport/ModalDialogDriver.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using testsupport::JpegPictureData;
using testsupport::ReadWholeFile;
using testsupport::RunTool;

namespace {

// Everything exiftool reads from the file, binary values included, without file facts.
QJsonObject ExiftoolEverything(const std::string& path)
{
    const QJsonArray all =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(RunTool(
                "exiftool", {"-j", "-a", "-G1", "-n", "-b", "-x", "System:all", "-x", "File:all",
                             "-x", "ExifTool:all", QString::fromStdString(path)})))
            .array();
    return all.isEmpty() ? QJsonObject() : all.first().toObject();
}

// The keys whose values differ between two readings, sorted and joined.
std::string Differences(const QJsonObject& before, const QJsonObject& after)
{
    QStringList keys = before.keys() + after.keys();
    keys.removeDuplicates();
    keys.sort();
    std::string out;
    for (const QString& key : keys)
        if (before.value(key) != after.value(key)) out += key.toStdString() + " ";
    return out;
}

// One tag's value as exiftool reads it, numbers as numbers.
std::string Tag(const std::string& path, const std::string& tag)
{
    return testsupport::ExifToolTag(path, tag, {"-s3", "-n"});
}

timespec ModTime(const std::string& path)
{
    struct stat st
    {
    };
    stat(path.c_str(), &st);
    return st.st_mtim;
}

// Whether the grid's viewport shows anything but its background: text drawn over it.
bool ViewportShowsText(QTreeWidget* grid, QImage* shown = nullptr)
{
    const QImage image = grid->viewport()->grab().toImage();
    if (shown) *shown = image;
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) return true;
    return false;
}

// Answers every box: the questions it is told to, and records what was asked.
struct Answers
{
    int confirm = IDYES;    // the question before writing
    int readOnly = IDYES;   // the read-only question
    bool remember = false;  // tick "do not ask again" on the question before writing
    std::vector<std::string> asked;

    MessageBoxResponder Responder()
    {
        return [this](const MessageBoxRequest& request) {
            asked.push_back(request.text);
            MessageBoxResponse response;
            if (request.text == ResText(IDS_EXIF_CONFIRM_WRITE).toStdString()) {
                response.button = confirm;
                response.checked = remember;
            } else if (request.text == ResText(IDS_CONFIRM_CLEAR_READ_ONLY).toStdString()) {
                response.button = readOnly;
            }
            return response;
        };
    }
    int Count(uint32_t id) const
    {
        return int(std::count(asked.begin(), asked.end(), ResText(id).toStdString()));
    }
};

class ExifViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClumMessageBox::ForgetAllAnswers();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { ClumMessageBox::ForgetAllAnswers(); }

    // A copy of a camera fixture in the test folder.
    std::string Copy(const std::string& name, const std::string& as = "")
    {
        const std::string source = testsupport::FixturePath(name);
        const std::string target = dir.path().toStdString() + "/" + (as.empty() ? name : as);
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        // The shared fixtures are read-only; the copies are ordinary writable pictures.
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::add);
        // An old modification time, so that keeping it shows.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        utimensat(AT_FDCWD, target.c_str(), times, 0);
        return target;
    }

    static QTreeWidgetItem* RowOf(CExifView& view, int tag, int directory)
    {
        const ExifEditableTag* entry = view.FindTag(tag, directory);
        return entry ? view.Row(entry->row) : nullptr;
    }

    testsupport::EnglishTexts english;
    QTemporaryDir dir;
};

}  // namespace

// Edits typed into the grid of real camera pictures are written when the user steps on with
// Next: exactly the edited tags change, the picture data and the file time stay.
TEST_F(ExifViewTest, GridEditsAreWrittenOnNextAndNothingElseChanges)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("jpegtran");
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "Olympus.jpg"}) {
        SCOPED_TRACE(name);
        REQUIRE_FIXTURE(testsupport::FixturePath(name));
        const std::string picture = Copy(name);
        const std::string other = Copy("Canon.jpg", std::string("other-") + name);
        const QJsonObject before = ExiftoolEverything(picture);
        const std::string pictureData = JpegPictureData(picture);
        const std::string otherBytes = ReadWholeFile(other);
        ASSERT_FALSE(pictureData.empty());

        Answers answers;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view(picture, {picture, other}, nullptr);
        EXPECT_EQ(view.windowTitle().toStdString(), picture);
        auto* next = FindControl<QPushButton>(&view, IDC_EXIF_VIEW_NEXT);
        auto* previous = FindControl<QPushButton>(&view, IDC_EXIF_VIEW_PREVIOUS);
        ASSERT_TRUE(next && previous);
        EXPECT_TRUE(next->isEnabled());
        EXPECT_FALSE(previous->isEnabled());

        QTreeWidgetItem* orientation = RowOf(view, 274, 0);
        QTreeWidgetItem* capture = RowOf(view, 36867, 1);
        QTreeWidgetItem* artist = RowOf(view, 315, 0);
        QTreeWidgetItem* copyright = RowOf(view, 33432, 0);
        ASSERT_TRUE(orientation && capture && artist && copyright);
        EXPECT_TRUE(orientation->flags() & Qt::ItemIsEditable);
        orientation->setText(1, "9");
        capture->setText(1, "2021:03:28 02:30:00");
        artist->setText(1, "Jane Roe");
        copyright->setText(1, "(c) Roe");
        EXPECT_TRUE(artist->font(1).bold());

        next->click();
        EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
        EXPECT_EQ(answers.Count(IDS_CONFIRM_CLEAR_READ_ONLY), 0);
        EXPECT_EQ(view.CurrentFile(), other);
        EXPECT_FALSE(next->isEnabled());
        EXPECT_TRUE(previous->isEnabled());

        EXPECT_EQ(Tag(picture, "IFD0:Orientation"), "9");
        EXPECT_EQ(Tag(picture, "ExifIFD:DateTimeOriginal"), "2021:03:28 02:30:00");
        EXPECT_EQ(Tag(picture, "IFD0:Artist"), "Jane Roe");
        EXPECT_EQ(Tag(picture, "IFD0:Copyright"), "(c) Roe");
        // The orientation is a two-byte value in IFD0.
        EXPECT_NE(
            RunTool("exiftool", {"-v3", QString::fromStdString(picture)}).find("Orientation = 9\n"),
            std::string::npos);
        const std::string changed = Differences(before, ExiftoolEverything(picture));
        for (const char* key :
             {"IFD0:Orientation", "ExifIFD:DateTimeOriginal", "IFD0:Artist", "IFD0:Copyright"})
            EXPECT_NE(changed.find(key), std::string::npos) << key;
        QString rest = QString::fromStdString(changed);
        for (const char* key : {"IFD0:Orientation", "ExifIFD:DateTimeOriginal", "IFD0:Artist",
                                "IFD0:Copyright", "Composite:"})
            rest.remove(QRegularExpression(QString("\\S*") + key + "\\S* ?"));
        EXPECT_EQ(rest.toStdString(), "") << "changed besides the edits";
        EXPECT_TRUE(JpegPictureData(picture) == pictureData);
        EXPECT_EQ(ModTime(picture).tv_sec, 1000000000);
        // Stepping without edits writes nothing and asks nothing.
        previous->click();
        EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
        EXPECT_TRUE(ReadWholeFile(other) == otherBytes);
        // The picture shows what was written, unmodified.
        QTreeWidgetItem* shownArtist = RowOf(view, 315, 0);
        ASSERT_TRUE(shownArtist);
        EXPECT_EQ(shownArtist->text(1).toStdString(), "Jane Roe");
        EXPECT_FALSE(shownArtist->font(1).bold());
    }
}

// A two-page TIFF made by ImageMagick in the Shooting Data window: its TIFF tags show by their
// names, and an edit written with OK keeps both pages pixel for pixel in a file libtiff reads
// cleanly.
TEST_F(ExifViewTest, TwoPageTiffShowsItsTagsByNameAndKeepsBothPages)
{
    for (const char* tool : {"exiftool", "convert", "identify", "tiffinfo"}) REQUIRE_TOOL(tool);
    const std::string path = exiftest::MakeTwoPageTiff(dir.path().toStdString(), {"convert"}, 16);
    ASSERT_EQ(exiftest::TiffDirectoryCount(path), 2);
    const std::string pages = exiftest::TiffPages(path);

    Answers answers;
    ScopedMessageBoxResponder responder(answers.Responder());
    CExifView view(path, {path}, nullptr);
    std::vector<std::string> names;
    for (QTreeWidgetItemIterator it(view.Grid()); *it; ++it)
        names.push_back((*it)->text(0).toStdString());
    for (const char* name : {"NewSubfileType", "FillOrder", "PageNumber"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    for (const std::string& name : names)
        EXPECT_EQ(name.find("Unknown"), std::string::npos) << name;

    QTreeWidgetItem* artist = RowOf(view, 315, 0);
    ASSERT_TRUE(artist);
    EXPECT_TRUE(artist->flags() & Qt::ItemIsEditable);
    artist->setText(1, "Jane Roe");
    FindControl<QPushButton>(&view, IDOK)->click();
    EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
    EXPECT_EQ(Tag(path, "IFD0:Artist"), "Jane Roe");
    EXPECT_EQ(exiftest::TiffDirectoryCount(path), 2);
    EXPECT_TRUE(exiftest::TiffPages(path) == pages);
    EXPECT_EQ(exiftest::TiffinfoProblems(path), "");
}

// No to the question before writing, an empty new row, or a date the parser cannot read leave
// the file as it was.
TEST_F(ExifViewTest, DeclinedOrEmptyEditsWriteNothing)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string picture = Copy("Canon.jpg");
    const std::string bytes = ReadWholeFile(picture);
    {
        Answers answers;
        answers.confirm = IDNO;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view(picture, {picture}, nullptr);
        ASSERT_TRUE(RowOf(view, 315, 0));
        RowOf(view, 315, 0)->setText(1, "changed");
        FindControl<QPushButton>(&view, IDOK)->click();
        EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
    }
    EXPECT_TRUE(ReadWholeFile(picture) == bytes);
    {
        Answers answers;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view(picture, {picture}, nullptr);
        // Artist is absent: an empty editable row that writes nothing when left empty.
        QTreeWidgetItem* artist = RowOf(view, 315, 0);
        ASSERT_TRUE(artist);
        EXPECT_EQ(artist->text(1).toStdString(), "");
        ASSERT_TRUE(RowOf(view, 36867, 1));
        RowOf(view, 36867, 1)->setText(1, "not a date");
        FindControl<QPushButton>(&view, IDOK)->click();
        EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 0);
    }
    EXPECT_TRUE(ReadWholeFile(picture) == bytes);
}

// Typing into the comment box updates the comment row and the other way round; OK writes it.
TEST_F(ExifViewTest, CommentBoxAndRowMirrorEachOtherAndOkWritesTheComment)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("Olympus.jpg"));
    const std::string picture = Copy("Olympus.jpg");
    RunTool("exiftool",
            {"-overwrite_original", "-UserComment=old words", QString::fromStdString(picture)});
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, picture.c_str(), old, 0);
    Answers answers;
    ScopedMessageBoxResponder responder(answers.Responder());
    CExifView view(picture, {picture}, nullptr);
    auto* box = FindControl<QPlainTextEdit>(&view, IDC_EXIF_VIEW_COMMENT);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->toPlainText().toStdString(), "old words");
    QTreeWidgetItem* row = RowOf(view, 37510, 1);
    ASSERT_TRUE(row);
    box->setPlainText("typed in the box");
    EXPECT_EQ(row->text(1).toStdString(), "typed in the box");
    row->setText(1, "typed in the grid");
    EXPECT_EQ(box->toPlainText().toStdString(), "typed in the grid");
    FindControl<QPushButton>(&view, IDOK)->click();
    EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
    EXPECT_EQ(Tag(picture, "UserComment"), "typed in the grid");
    EXPECT_EQ(ModTime(picture).tv_sec, 1000000000);
}

// Only choosing to remove the thumbnail still asks and then removes it; picture data stays.
TEST_F(ExifViewTest, RemovingTheThumbnailAloneAsksAndRemovesIt)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("jpegtran");
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string picture = Copy("Nikon.jpg");
    ASSERT_FALSE(Tag(picture, "ThumbnailLength").empty());
    const std::string pictureData = JpegPictureData(picture);
    Answers answers;
    ScopedMessageBoxResponder responder(answers.Responder());
    CExifView view(picture, {picture}, nullptr);
    auto* remove = FindControl<QRadioButton>(&view, IDC_EXIF_VIEW_THUMB_REMOVE);
    ASSERT_TRUE(remove && remove->isEnabled());
    remove->click();
    FindControl<QPushButton>(&view, IDOK)->click();
    EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
    EXPECT_EQ(Tag(picture, "ThumbnailLength"), "");
    EXPECT_TRUE(JpegPictureData(picture) == pictureData);
}

// Several pictures: differing comments show the placeholder and OK writes nothing; a typed
// comment goes into every picture, with the question asked once when remembered. Pictures
// without comments show the other placeholder; clearing it writes nothing.
TEST_F(ExifViewTest, SeveralPicturesShareTheTypedCommentOnly)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string a = Copy("Canon.jpg");
    const std::string b = Copy("Nikon.jpg");
    RunTool("exiftool", {"-overwrite_original", "-UserComment=", QString::fromStdString(a),
                         QString::fromStdString(b)});
    const std::string bytesA = ReadWholeFile(a), bytesB = ReadWholeFile(b);
    {
        Answers answers;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view({a, b}, nullptr);
        auto* box = FindControl<QPlainTextEdit>(&view, IDC_EXIF_VIEW_COMMENT);
        EXPECT_EQ(box->toPlainText(), ResText(IDS_EXIF_NO_COMMENTS));
        EXPECT_FALSE(FindControl<QPushButton>(&view, IDC_EXIF_VIEW_NEXT)->isEnabled());
        box->clear();
        FindControl<QPushButton>(&view, IDOK)->click();
        EXPECT_TRUE(answers.asked.empty());
    }
    EXPECT_TRUE(ReadWholeFile(a) == bytesA);
    EXPECT_TRUE(ReadWholeFile(b) == bytesB);

    RunTool("exiftool", {"-overwrite_original", "-UserComment=first", QString::fromStdString(a)});
    RunTool("exiftool", {"-overwrite_original", "-UserComment=second", QString::fromStdString(b)});
    const std::string withA = ReadWholeFile(a), withB = ReadWholeFile(b);
    {
        Answers answers;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view({a, b}, nullptr);
        auto* box = FindControl<QPlainTextEdit>(&view, IDC_EXIF_VIEW_COMMENT);
        EXPECT_EQ(box->toPlainText(), ResText(IDS_EXIF_COMMENTS_DIFFER));
        FindControl<QPushButton>(&view, IDOK)->click();
        EXPECT_TRUE(answers.asked.empty());
    }
    EXPECT_TRUE(ReadWholeFile(a) == withA);
    EXPECT_TRUE(ReadWholeFile(b) == withB);
    {
        Answers answers;
        answers.remember = true;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view({a, b}, nullptr);
        FindControl<QPlainTextEdit>(&view, IDC_EXIF_VIEW_COMMENT)->setPlainText("shared");
        FindControl<QPushButton>(&view, IDOK)->click();
        EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
    }
    EXPECT_EQ(Tag(a, "UserComment"), "shared");
    EXPECT_EQ(Tag(b, "UserComment"), "shared");
}

// A read-only picture: No to the question leaves it unchanged and keeps the view on it; Yes
// writes it and makes it read-only again.
TEST_F(ExifViewTest, ReadOnlyPictureAsksBeforeWriting)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ClumMessageBox::ForgetAllAnswers();
        const std::string picture = Copy("Canon.jpg");
        SetReadOnlyFiles({picture});
        const std::string bytes = ReadWholeFile(picture);
        Answers answers;
        answers.readOnly = answer;
        ScopedMessageBoxResponder responder(answers.Responder());
        CExifView view(picture, {picture, Copy("Nikon.jpg")}, nullptr);
        view.show();
        ASSERT_TRUE(RowOf(view, 315, 0));
        RowOf(view, 315, 0)->setText(1, "read-only edit");
        FindControl<QPushButton>(&view, IDC_EXIF_VIEW_NEXT)->click();
        EXPECT_EQ(answers.Count(IDS_CONFIRM_CLEAR_READ_ONLY), 1);
        EXPECT_TRUE(IsReadOnlyFile(picture));
        if (answer == IDNO) {
            EXPECT_TRUE(ReadWholeFile(picture) == bytes);
            EXPECT_TRUE(view.isVisible());
            EXPECT_EQ(view.CurrentFile(), picture);
            EXPECT_EQ(RowOf(view, 315, 0)->text(1).toStdString(), "read-only edit");
        } else {
            EXPECT_EQ(Tag(picture, "Artist"), "read-only edit");
            EXPECT_EQ(view.CurrentFile(), view.CurrentFile());
        }
        ClearReadOnlyFiles({picture});
    }
}

// The entry the browser calls: an empty list ends at once; a listed path opens on it and OK
// closes it.
TEST_F(ExifViewTest, EntryFunctionOpensOnTheListedPicture)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    CExifView empty(std::vector<std::string>{}, nullptr);
    EXPECT_EQ(empty.exec(), QDialog::Rejected);

    const std::string picture = Copy("Canon.jpg");
    std::string title;
    ModalDialogDriver driver({[&](QWidget* window) {
        title = window->windowTitle().toStdString();
        FindControl<QPushButton>(window, IDOK)->click();
        return true;
    }});
    ShowExifView(picture, {picture}, nullptr);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(title, picture);

    // A hidden view (created only to borrow its captions) never shows.
    CExifView hidden(std::vector<std::string>{picture}, nullptr);
    hidden.SetHidden(true);
    hidden.show();
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_EQ(hidden.exec(), QDialog::Rejected);
    EXPECT_FALSE(FindControl<QPushButton>(&hidden, IDC_EXIF_VIEW_NEXT)->text().isEmpty());
}

// Several pictures with different comments and a thumbnail choice: the placeholder saying the
// comments differ is never written over the pictures' own comments.
TEST_F(ExifViewTest, ThumbnailChoiceForSeveralPicturesKeepsTheirOwnComments)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string a = Copy("Nikon.jpg", "a.jpg");
    const std::string b = Copy("Nikon.jpg", "b.jpg");
    RunTool("exiftool", {"-overwrite_original", "-UserComment=first", QString::fromStdString(a)});
    RunTool("exiftool", {"-overwrite_original", "-UserComment=second", QString::fromStdString(b)});
    Answers answers;
    answers.remember = true;
    ScopedMessageBoxResponder responder(answers.Responder());
    CExifView view({a, b}, nullptr);
    FindControl<QRadioButton>(&view, IDC_EXIF_VIEW_THUMB_REMOVE)->click();
    FindControl<QPushButton>(&view, IDOK)->click();
    EXPECT_EQ(answers.Count(IDS_EXIF_CONFIRM_WRITE), 1);
    EXPECT_EQ(Tag(a, "ThumbnailLength"), "");
    EXPECT_EQ(Tag(b, "ThumbnailLength"), "");
    EXPECT_EQ(Tag(a, "UserComment"), "first");
    EXPECT_EQ(Tag(b, "UserComment"), "second");
}

// A write that fails (a full disk) is reported with the file and the system's reason, leaves
// the picture as it was and keeps its time; the view stays open with the edit, and the next
// OK, with room on the disk, writes it.
TEST_F(ExifViewTest, FailedWriteIsReportedAndLosesNothing)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string picture = Copy("Canon.jpg");
    const std::string bytes = ReadWholeFile(picture);
    Answers answers;
    ScopedMessageBoxResponder responder(answers.Responder());
    CExifView view(picture, {picture}, nullptr);
    view.show();
    ASSERT_TRUE(RowOf(view, 315, 0));
    RowOf(view, 315, 0)->setText(1, "Jane Roe");
    {
        testsupport::FileSizeLimit full(512);
        FindControl<QPushButton>(&view, IDOK)->click();
    }
    ASSERT_EQ(answers.asked.size(), 2u);
    EXPECT_NE(answers.asked[1].find(picture), std::string::npos) << answers.asked[1];
    EXPECT_NE(answers.asked[1].find(std::strerror(EFBIG)), std::string::npos) << answers.asked[1];
    EXPECT_TRUE(ReadWholeFile(picture) == bytes);
    EXPECT_EQ(ModTime(picture).tv_sec, 1000000000);
    EXPECT_TRUE(view.isVisible());
    ASSERT_TRUE(RowOf(view, 315, 0));
    EXPECT_EQ(RowOf(view, 315, 0)->text(1).toStdString(), "Jane Roe");

    FindControl<QPushButton>(&view, IDOK)->click();
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(Tag(picture, "Artist"), "Jane Roe");
}

// Keys: Ctrl+A in the grid selects the whole comment; Alt with the Next mnemonic steps on.
TEST_F(ExifViewTest, KeysSelectTheCommentAndStep)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string a = Copy("Canon.jpg", "a.jpg");
    const std::string b = Copy("Canon.jpg", "b.jpg");
    Answers answers;
    ScopedMessageBoxResponder responder(answers.Responder());
    CExifView view(a, {a, b}, nullptr);
    view.show();
    QApplication::setActiveWindow(&view);
    QApplication::processEvents();
    auto* box = FindControl<QPlainTextEdit>(&view, IDC_EXIF_VIEW_COMMENT);
    box->setPlainText("some words");
    box->moveCursor(QTextCursor::End);
    view.Grid()->setFocus();
    QTest::keyClick(view.Grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(box->textCursor().selectedText().toStdString(), "some words");
    QTest::keyClick(view.Grid(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(view.CurrentFile(), b);
}

// A picture whose EXIF cannot be shown (none can be written into it, or the file is broken)
// leaves the grid empty, and the grid says why; so does the view on several pictures, with
// its own text.
TEST_F(ExifViewTest, EmptyGridShowsItsText)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("PNG.png"));
    const std::string png = Copy("PNG.png");
    const std::string broken = dir.path().toStdString() + "/broken.png";
    std::ofstream(broken, std::ios::binary) << "\x89PNG\r\n\x1a\n truncated";

    QImage single, several;
    for (const std::string& picture : {png, broken}) {
        SCOPED_TRACE(picture);
        CExifView view(picture, {picture}, nullptr);
        view.show();
        QApplication::processEvents();
        ASSERT_EQ(view.Grid()->topLevelItemCount(), 0);
        EXPECT_TRUE(ViewportShowsText(view.Grid(), &single));
    }
    {
        CExifView view({png, broken}, nullptr);
        view.show();
        QApplication::processEvents();
        ASSERT_EQ(view.Grid()->topLevelItemCount(), 0);
        EXPECT_TRUE(ViewportShowsText(view.Grid(), &several));
    }
    EXPECT_TRUE(single != several) << "the two empty-grid texts look alike";
}

// Escape and the close box never throw an edit away: on the question before writing they go
// back to the view (the picture stays current, the edit stays), on the view they ask first,
// and only Yes to that closes it; the pictures stay byte for byte as they were.
TEST_F(ExifViewTest, EscapeAndTheCloseBoxKeepTheEdits)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string a = Copy("Canon.jpg", "a.jpg");
    const std::string b = Copy("Canon.jpg", "b.jpg");
    const std::string before = ReadWholeFile(a);
    const auto shownText = [](QWidget* box) {
        auto* label = FindControl<QLabel>(box, IDC_MESSAGEBOX_TEXT);
        return label ? label->text().toStdString() : std::string();
    };
    const std::function<void(QWidget*)> leaves[] = {
        [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QWidget* box) { box->close(); },
    };
    CExifView view(a, {a, b}, nullptr);
    view.show();
    QApplication::setActiveWindow(&view);
    ASSERT_TRUE(RowOf(view, 315, 0));
    RowOf(view, 315, 0)->setText(1, "Jane Roe");
    for (const auto& leave : leaves) {
        std::vector<std::string> asked;
        ModalDialogDriver driver({[&](QWidget* box) {
                                      asked.push_back(shownText(box));
                                      leave(box);
                                      return true;
                                  },
                                  [&](QWidget* box) {
                                      asked.push_back(shownText(box));
                                      leave(box);
                                      return true;
                                  }});
        FindControl<QPushButton>(&view, IDC_EXIF_VIEW_NEXT)->click();
        leave(&view);
        ASSERT_EQ(driver.Done(), 2u);
        EXPECT_EQ(asked,
                  (std::vector<std::string>{ResText(IDS_EXIF_CONFIRM_WRITE).toStdString(),
                                            ResText(IDS_EXIF_DISCARD_ON_CLOSE).toStdString()}));
        EXPECT_TRUE(view.isVisible());
        EXPECT_EQ(view.CurrentFile(), a);
        ASSERT_TRUE(RowOf(view, 315, 0));
        EXPECT_EQ(RowOf(view, 315, 0)->text(1).toStdString(), "Jane Roe");
    }
    EXPECT_TRUE(ReadWholeFile(a) == before);
    ModalDialogDriver yes({[](QWidget* box) {
        QTest::mouseClick(FindControl<QPushButton>(box, IDYES), Qt::LeftButton);
        return true;
    }});
    view.close();
    EXPECT_EQ(yes.Done(), 1u);
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(ReadWholeFile(a) == before);
}

// Closing a metadata window (the EXIF view, the comment dialog, the shooting-date changer) by
// OK or Cancel gives the keyboard back to the window that opened it, so that its menus answer
// the keyboard at once rather than after a click into it.
TEST_F(ExifViewTest, ClosingGivesTheFocusBackToTheOwner)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string picture = Copy("Canon.jpg");
    Answers answers;
    ScopedMessageBoxResponder responder(answers.Responder());
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> open;
    };
    const Case cases[] = {
        {"EXIF view", [&](QWidget* owner) { ShowExifView(picture, {picture}, owner); }},
        {"comments", [&](QWidget* owner) { EditComments(owner, {picture}, picture); }},
        {"date changer", [&](QWidget* owner) { (void)ChangeShootingDates(owner, {picture}); }},
    };
    for (const Case& c : cases)
        for (const int button : {int(IDCANCEL), int(IDOK)}) {
            SCOPED_TRACE(std::string(c.name) + (button == IDOK ? " OK" : " Cancel"));
            QWidget owner;
            auto* field = new QLineEdit(&owner);
            owner.show();
            QApplication::setActiveWindow(&owner);
            field->setFocus();
            QApplication::processEvents();
            ASSERT_EQ(QApplication::focusWidget(), field);
            QWidget* opened = nullptr;
            ModalDialogDriver driver({[&](QWidget* window) {
                // Once the window has the keyboard and the button can be pressed (the date
                // changer enables OK once it has listed its pictures).
                auto* press = FindControl<QPushButton>(window, button);
                if (QApplication::activeWindow() != window || !press || !press->isEnabled())
                    return false;
                opened = window;
                QMetaObject::invokeMethod(press, "click", Qt::QueuedConnection);
                return true;
            }});
            c.open(&owner);
            QApplication::processEvents();
            EXPECT_EQ(driver.Done(), 1u);
            EXPECT_NE(opened, nullptr);
            EXPECT_EQ(QApplication::activeWindow(), &owner);
            EXPECT_EQ(QApplication::focusWidget(), field);
        }
}

// A read-only picture in the EXIF view and in the IPTC sheet: No, Escape and the close box at
// the read-only question, answered in the real question box after Next or OK, leave the file as
// it is (bytes and mode) and keep the window open on it with the typed edit. The shared view
// also asks the question before writing, answered Yes here.
TEST_F(ExifViewTest, ReadOnlyQuestionLeftKeepsEveryEditorAndItsTypedEdit)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const auto shownText = [](QWidget* box) {
        auto* label = FindControl<QLabel>(box, IDC_MESSAGEBOX_TEXT);
        return label ? label->text().toStdString() : std::string();
    };
    const auto text = [](uint32_t id) { return ResText(id).toStdString(); };
    using Leave = void (*)(QWidget*);
    const struct
    {
        const char* name;
        Leave leave;
    } leaves[] = {
        {"No",
         [](QWidget* box) {
             QTest::mouseClick(FindControl<QPushButton>(box, IDNO), Qt::LeftButton);
         }},
        {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"close box", [](QWidget* box) { box->close(); }},
    };
    const auto mode = [](const std::string& path) {
        struct stat status
        {
        };
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    enum Editor
    {
        Exif,
        Iptc
    };
    for (const Editor editor : {Exif, Iptc}) {
        const std::string path = Copy("Canon.jpg", editor == Exif ? "exif.jpg" : "iptc.jpg");
        const std::string other = Copy("Nikon.jpg");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        const std::string before = ReadWholeFile(path);
        const std::string typed = "typed for a read-only file";

        std::unique_ptr<CExifView> view;
        std::unique_ptr<CIptcSheet> sheet;
        QWidget* window = nullptr;
        std::function<std::string()> shownEdit;
        std::function<std::string()> current;
        if (editor == Exif) {
            view =
                std::make_unique<CExifView>(path, std::vector<std::string>{path, other}, nullptr);
            window = view.get();
            QTreeWidgetItem* artist = RowOf(*view, 315, 0);
            ASSERT_TRUE(artist);
            artist->setText(1, QString::fromStdString(typed));
            shownEdit = [&] { return RowOf(*view, 315, 0)->text(1).toStdString(); };
            current = [&] { return view->CurrentFile(); };
        } else {
            sheet = std::make_unique<CIptcSheet>(nullptr);
            sheet->SetFiles(path, {path, other});
            window = sheet.get();
        }
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        if (editor == Iptc) {
            auto* caption = FindControl<QLineEdit>(window, IDC_IPTC_CAPTION);
            ASSERT_TRUE(caption);
            caption->setFocus();
            QTest::keyClicks(caption, QString::fromStdString(typed));
            shownEdit = [&] {
                return FindControl<QLineEdit>(sheet.get(), IDC_IPTC_CAPTION)->text().toStdString();
            };
            current = [&] { return sheet->GetCurrentFile(); };
        }
        const int next = editor == Exif ? int(IDC_EXIF_VIEW_NEXT) : int(IDC_IPTC_NEXT);
        for (const auto& leave : leaves) {
            for (const int button : {next, int(IDOK)}) {
                SCOPED_TRACE(std::string(editor == Exif ? "EXIF view, " : "IPTC sheet, ") +
                             leave.name + (button == IDOK ? ", OK" : ", Next"));
                std::vector<std::string> asked;
                std::vector<ModalDialogDriver::Step> steps;
                if (editor == Exif)
                    steps.push_back([&](QWidget* box) {
                        asked.push_back(shownText(box));
                        QTest::mouseClick(FindControl<QPushButton>(box, IDYES), Qt::LeftButton);
                        return true;
                    });
                steps.push_back([&](QWidget* box) {
                    asked.push_back(shownText(box));
                    leave.leave(box);
                    return true;
                });
                ModalDialogDriver driver(steps);
                auto* pushed = FindControl<QPushButton>(window, button);
                ASSERT_TRUE(pushed && pushed->isEnabled());
                QTest::mouseClick(pushed, Qt::LeftButton);
                EXPECT_EQ(driver.Done(), steps.size());
                ASSERT_FALSE(asked.empty());
                EXPECT_EQ(asked.back(), text(IDS_CONFIRM_CLEAR_READ_ONLY));
                EXPECT_TRUE(window->isVisible());
                EXPECT_EQ(current(), path);
                EXPECT_EQ(shownEdit(), typed);
                EXPECT_TRUE(ReadWholeFile(path) == before);
                EXPECT_EQ(mode(path), 0444u);
                EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY), 0);
            }
        }
        ClumMessageBox::ForgetAllAnswers();
        window->hide();
    }
}

// A No remembered at the read-only question shows no question the next time: the comment
// dialog, the EXIF view and the IPTC sheet then say in one message that the picture is
// read-only and was not changed, naming it, and stay on it with the typed edit, after OK and
// after Next alike. A Cancel is never remembered, even with "do not ask again" ticked, and a No
// the user gives in the box needs no message after it. With one comment for several files, the
// read-only ones are named together in one message and the others are written.
TEST_F(ExifViewTest, RememberedNoAtTheReadOnlyQuestionIsToldAndKeepsEveryEditor)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const auto shownText = [](QWidget* box) {
        auto* label = FindControl<QLabel>(box, IDC_MESSAGEBOX_TEXT);
        return label ? label->text().toStdString() : std::string();
    };
    const auto text = [](uint32_t id) { return ResText(id).toStdString(); };
    const auto naming = [&](uint32_t id, const std::string& names) {
        std::string told = text(id);
        told.replace(told.find("%s"), 2, names);
        return told;
    };
    using Answer = std::function<void(QWidget*)>;
    const auto press = [](int button) -> Answer {
        return [button](QWidget* box) {
            QTest::mouseClick(FindControl<QPushButton>(box, button), Qt::LeftButton);
        };
    };
    const auto tickAndPress = [](int button) -> Answer {
        return [button](QWidget* box) {
            auto* tick = FindControl<QCheckBox>(box, IDC_MESSAGEBOX_CHECK);
            ASSERT_NE(tick, nullptr);
            tick->setChecked(true);
            QTest::mouseClick(FindControl<QPushButton>(box, button), Qt::LeftButton);
        };
    };
    const auto mode = [](const std::string& path) {
        struct stat status
        {
        };
        stat(path.c_str(), &status);
        return status.st_mode & 07777;
    };
    enum Editor
    {
        Comment,
        Exif,
        Iptc
    };
    const char* names[] = {"comment dialog", "EXIF view", "IPTC sheet"};
    for (const Editor editor : {Comment, Exif, Iptc}) {
        SCOPED_TRACE(names[editor]);
        ClumMessageBox::ForgetAllAnswers();
        const std::string path = Copy("Canon.jpg", "read-only " + std::to_string(editor) + ".jpg");
        const std::string other = Copy("Nikon.jpg");
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        const std::string before = ReadWholeFile(path);
        const std::string typed = "typed for a read-only file";

        std::unique_ptr<CAddCommentDlg> comment;
        std::unique_ptr<CExifView> view;
        std::unique_ptr<CIptcSheet> sheet;
        QWidget* window = nullptr;
        std::function<std::string()> shownEdit;
        std::function<std::string()> current;
        int next = 0;
        if (editor == Comment) {
            comment = std::make_unique<CAddCommentDlg>(path, std::vector<std::string>{path, other},
                                                       nullptr);
            window = comment.get();
            shownEdit = [&] {
                return FindControl<QPlainTextEdit>(window, IDC_ADD_COMMENT_TEXT)
                    ->toPlainText()
                    .toStdString();
            };
            current = [&] { return comment->CurrentPath(); };
            next = IDC_ADD_COMMENT_NEXT;
        } else if (editor == Exif) {
            view =
                std::make_unique<CExifView>(path, std::vector<std::string>{path, other}, nullptr);
            window = view.get();
            shownEdit = [&] { return RowOf(*view, 315, 0)->text(1).toStdString(); };
            current = [&] { return view->CurrentFile(); };
            next = IDC_EXIF_VIEW_NEXT;
        } else {
            sheet = std::make_unique<CIptcSheet>(nullptr);
            sheet->SetFiles(path, {path, other});
            window = sheet.get();
            shownEdit = [&] {
                return FindControl<QLineEdit>(window, IDC_IPTC_CAPTION)->text().toStdString();
            };
            current = [&] { return sheet->GetCurrentFile(); };
            next = IDC_IPTC_NEXT;
        }
        window->show();
        QApplication::setActiveWindow(window);
        QApplication::processEvents();
        if (editor == Comment) {
            FindControl<QPlainTextEdit>(window, IDC_ADD_COMMENT_TEXT)
                ->setPlainText(QString::fromStdString(typed));
        } else if (editor == Exif) {
            QTreeWidgetItem* artist = RowOf(*view, 315, 0);
            ASSERT_TRUE(artist);
            artist->setText(1, QString::fromStdString(typed));
        } else {
            auto* caption = FindControl<QLineEdit>(window, IDC_IPTC_CAPTION);
            ASSERT_TRUE(caption);
            caption->setFocus();
            QTest::keyClicks(caption, QString::fromStdString(typed));
        }

        // One press of a button of the window: the boxes it shows in turn, the question before
        // writing answered Yes where the editor asks it, then the given answers; a box beyond
        // them is recorded and closed.
        const auto pressButton = [&](int button, const std::vector<Answer>& answers) {
            std::vector<std::string> shown;
            std::vector<ModalDialogDriver::Step> steps;
            const auto answerWith = [&](Answer answer) {
                steps.push_back([&shown, &shownText, answer](QWidget* box) {
                    shown.push_back(shownText(box));
                    answer(box);
                    return true;
                });
            };
            if (editor != Iptc) answerWith(press(IDYES));
            for (const Answer& answer : answers) answerWith(answer);
            for (int extra = 0; extra < 3; ++extra)
                answerWith([&shown](QWidget* box) {
                    shown.back().insert(0, "unexpected: ");
                    box->close();
                });
            ModalDialogDriver driver(steps);
            auto* pushed = FindControl<QPushButton>(window, button);
            EXPECT_TRUE(pushed && pushed->isEnabled());
            if (pushed) QTest::mouseClick(pushed, Qt::LeftButton);
            return shown;
        };
        const auto keptEverything = [&] {
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(current(), path);
            EXPECT_EQ(shownEdit(), typed);
            EXPECT_TRUE(ReadWholeFile(path) == before);
            EXPECT_EQ(mode(path), 0444u);
        };
        const std::string writeQuestion = text(IDS_EXIF_CONFIRM_WRITE);
        const std::string readOnlyQuestion = text(IDS_CONFIRM_CLEAR_READ_ONLY);
        const auto expected = [&](const std::string& last) {
            std::vector<std::string> boxes;
            if (editor != Iptc) boxes.push_back(writeQuestion);
            boxes.push_back(last);
            return boxes;
        };

        // Cancel with the tick: not remembered, the question comes again.
        EXPECT_EQ(pressButton(IDOK, {tickAndPress(IDCANCEL)}), expected(readOnlyQuestion));
        EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY), 0);
        keptEverything();
        // No with the tick: remembered; the user saw the question, so nothing follows it.
        EXPECT_EQ(pressButton(IDOK, {tickAndPress(IDNO)}), expected(readOnlyQuestion));
        EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_CONFIRM_CLEAR_READ_ONLY), IDNO);
        keptEverything();
        // The remembered No: no question, and one message naming the picture.
        for (const int button : {int(IDOK), next}) {
            SCOPED_TRACE(button == IDOK ? "OK" : "Next");
            EXPECT_EQ(pressButton(button, {press(IDOK)}),
                      expected(naming(IDS_READ_ONLY_NOT_CHANGED, path)));
            keptEverything();
        }
        window->hide();
    }

    // One comment for several files under the remembered No: one message names both read-only
    // files, and the writable one gets the comment.
    const std::string first = Copy("Canon.jpg", "first.jpg");
    const std::string second = Copy("Canon.jpg", "second.jpg");
    const std::string writable = Copy("Nikon.jpg", "writable.jpg");
    ASSERT_EQ(chmod(first.c_str(), 0444), 0);
    ASSERT_EQ(chmod(second.c_str(), 0444), 0);
    const std::string firstBefore = ReadWholeFile(first);
    std::vector<std::string> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request.text);
        return MessageBoxResponse{request.text == text(IDS_EXIF_CONFIRM_WRITE) ? IDYES : IDOK,
                                  false};
    });
    CAddCommentDlg several({first, writable, second}, nullptr);
    several.show();
    FindControl<QPlainTextEdit>(&several, IDC_ADD_COMMENT_TEXT)->setPlainText("for all three");
    FindControl<QPushButton>(&several, IDOK)->click();
    const std::vector<std::string> told = {
        naming(IDS_READ_ONLY_NOT_CHANGED_SEVERAL, first + "\n" + second)};
    EXPECT_EQ(std::vector<std::string>(std::find(shown.begin(), shown.end(), told[0]), shown.end()),
              told);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), text(IDS_CONFIRM_CLEAR_READ_ONLY)), 0);
    EXPECT_TRUE(several.isVisible());
    EXPECT_EQ(Tag(writable, "UserComment"), "for all three");
    EXPECT_TRUE(ReadWholeFile(first) == firstBefore);
    EXPECT_EQ(mode(second), 0444u);
}
