#include "main/metadata/ui/IptcSheet.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/ui/IptcPages.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using testsupport::JpegPictureData;
using testsupport::ReadWholeFile;
using testsupport::RunTool;

namespace {

// The IPTC tags exiftool reads, one "Name: value" a line, lists joined by ", ".
std::string IptcTags(const std::string& path)
{
    return RunTool("exiftool",
                   {"-s", "-s", "-IPTC:all", "-sep", ", ", QString::fromStdString(path)});
}

// One IPTC tag as exiftool reads it, a list joined by ", "; empty when the file has none.
std::string SheetIptcTag(const std::string& path, const std::string& tag)
{
    return testsupport::ExifToolTag(path, "IPTC:" + tag, {"-s3", "-sep", ", "});
}

// Records every message box; questions get answer.
struct SheetBoxes
{
    std::vector<std::string> texts;
    int answer = IDYES;
    bool remember = false;  // ticks "Do not show again" on questions
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        texts.push_back(request.text);
        const bool ok = (request.style & MB_TYPEMASK) == MB_OK;
        return MessageBoxResponse{ok ? IDOK : answer, !ok && remember};
    }};
};

QLineEdit* Edit(const QWidget* sheet, int id) { return FindControl<QLineEdit>(sheet, id); }

// Clicks the page's tab as the user does, so that the page builds its controls.
void ShowPage(CIptcSheet& sheet, int index)
{
    QTabBar* bar = sheet.TabControl()->tabBar();
    testsupport::Click(bar, bar->tabRect(index).center());
    ASSERT_EQ(sheet.GetActiveIndex(), index);
}

void Click(const QWidget* window, int id)
{
    auto* button = FindControl<QPushButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    ASSERT_TRUE(button->isEnabled()) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Types text into a field after clearing it, as the user does.
void Type(const QWidget* sheet, int id, const QString& text)
{
    QLineEdit* edit = Edit(sheet, id);
    ASSERT_NE(edit, nullptr) << id;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Answers the template file dialog with path.
ModalDialogDriver::Step ChooseFile(const std::string& path)
{
    return [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        dialog->selectFile(QString::fromStdString(path));
        // Accepted from the event loop: the dialog may ask a question of its own, which the
        // driver answers by its next step.
        QTimer::singleShot(0, dialog, &QDialog::accept);
        return true;
    };
}

// Answers Yes when the file dialog asks before replacing a file.
bool AnswerReplaceYes(QWidget* window)
{
    auto* box = qobject_cast<QMessageBox*>(window);
    if (!box) return false;
    box->button(QMessageBox::Yes)->click();
    return true;
}

// A copy of the JPEG at path with an APP13 Photoshop segment after its EXIF segment: an IPTC
// resource holding block whose size field claims `claimed` bytes, followed by a digest
// resource of 16 bytes.
std::string WithPhotoshopSegment(const std::string& jpeg, const std::string& block,
                                 uint32_t claimed)
{
    const auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    std::string payload("Photoshop 3.0\0", 14);
    payload += std::string("8BIM\x04\x04\0\0", 8) + be32(claimed) + block;
    if (block.size() & 1) payload += '\0';
    payload += std::string("8BIM\x04\x25\0\0", 8) + be32(16) + std::string(16, '\x5A');
    const size_t length = payload.size() + 2;
    const std::string segment =
        std::string{'\xFF', '\xED', char(length >> 8), char(length & 0xFF)} + payload;
    // After SOI and, when there is one, the EXIF segment.
    size_t at = 2;
    if (jpeg.size() > 6 && uint8_t(jpeg[3]) == 0xE1)
        at = 4 + (size_t(uint8_t(jpeg[4])) << 8 | uint8_t(jpeg[5]));
    return jpeg.substr(0, at) + segment + jpeg.substr(at);
}

// One IPTC dataset of record 2 with a standard length.
std::string Dataset(int number, const std::string& data)
{
    return std::string{'\x1C', '\x02', char(number), char(data.size() >> 8),
                       char(data.size() & 0xFF)} +
           data;
}

// Counts the key presses that reach a widget.
class KeyCounter : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The modifier's own press is not counted.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

class IptcSheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("exiftool");
        REQUIRE_TOOL("jpegtran");
        ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
    }

    std::string Copy(const std::string& fixture, const std::string& name)
    {
        const std::string source = testsupport::FixturePath(fixture);
        if (!fs::exists(source)) return {};
        const std::string target = m_dir.filePath(QString::fromStdString(name)).toStdString();
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
        fs::permissions(target, fs::perms(0644));
        return target;
    }

    // Opens the sheet as the user sees it.
    static void Open(CIptcSheet& sheet)
    {
        sheet.show();
        QApplication::setActiveWindow(&sheet);
        QApplication::processEvents();
    }

    std::string Path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
};

// Escape and the close box of the sheet ask before typed fields are thrown away; backing out of
// that question (by its Escape or its close box) keeps the sheet with every field.
TEST_F(IptcSheetTest, EscapeAndTheCloseBoxAskBeforeDroppingTypedFields)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const std::string path = Copy("IPTC.jpg", "a.jpg");
    const std::string before = ReadWholeFile(path);
    CIptcSheet sheet(nullptr);
    sheet.SetFiles(path, {path});
    Open(sheet);
    Type(&sheet, IDC_IPTC_CAPTION, "typed");
    const std::function<void(QWidget*)> ways[] = {
        [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); },
        [](QWidget* window) { window->close(); },
    };
    for (const auto& sheetWay : ways)
        for (const auto& boxWay : ways) {
            std::string asked;
            ModalDialogDriver driver({[&](QWidget* box) {
                asked = FindControl<QLabel>(box, IDC_MESSAGEBOX_TEXT)->text().toStdString();
                boxWay(box);
                return true;
            }});
            sheetWay(&sheet);
            ASSERT_EQ(driver.Done(), 1u);
            EXPECT_EQ(asked, ResText(IDS_IPTC_DISCARD_ON_CLOSE).toStdString());
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), "typed");
        }
    ModalDialogDriver yes({[](QWidget* box) {
        QTest::mouseClick(FindControl<QPushButton>(box, IDYES), Qt::LeftButton);
        return true;
    }});
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(yes.Done(), 1u);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(ReadWholeFile(path) == before);
}

// One picture at a time: Next writes the edit of the picture being left before the next one is
// shown; Cancel afterwards drops only the edit of the picture shown then.
TEST_F(IptcSheetTest, NextWritesThePictureLeftAndCancelKeepsThatWrite)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string a = Copy("Canon.jpg", "a.jpg");
    const std::string b = Copy("IPTC.jpg", "b.jpg");
    const std::string aData = JpegPictureData(a);
    const std::string bBytes = ReadWholeFile(b);
    SheetBoxes boxes;
    CIptcSheet sheet(nullptr);
    sheet.SetFiles(a, {a, b});
    Open(sheet);
    EXPECT_EQ(sheet.windowTitle().toStdString(), a);
    EXPECT_FALSE(FindControl<QPushButton>(&sheet, IDC_IPTC_PREVIOUS)->isEnabled());

    Type(&sheet, IDC_IPTC_CAPTION, "Harbour at dusk");
    Click(&sheet, IDC_IPTC_NEXT);
    EXPECT_EQ(sheet.GetCurrentFile(), b);
    EXPECT_EQ(SheetIptcTag(a, "Caption-Abstract"), "Harbour at dusk");
    EXPECT_EQ(JpegPictureData(a), aData);
    // The next picture shows its own values.
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), "A witty caption");
    EXPECT_TRUE(FindControl<QPushButton>(&sheet, IDC_IPTC_PREVIOUS)->isEnabled());
    EXPECT_FALSE(FindControl<QPushButton>(&sheet, IDC_IPTC_NEXT)->isEnabled());

    Type(&sheet, IDC_IPTC_CAPTION, "never written");
    Click(&sheet, IDCANCEL);
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_EQ(SheetIptcTag(a, "Caption-Abstract"), "Harbour at dusk");
    EXPECT_TRUE(ReadWholeFile(b) == bBytes);
    // The only question: whether the typed caption may be thrown away.
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{ResText(IDS_IPTC_DISCARD_ON_CLOSE).toStdString()});
}

// Alt with the Next mnemonic steps on (writing the edit) where a picture follows; on the last
// picture it does nothing, writes nothing, and no widget of the sheet receives the key.
TEST_F(IptcSheetTest, AltNextStepsOnlyWhereAPictureFollows)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string a = Copy("Canon.jpg", "a.jpg");
    const std::string b = Copy("Nikon.jpg", "b.jpg");
    const QChar mnemonic = ResText(IDS_EXIF_NEXT).at(ResText(IDS_EXIF_NEXT).indexOf('&') + 1);
    const auto key = Qt::Key(mnemonic.toUpper().unicode());
    for (const bool last : {false, true}) {
        SCOPED_TRACE(last ? "last picture" : "first picture");
        const std::string start = last ? b : a;
        const std::string bytes = ReadWholeFile(start);
        SheetBoxes boxes;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(start, {a, b});
        Open(sheet);
        Type(&sheet, IDC_IPTC_HEADLINE, "Alt test");
        QLineEdit* edit = Edit(&sheet, IDC_IPTC_HEADLINE);
        KeyCounter counter;
        edit->installEventFilter(&counter);
        QTest::keyClick(edit, key, Qt::AltModifier);
        EXPECT_EQ(counter.presses, 0);
        if (last) {
            EXPECT_EQ(sheet.GetCurrentFile(), b);
            EXPECT_TRUE(ReadWholeFile(b) == bytes);
            EXPECT_EQ(edit->text().toStdString(), "Alt test");
        } else {
            EXPECT_EQ(sheet.GetCurrentFile(), b);
            EXPECT_EQ(SheetIptcTag(a, "Headline"), "Alt test");
        }
        Click(&sheet, IDCANCEL);
    }
}

// A template saved from a record holding only a headline holds that one dataset; loaded into a
// picture with a caption it empties the caption, and OK writes the empty caption dataset.
TEST_F(IptcSheetTest, TemplateHoldsTheFieldsAndLoadingItReplacesEveryField)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const std::string plain = Copy("Canon.jpg", "plain.jpg");
    const std::string captioned = Copy("IPTC.jpg", "captioned.jpg");
    const std::string captionedData = JpegPictureData(captioned);
    const std::string templatePath = Path("headline.iptc");
    SheetBoxes boxes;
    {
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(plain, {plain});
        Open(sheet);
        Type(&sheet, IDC_IPTC_HEADLINE, "Only a headline");
        ModalDialogDriver driver({ChooseFile(templatePath)});
        Click(&sheet, IDC_IPTC_SAVE_TEMPLATE);
        EXPECT_EQ(driver.Done(), 1u);
        Click(&sheet, IDCANCEL);
    }
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{ResText(IDS_IPTC_DISCARD_ON_CLOSE).toStdString()});
    EXPECT_EQ(IptcTags(templatePath), "Headline: Only a headline\n");
    // An independent decoder reads the template as a picture.
    EXPECT_FALSE(RunTool("djpeg", {QString::fromStdString(templatePath)}).empty());

    CIptcSheet sheet(nullptr);
    sheet.SetFiles(captioned, {captioned});
    Open(sheet);
    ModalDialogDriver driver({ChooseFile(templatePath)});
    Click(&sheet, IDC_IPTC_LOAD_TEMPLATE);
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), "");
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_HEADLINE)->text().toStdString(), "Only a headline");
    EXPECT_EQ(sheet.Working().caption, "");
    EXPECT_TRUE(sheet.Working().keywords.empty());
    Click(&sheet, IDOK);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    const std::string tags = IptcTags(captioned);
    EXPECT_NE(tags.find("Caption-Abstract: \n"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Headline: Only a headline\n"), std::string::npos) << tags;
    EXPECT_EQ(tags.find("Keywords"), std::string::npos) << tags;
    EXPECT_EQ(JpegPictureData(captioned), captionedData);
}

// Template faults: a file that is no template is reported and changes nothing; a save that
// fails is reported and leaves an existing file of that name as it was.
TEST_F(IptcSheetTest, TemplateFaultsAreReportedAndLoseNothing)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const std::string picture = Copy("IPTC.jpg", "picture.jpg");
    const std::string notTemplate = Path("broken.iptc");
    {
        std::ofstream(notTemplate) << "not a picture";
    }
    const std::string existing = Copy("ExifTool.jpg", "existing.iptc");
    const std::string existingBytes = ReadWholeFile(existing);
    SheetBoxes boxes;
    CIptcSheet sheet(nullptr);
    sheet.SetFiles(picture, {picture});
    Open(sheet);
    Type(&sheet, IDC_IPTC_HEADLINE, "typed");
    {
        ModalDialogDriver driver({ChooseFile(notTemplate)});
        Click(&sheet, IDC_IPTC_LOAD_TEMPLATE);
    }
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(notTemplate), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_HEADLINE)->text().toStdString(), "typed");
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), "A witty caption");
    {
        // The file dialog asks before replacing the file; the answer is Yes.
        ModalDialogDriver driver({ChooseFile(existing), AnswerReplaceYes});
        const testsupport::FileSizeLimit full(100);
        Click(&sheet, IDC_IPTC_SAVE_TEMPLATE);
    }
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_NE(boxes.texts[1].find(existing), std::string::npos) << boxes.texts[1];
    EXPECT_TRUE(ReadWholeFile(existing) == existingBytes);
    for (const auto& entry : fs::directory_iterator(m_dir.path().toStdString()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    EXPECT_TRUE(sheet.isVisible());
}

// A write that fails keeps the sheet open with a message naming the file and the edits; with
// several pictures the others are still written, and OK ends the sheet once all are.
TEST_F(IptcSheetTest, FailedWriteIsReportedByNameAndKeepsTheSheetAndTheEdits)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("ExifTool.jpg"));
    const std::string small = Copy("Canon.jpg", "small.jpg");
    const std::string big = Copy("ExifTool.jpg", "big.jpg");
    const std::string bigBytes = ReadWholeFile(big);

    // One picture: Next does not move on.
    {
        SheetBoxes boxes;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(big, {big, small});
        Open(sheet);
        Type(&sheet, IDC_IPTC_CAPTION, "Kept");
        {
            const testsupport::FileSizeLimit full(8000);
            Click(&sheet, IDC_IPTC_NEXT);
        }
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_NE(boxes.texts[0].find(big), std::string::npos) << boxes.texts[0];
        // The system's reason, so that the user knows what to mend.
        EXPECT_NE(boxes.texts[0].find(std::strerror(EFBIG)), std::string::npos) << boxes.texts[0];
        EXPECT_EQ(sheet.GetCurrentFile(), big);
        EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), "Kept");
        EXPECT_TRUE(ReadWholeFile(big) == bigBytes);
        {
            const testsupport::FileSizeLimit full(8000);
            Click(&sheet, IDOK);
        }
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(boxes.texts.size(), 2u);
        Click(&sheet, IDOK);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_EQ(SheetIptcTag(big, "Caption-Abstract"), "Kept");
    }

    // Several pictures: the small one is written, the big one named.
    ASSERT_EQ(Copy("ExifTool.jpg", "big.jpg"), big);
    SheetBoxes boxes;
    CIptcSheet sheet(nullptr);
    sheet.SetFiles({small, big});
    Open(sheet);
    Type(&sheet, IDC_IPTC_HEADLINE, "Both");
    {
        const testsupport::FileSizeLimit full(8000);
        Click(&sheet, IDOK);
    }
    ASSERT_EQ(boxes.texts.size(), 1u) << boxes.texts.front();
    EXPECT_NE(boxes.texts[0].find(big + ": " + std::strerror(EFBIG)), std::string::npos)
        << boxes.texts[0];
    EXPECT_EQ(boxes.texts[0].find(small), std::string::npos) << boxes.texts[0];
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(SheetIptcTag(small, "Headline"), "Both");
    EXPECT_TRUE(ReadWholeFile(big) == bigBytes);
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_HEADLINE)->text().toStdString(), "Both");
    Click(&sheet, IDOK);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(SheetIptcTag(big, "Headline"), "Both");
    EXPECT_EQ(SheetIptcTag(small, "Headline"), "Both");
}

// Several pictures with different captions: the caption shows the hint and, left alone, each
// picture keeps its own; typed, it is set in both. Keywords of some pictures only are shown in
// italics and a keyword added reaches every picture.
TEST_F(IptcSheetTest, SeveralPicturesKeepTheirOwnValuesUnlessTypedOver)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    for (const bool typeCaption : {false, true}) {
        SCOPED_TRACE(typeCaption ? "caption typed" : "caption untouched");
        const std::string a = Copy("IPTC.jpg", "a.jpg");
        const std::string b = Copy("Canon.jpg", "b.jpg");
        RunTool("exiftool", {"-overwrite_original", "-IPTC:Caption-Abstract=Second caption",
                             QString::fromStdString(b)});
        ASSERT_EQ(SheetIptcTag(b, "Caption-Abstract"), "Second caption");
        const std::string aData = JpegPictureData(a);
        const std::string bData = JpegPictureData(b);
        SheetBoxes boxes;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles({a, b});
        Open(sheet);
        EXPECT_EQ(sheet.GetCurrentFile(), "");
        EXPECT_FALSE(FindControl<QPushButton>(&sheet, IDC_IPTC_NEXT)->isEnabled());
        QLineEdit* caption = Edit(&sheet, IDC_IPTC_CAPTION);
        EXPECT_EQ(caption->text().toStdString(), "");
        EXPECT_EQ(caption->placeholderText(), ResText(IDS_IPTC_SEVERAL_VALUES));
        if (typeCaption) Type(&sheet, IDC_IPTC_CAPTION, "Common caption");
        ShowPage(sheet, 3);
        Type(&sheet, IDC_IPTC_CREDIT, "Agency");

        ShowPage(sheet, 2);
        auto* keywords = FindControl<QListWidget>(&sheet, IDC_IPTC_KEYWORDS);
        ASSERT_NE(keywords, nullptr);
        ASSERT_EQ(keywords->count(), 3);
        EXPECT_TRUE(keywords->item(0)->font().italic());
        Type(&sheet, IDC_IPTC_KEYWORD_ENTRY, "Holiday");
        Click(&sheet, IDC_IPTC_ADD_KEYWORD);

        Click(&sheet, IDOK);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(SheetIptcTag(a, "Caption-Abstract"),
                  typeCaption ? "Common caption" : "A witty caption");
        EXPECT_EQ(SheetIptcTag(b, "Caption-Abstract"),
                  typeCaption ? "Common caption" : "Second caption");
        EXPECT_EQ(SheetIptcTag(a, "Credit"), "Agency");
        EXPECT_EQ(SheetIptcTag(b, "Credit"), "Agency");
        EXPECT_EQ(SheetIptcTag(a, "Keywords"), "ExifTool, Test, IPTC, Holiday");
        EXPECT_EQ(SheetIptcTag(b, "Keywords"), "Holiday");
        // Fields nobody touched stay as each picture had them.
        EXPECT_EQ(SheetIptcTag(a, "By-line"), "Phil Harvey");
        EXPECT_EQ(SheetIptcTag(b, "By-line"), "");
        EXPECT_EQ(JpegPictureData(a), aData);
        EXPECT_EQ(JpegPictureData(b), bData);
    }
}

// Every IPTC dataset as exiv2 lists it, in file order, one a line: name, type, size, value.
std::vector<std::string> Exiv2Datasets(const std::string& path)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(RunTool("exiv2", {"-q", "-pi", QString::fromStdString(path)}));
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// An edit through the sheet keeps the envelope (record 1: destinations, service, envelope
// number, product, date sent, its character set) and every dataset it does not edit, in
// their order; only the caption typed changes. Text that is not ASCII finds its UTF-8
// announcement in the envelope already and leaves it as it is.
TEST_F(IptcSheetTest, AnEditKeepsTheEnvelopeAndEveryDatasetItDoesNotEdit)
{
    REQUIRE_TOOL("exiv2");
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    struct Case
    {
        const char* name;
        bool utf8;
        QString caption;
    };
    const Case cases[] = {
        {"plain envelope, ASCII caption", false, "New caption"},
        {"envelope announcing UTF-8, caption with accents", true,
         QString::fromUtf8("Café à l'aube")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Copy("Canon.jpg", "envelope.jpg");
        QStringList tags = {"-q",
                            "-overwrite_original",
                            "-IPTC:EnvelopeRecordVersion=4",
                            "-IPTC:Destination=NewsDesk",
                            "-IPTC:Destination=PhotoDesk",
                            "-IPTC:ServiceIdentifier=Wire",
                            "-IPTC:EnvelopeNumber=12345678",
                            "-IPTC:ProductID=Prod1",
                            "-IPTC:DateSent=20240102",
                            "-IPTC:Caption-Abstract=Old caption",
                            "-IPTC:Keywords=one",
                            "-IPTC:Keywords=two",
                            "-IPTC:SpecialInstructions=Embargoed"};
        if (c.utf8) tags << "-IPTC:CodedCharacterSet=UTF8";
        RunTool("exiftool", tags << QString::fromStdString(path));
        const std::vector<std::string> before = Exiv2Datasets(path);
        ASSERT_GE(before.size(), 12u);
        ASSERT_EQ(before[0].rfind("Iptc.Envelope.ModelVersion", 0), 0u) << before[0];
        const std::string pictureData = JpegPictureData(path);

        SheetBoxes boxes;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(path, {path});
        Open(sheet);
        // Typed key by key; letters beyond ASCII come as the text of their key press, as an
        // input method gives them.
        Type(&sheet, IDC_IPTC_CAPTION, "");
        QLineEdit* edit = Edit(&sheet, IDC_IPTC_CAPTION);
        for (const QChar letter : c.caption) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(edit, &press);
        }
        Click(&sheet, IDOK);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.texts.empty());

        EXPECT_EQ(SheetIptcTag(path, "Caption-Abstract"), c.caption.toStdString());
        std::vector<std::string> expected;
        for (const std::string& line : before)
            if (line.rfind("Iptc.Application2.Caption ", 0) != 0) expected.push_back(line);
        std::vector<std::string> after;
        for (const std::string& line : Exiv2Datasets(path))
            if (line.rfind("Iptc.Application2.Caption ", 0) != 0) after.push_back(line);
        EXPECT_EQ(after, expected);
        for (const char* tag : {"Destination", "ServiceIdentifier", "EnvelopeNumber", "ProductID",
                                "DateSent", "EnvelopeRecordVersion"})
            EXPECT_NE(SheetIptcTag(path, tag), "") << tag;
        EXPECT_EQ(JpegPictureData(path), pictureData);
    }
}

// An empty list ends the sheet at once; a read-only picture asks first, and Cancel and No keep
// the sheet where it is without writing, Yes writes and moves on.
TEST_F(IptcSheetTest, EmptyListEndsAndReadOnlyPictureAsksFirst)
{
    {
        CIptcSheet sheet(nullptr);
        sheet.SetFiles({});
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    }
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const struct
    {
        int answer;
        bool moves;
        bool written;
    } cases[] = {{IDCANCEL, false, false}, {IDNO, false, false}, {IDYES, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
        const std::string a = Copy("Canon.jpg", "a.jpg");
        const std::string b = Copy("Nikon.jpg", "b.jpg");
        fs::permissions(a, fs::perms(0444));
        const std::string bytes = ReadWholeFile(a);
        SheetBoxes boxes;
        boxes.answer = c.answer;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(a, {a, b});
        Open(sheet);
        Type(&sheet, IDC_IPTC_CAPTION, "Read-only");
        Click(&sheet, IDC_IPTC_NEXT);
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(sheet.GetCurrentFile(), c.moves ? b : a);
        if (c.written)
            EXPECT_EQ(SheetIptcTag(a, "Caption-Abstract"), "Read-only");
        else
            EXPECT_TRUE(ReadWholeFile(a) == bytes);
        // The picture is read-only again afterwards.
        EXPECT_EQ(fs::status(a).permissions() & fs::perms::owner_write, fs::perms::none);
        Click(&sheet, IDCANCEL);
    }
}

// A picture whose IPTC block is damaged is never written: writing would replace the block with
// the part that could be read and lose the rest. The user is told by name, the file stays
// byte for byte, the sheet and the edits stay; over several pictures the others are written.
TEST_F(IptcSheetTest, DamagedIptcBlockIsNeverOverwritten)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::string canon = ReadWholeFile(testsupport::FixturePath("Canon.jpg"));
    const std::string caption = Dataset(120, "Readable caption");
    const struct
    {
        const char* name;
        std::string bytes;
        const char* shownCaption;
    } cases[] = {
        // The IPTC resource's size runs past its segment into the next resource.
        {"resource cut short", WithPhotoshopSegment(canon, caption, 4000), ""},
        // A dataset in the middle with an impossible length field, a headline behind it.
        {"dataset damaged",
         WithPhotoshopSegment(canon,
                              caption + std::string("\x1C\x02\x19\x80\x07", 5) +
                                  Dataset(105, "Lost headline") + std::string(1, '\0'),
                              uint32_t(caption.size() + 5 + 18 + 1)),
         "Readable caption"},
    };
    for (const auto& c : cases) {
        for (const bool several : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (several ? ", several pictures" : ", one picture"));
            const std::string damaged = Path("broken.jpg");
            {
                std::ofstream(damaged, std::ios::binary) << c.bytes;
            }
            const std::string other = Copy("Canon.jpg", "other.jpg");
            SheetBoxes boxes;
            CIptcSheet sheet(nullptr);
            if (several)
                sheet.SetFiles({damaged, other});
            else
                sheet.SetFiles(damaged, {damaged, other});
            Open(sheet);
            if (!several) {
                EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), c.shownCaption);
            }
            Type(&sheet, IDC_IPTC_HEADLINE, "Typed headline");
            Click(&sheet, IDOK);
            ASSERT_EQ(boxes.texts.size(), 1u);
            EXPECT_NE(boxes.texts[0].find(damaged), std::string::npos) << boxes.texts[0];
            EXPECT_NE(boxes.texts[0].find("damaged"), std::string::npos) << boxes.texts[0];
            EXPECT_EQ(boxes.texts[0].find(other), std::string::npos) << boxes.texts[0];
            EXPECT_TRUE(ReadWholeFile(damaged) == c.bytes);
            EXPECT_TRUE(sheet.isVisible());
            EXPECT_EQ(Edit(&sheet, IDC_IPTC_HEADLINE)->text().toStdString(), "Typed headline");
            // Over several pictures the others are written; one at a time Next stays put.
            if (several) {
                EXPECT_EQ(SheetIptcTag(other, "Headline"), "Typed headline");
            } else {
                Click(&sheet, IDC_IPTC_NEXT);
                EXPECT_EQ(sheet.GetCurrentFile(), damaged);
                EXPECT_EQ(boxes.texts.size(), 2u);
                EXPECT_EQ(SheetIptcTag(other, "Headline"), "");
            }
            EXPECT_TRUE(ReadWholeFile(damaged) == c.bytes);
            Click(&sheet, IDCANCEL);
        }
    }
}

// The sheet opened for a picture the list does not hold shows that picture, in front of the
// list, rather than every listed picture at once; it gives the keyboard back to its owner when
// it closes.
TEST_F(IptcSheetTest, ShownForAnUnlistedPictureAndGivesTheFocusBack)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const std::string a = Copy("Canon.jpg", "a.jpg");
    const std::string b = Copy("Nikon.jpg", "b.jpg");
    const std::string unlisted = Copy("IPTC.jpg", "unlisted.jpg");
    SheetBoxes boxes;
    for (const int button : {int(IDCANCEL), int(IDOK)}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        QWidget owner;
        auto* field = new QLineEdit(&owner);
        owner.show();
        QApplication::setActiveWindow(&owner);
        field->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), field);
        std::string current;
        std::vector<std::string> files;
        QString caption;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* sheet = qobject_cast<CIptcSheet*>(window);
            auto* press = FindControl<QPushButton>(window, button);
            if (!sheet || QApplication::activeWindow() != window || !press) return false;
            current = sheet->GetCurrentFile();
            files = sheet->Files();
            caption = Edit(sheet, IDC_IPTC_CAPTION)->text();
            QMetaObject::invokeMethod(press, "click", Qt::QueuedConnection);
            return true;
        }});
        ShowIptcSheet(unlisted, {a, b}, &owner);
        QApplication::processEvents();
        EXPECT_EQ(driver.Done(), 1u);
        EXPECT_EQ(current, unlisted);
        EXPECT_EQ(files, (std::vector<std::string>{unlisted, a, b}));
        EXPECT_EQ(caption.toStdString(), "A witty caption");
        EXPECT_EQ(QApplication::activeWindow(), &owner);
        EXPECT_EQ(QApplication::focusWidget(), field);
    }
    EXPECT_TRUE(boxes.texts.empty());
}

// A template saved over a symbolic link takes the link's place; the file the link named stays
// as it was. Saved over the current picture, the template keeps the picture's rights and the
// sheet reads the picture again: it shows and later writes what the file now holds.
TEST_F(IptcSheetTest, TemplateSavedOverALinkLeavesTheFileItNamedAndRereadsTheCurrentPicture)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("IPTC.jpg"));
    const std::string picture = Copy("IPTC.jpg", "picture.jpg");
    const std::string existing = Copy("Canon.jpg", "existing.iptc");
    fs::permissions(existing, fs::perms(0640));
    const std::string link = Path("link.iptc");
    fs::create_symlink(existing, link);
    const std::string existingBytes = ReadWholeFile(existing);
    SheetBoxes boxes;
    CIptcSheet sheet(nullptr);
    sheet.SetFiles(picture, {picture});
    Open(sheet);
    Type(&sheet, IDC_IPTC_HEADLINE, "Template headline");
    {
        ModalDialogDriver driver({ChooseFile(link), AnswerReplaceYes});
        Click(&sheet, IDC_IPTC_SAVE_TEMPLATE);
        EXPECT_EQ(driver.Done(), 2u);
    }
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(SheetIptcTag(link, "Headline"), "Template headline");
    EXPECT_EQ(SheetIptcTag(link, "Caption-Abstract"), "A witty caption");
    EXPECT_TRUE(ReadWholeFile(existing) == existingBytes);
    EXPECT_EQ(fs::status(existing).permissions() & fs::perms::all, fs::perms(0640));

    // Over the picture itself: the file is now the template (with the picture's rights), and
    // the sheet knows it.
    fs::permissions(picture, fs::perms(0600));
    {
        ModalDialogDriver driver({ChooseFile(picture), AnswerReplaceYes});
        Click(&sheet, IDC_IPTC_SAVE_TEMPLATE);
        EXPECT_EQ(driver.Done(), 2u);
    }
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_EQ(fs::status(picture).permissions() & fs::perms::all, fs::perms(0600));
    EXPECT_EQ(SheetIptcTag(picture, "Headline"), "Template headline");
    EXPECT_EQ(sheet.Loaded().headline, "Template headline");
    EXPECT_EQ(Edit(&sheet, IDC_IPTC_HEADLINE)->text().toStdString(), "Template headline");
    EXPECT_FALSE(FindControl<QLabel>(&sheet, IDC_IPTC_HEADLINE + 2000)->font().bold());
    const std::string templateBytes = ReadWholeFile(picture);
    Click(&sheet, IDOK);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(ReadWholeFile(picture) == templateBytes);
}

// The read-only question's remembered answers: a remembered Yes writes later read-only pictures
// without asking, a remembered No leaves them as they are without asking, says so, and keeps the
// sheet on the picture with its edit; Cancel is never remembered.
TEST_F(IptcSheetTest, RememberedReadOnlyAnswersApplyWithoutAsking)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    for (const int answer : {int(IDYES), int(IDNO), int(IDCANCEL)}) {
        SCOPED_TRACE(answer);
        ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
        const std::string a = Copy("Canon.jpg", "a.jpg");
        const std::string b = Copy("Nikon.jpg", "b.jpg");
        const std::string c = Copy("Canon.jpg", "c.jpg");
        for (const std::string& path : {a, b, c}) fs::permissions(path, fs::perms(0444));
        const std::string aBytes = ReadWholeFile(a);
        SheetBoxes boxes;
        boxes.answer = answer;
        boxes.remember = true;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles(a, {a, b, c});
        Open(sheet);
        Type(&sheet, IDC_IPTC_CAPTION, "First");
        Click(&sheet, IDC_IPTC_NEXT);
        ASSERT_EQ(boxes.texts.size(), 1u);
        if (answer == IDNO) {
            EXPECT_EQ(sheet.GetCurrentFile(), a);
            Click(&sheet, IDC_IPTC_NEXT);
            // Not asked again, but told that the picture was left as it is.
            std::string told = ResText(IDS_READ_ONLY_NOT_CHANGED).toStdString();
            told.replace(told.find("%s"), 2, a);
            ASSERT_EQ(boxes.texts.size(), 2u);
            EXPECT_EQ(boxes.texts[1], told);
            EXPECT_EQ(sheet.GetCurrentFile(), a);
            EXPECT_EQ(Edit(&sheet, IDC_IPTC_CAPTION)->text().toStdString(), "First");
            EXPECT_TRUE(ReadWholeFile(a) == aBytes);
        } else if (answer == IDCANCEL) {
            // Asked again: nothing was remembered.
            EXPECT_EQ(sheet.GetCurrentFile(), a);
            Click(&sheet, IDC_IPTC_NEXT);
            EXPECT_EQ(boxes.texts.size(), 2u);
            EXPECT_EQ(sheet.GetCurrentFile(), a);
            EXPECT_TRUE(ReadWholeFile(a) == aBytes);
        } else {
            EXPECT_EQ(sheet.GetCurrentFile(), b);
            Type(&sheet, IDC_IPTC_CAPTION, "Second");
            Click(&sheet, IDC_IPTC_NEXT);
            EXPECT_EQ(boxes.texts.size(), 1u);
            EXPECT_EQ(sheet.GetCurrentFile(), c);
            EXPECT_EQ(SheetIptcTag(a, "Caption-Abstract"), "First");
            EXPECT_EQ(SheetIptcTag(b, "Caption-Abstract"), "Second");
        }
        for (const std::string& path : {a, b, c})
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
        Click(&sheet, IDCANCEL);
    }
    ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
}

// Several pictures, one of them read-only: Yes writes both and makes it read-only again; No
// writes only the other one and keeps the sheet open with the edit.
TEST_F(IptcSheetTest, SeveralPicturesWithAReadOnlyOneAskOnce)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    for (const int answer : {int(IDYES), int(IDNO)}) {
        SCOPED_TRACE(answer);
        ClumMessageBox::ForgetAnswer(IDS_CONFIRM_CLEAR_READ_ONLY);
        const std::string locked = Copy("Canon.jpg", "locked.jpg");
        const std::string open = Copy("Nikon.jpg", "open.jpg");
        fs::permissions(locked, fs::perms(0444));
        const std::string lockedBytes = ReadWholeFile(locked);
        SheetBoxes boxes;
        boxes.answer = answer;
        CIptcSheet sheet(nullptr);
        sheet.SetFiles({locked, open});
        Open(sheet);
        Type(&sheet, IDC_IPTC_HEADLINE, "Both");
        Click(&sheet, IDOK);
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(sheet.isVisible(), answer == IDNO);
        if (answer == IDYES) {
            EXPECT_EQ(sheet.result(), QDialog::Accepted);
        }
        EXPECT_EQ(SheetIptcTag(open, "Headline"), "Both");
        if (answer == IDYES) {
            EXPECT_EQ(SheetIptcTag(locked, "Headline"), "Both");
        } else {
            EXPECT_TRUE(ReadWholeFile(locked) == lockedBytes);
        }
        EXPECT_EQ(fs::status(locked).permissions() & fs::perms::owner_write, fs::perms::none);
    }
}

}  // namespace
