// The web gallery wizard as the user meets it: typed into, clicked through its tabs, its layout
// menu and its buttons, the navigation-bar editor and the colour buttons, and F9 pressed. The
// galleries it makes are read back from disk.
#include "main/publishing/ui/WebWizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "main/publishing/ui/WebWizNavigationDlg.h"
#include "main/publishing/ui/WebWizPages.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace {

namespace stdfs = std::filesystem;
using gallerytest::Contains;

enum WizardTab
{
    kGeneralTab,
    kFoldersTab,
    kImagesTab,
    kIndexTab,
    kIndexDetailsTab,
    kPagesTab,
    kSlideshowTab,
    kGenerateTab,
};

// Clicks the item of the next popup menu that the predicate picks, once the menu is up.
void ChooseFromNextPopup(const std::function<bool(const QAction*)>& pick)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, pick] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        for (QAction* item : menu->actions())
            if (pick(item)) {
                testsupport::Click(menu, menu->actionGeometry(item).center());
                return;
            }
        menu->close();
        ADD_FAILURE() << "the menu has no such item";
    });
    poll->start();
}

// A file dialog answered with path (or cancelled for an empty one).
ModalDialogDriver::Step AnswerFileDialog(const std::string& path)
{
    return [path](QWidget* window) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        if (!path.empty()) dialog->selectFile(QString::fromStdString(path));
        QTimer::singleShot(0, dialog, [dialog, path] {
            if (path.empty())
                dialog->reject();
            else
                static_cast<QDialog*>(dialog)->accept();
        });
        return true;
    };
}

class WebWizardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        pictures = {gallerytest::WriteJpeg(folder.Path("in/one.jpg"), 400, 300, 40),
                    gallerytest::WriteJpeg(folder.Path("in/two.jpg"), 300, 400, 200)};
        CWebWizard::SetLastStartPage(std::string());
    }

    std::unique_ptr<CWebWizard> Open()
    {
        auto wizard = std::make_unique<CWebWizard>(nullptr);
        wizard->files = pictures;
        wizard->openPage = [this](const std::string& page, QWidget*) { opened.push_back(page); };
        wizard->upload = [this](QWidget*, const std::vector<std::string>& files, const std::string&,
                                const std::string& remote, const std::string&) {
            uploads.push_back(remote + ":" + std::to_string(files.size()));
            uploadedFiles = files;
            return true;
        };
        wizard->Settings().targetFolder = folder.Path("out") + "/";
        wizard->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(wizard.get()));
        return wizard;
    }

    static QWidget* ShowTab(CWebWizard& wizard, int tab)
    {
        QTabBar* bar = wizard.TabControl()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        return wizard.GetPage(tab);
    }
    template <typename T>
    static T* Find(const QWidget* page, int id)
    {
        T* control = FindControl<T>(page, id);
        EXPECT_NE(control, nullptr) << "no control " << id;
        return control;
    }
    static void Type(const QWidget* page, int id, const QString& text)
    {
        auto* edit = Find<QLineEdit>(page, id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // A click where the user aims: a check box on its box, any other control in its middle.
    static void ClickOn(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        const QPoint at = qobject_cast<QCheckBox*>(control) ? QPoint(6, control->height() / 2)
                                                            : control->rect().center();
        QTest::mouseClick(control, Qt::LeftButton, {}, at);
    }
    static QString Caption(const CWebWizard& wizard) { return wizard.windowTitle(); }

    CqvApp m_app;
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    std::vector<std::string> pictures;
    std::vector<std::string> opened;
    std::vector<std::string> uploads;
    std::vector<std::string> uploadedFiles;
    std::vector<std::string> shown;
    int answer = IDOK;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& box) {
        shown.push_back(box.text);
        return MessageBoxResponse{answer, false};
    }};
};

}  // namespace

TEST_F(WebWizardTest, ALayoutSavedFromTheMenuLoadsBackEqualAndIsRemembered)
{
    const std::string path = folder.Path("harbour.wgl");
    WebGallerySettings saved;
    {
        auto wizard = Open();
        const QString base = Caption(*wizard);
        Type(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE, "Harbour");
        QWidget* index = ShowTab(*wizard, kIndexTab);
        Type(index, IDC_WEBWIZ_COLUMNS, "3");
        ShowTab(*wizard, kSlideshowTab);
        ClickOn(Find<QWidget>(wizard->GetPage(kSlideshowTab), IDC_WEBWIZ_SLIDESHOW));
        Type(wizard->GetPage(kSlideshowTab), IDC_WEBWIZ_DELAY, "12");

        auto* layout = Find<QPushButton>(wizard.get(), IDC_WEBWIZ_LAYOUT);
        {
            ModalDialogDriver files({AnswerFileDialog(path)});
            ChooseFromNextPopup(
                [](const QAction* a) { return a->data().toInt() == ID_WEBWIZ_LAYOUT_SAVE_AS; });
            ClickOn(layout);
            EXPECT_EQ(files.Done(), 1u);
        }
        ASSERT_TRUE(stdfs::exists(path));
        saved.CopyFrom(wizard->Settings());
        EXPECT_EQ(saved.title, "Harbour");
        EXPECT_EQ(saved.columns, 3);
        EXPECT_TRUE(saved.slideshow);
        EXPECT_EQ(saved.delay, 12);
        EXPECT_EQ(Caption(*wizard), base + " - harbour.wgl");
        EXPECT_EQ(m_app.GetProfileString("Web Gallery", "Template", ""), path);

        // New: the defaults, no layout, the caption ends in nothing and nothing is remembered.
        ChooseFromNextPopup(
            [](const QAction* a) { return a->data().toInt() == ID_WEBWIZ_LAYOUT_NEW; });
        ClickOn(layout);
        EXPECT_EQ(wizard->Settings().title, WebGallerySettings().title);
        EXPECT_EQ(Find<QLineEdit>(wizard->GetPage(kIndexTab), IDC_WEBWIZ_COLUMNS)->text(), "4");
        EXPECT_EQ(Caption(*wizard), base + " - ");
        EXPECT_EQ(m_app.GetProfileString("Web Gallery", "Template", "x"), "");

        // Open brings the saved layout back whole, into the pages already built too.
        {
            ModalDialogDriver files({AnswerFileDialog(path)});
            ChooseFromNextPopup(
                [](const QAction* a) { return a->data().toInt() == ID_WEBWIZ_LAYOUT_OPEN; });
            ClickOn(layout);
            EXPECT_EQ(files.Done(), 1u);
        }
        EXPECT_TRUE(wizard->Settings().SameLayout(saved));
        EXPECT_EQ(wizard->Settings().layoutPath, path);
        EXPECT_EQ(Find<QLineEdit>(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE)->text(),
                  "Harbour");
        EXPECT_EQ(Find<QLineEdit>(wizard->GetPage(kIndexTab), IDC_WEBWIZ_COLUMNS)->text(), "3");

        // A file that is no layout is refused with its message; the record stays.
        const std::string bad = folder.Path("bad.wgl");
        gallerytest::WriteText(bad, "not a layout");
        {
            ModalDialogDriver files({AnswerFileDialog(bad)});
            ChooseFromNextPopup(
                [](const QAction* a) { return a->data().toInt() == ID_WEBWIZ_LAYOUT_OPEN; });
            ClickOn(layout);
        }
        EXPECT_EQ(shown, std::vector<std::string>{LoadResString(5223)});
        EXPECT_TRUE(wizard->Settings().SameLayout(saved));
        EXPECT_EQ(wizard->Settings().layoutPath, path);
    }
    // The next wizard starts with the remembered layout ...
    {
        CWebWizard wizard(nullptr);
        wizard.show();
        EXPECT_TRUE(wizard.Settings().SameLayout(saved));
        EXPECT_TRUE(Caption(wizard).endsWith(" - harbour.wgl")) << Caption(wizard).toStdString();
    }
    // ... unless its file went away: then the defaults and the plain caption.
    stdfs::remove(path);
    {
        CWebWizard wizard(nullptr);
        wizard.show();
        EXPECT_EQ(wizard.Settings().title, WebGallerySettings().title);
        EXPECT_EQ(Caption(wizard), ResText(5231));
    }
}

TEST_F(WebWizardTest, ColourFieldsAndButtonsFollowEachOther)
{
    auto wizard = Open();
    QWidget* general = wizard->GetPage(kGeneralTab);
    auto* page = static_cast<CWebWizGeneralPage*>(general);
    const auto button = [&](int i) {
        return Find<CColorButton>(general, kWebWizColorButtons[static_cast<size_t>(i)]);
    };
    const auto text = [&](int i) {
        return Find<QLineEdit>(general, IDC_WEBWIZ_BACKGROUND + i)->text().toStdString();
    };

    // A name in any case shows its colour; the field keeps what was typed.
    Type(general, IDC_WEBWIZ_BACKGROUND + 1, "navy");
    EXPECT_EQ(button(1)->GetColor(), 0x800000u);
    EXPECT_EQ(text(1), "navy");
    Type(general, IDC_WEBWIZ_BACKGROUND + 2, "blurple");
    EXPECT_FALSE(page->ButtonHasColor(2));
    EXPECT_TRUE(page->ButtonHasColor(1));

    // The Link button's colour pop-up closes with another colour: all five texts are written
    // from the buttons, by name where the table has one.
    {
        ModalDialogDriver colours({[](QWidget* window) {
            auto* dialog = qobject_cast<QColorDialog*>(window);
            if (!dialog) return false;
            dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
            QTimer::singleShot(0, dialog, [dialog] { dialog->accept(); });
            return true;
        }});
        ChooseFromNextPopup([&](const QAction* a) { return a == button(2)->CustomAction(); });
        ClickOn(button(2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return text(2) == "#123456"; }, 30000)) << text(2);
        EXPECT_EQ(colours.Done(), 1u);
    }
    QTest::qWait(50);  // the pop-up's queued rewrite
    EXPECT_EQ(text(0), "LightYellow");
    EXPECT_EQ(text(1), "Navy");
    EXPECT_EQ(text(2), "#123456");
    EXPECT_EQ(text(3), "Red");
    EXPECT_EQ(text(4), "Purple");
    // The preview shows the sample words on the Background button's colour.
    auto* preview = Find<QTextEdit>(general, IDC_WEBWIZ_PREVIEW);
    EXPECT_EQ(preview->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_TRUE(preview->toPlainText().contains("Visited Link"));
    // Pages leave the record with what their fields say.
    ShowTab(*wizard, kFoldersTab);
    const WebGallerySettings& s = wizard->Settings();
    EXPECT_EQ(s.textColor, "Navy");
    EXPECT_EQ(s.linkColor, "#123456");
    EXPECT_EQ(s.thumbnailBorders.shadowBackColor, 0xE0FFFFu);  // LightYellow
    EXPECT_EQ(s.pictureBorders.shadowBackColor, 0xE0FFFFu);

    // Black chosen through the default entry of a button whose default is black.
    ShowTab(*wizard, kGeneralTab);
    Type(general, IDC_WEBWIZ_BACKGROUND + 1, "#FFFFFF");
    ChooseFromNextPopup([&](const QAction* a) { return a == button(1)->DefaultAction(); });
    ClickOn(button(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return text(1) == "Black"; }, 3000)) << text(1);
}

TEST_F(WebWizardTest, AFrameLayoutAsksBeforeItChangesTheIndex)
{
    struct Case
    {
        Qt::Key key;  // moves the index choice to the layout
        int type;
        int answer;
        int columns;
    };
    const Case cases[] = {
        {Qt::Key_End, 5, IDYES, 999},  // frame at the top
        {Qt::Key_Down, 2, IDYES, 1},   // frame at the left
        {Qt::Key_Down, 2, IDNO, 4},    // nothing but the type
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.type);
        shown.clear();
        answer = test.answer;
        auto wizard = Open();
        QWidget* index = ShowTab(*wizard, kIndexTab);
        auto* type = Find<QComboBox>(index, IDC_WEBWIZ_INDEX_TYPE);
        type->setFocus();
        QTest::keyClick(type, test.key);
        const WebGallerySettings& s = wizard->Settings();
        EXPECT_EQ(s.indexType, test.type);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], LoadResString(5229));
        const bool yes = test.answer == IDYES;
        EXPECT_EQ(s.columns, test.columns);
        EXPECT_EQ(s.singlePage, yes);
        EXPECT_EQ(s.showTitle, !yes);
        EXPECT_EQ(s.indexCaption.type, yes ? 0 : 1);
        EXPECT_EQ(s.border, yes ? 0 : 1);
        EXPECT_EQ(s.indexAlignment, test.type == 5 ? 0 : 1);
        EXPECT_EQ(s.indexNavigation.flags[NavigationBarSettings::Top], !yes);
        EXPECT_EQ(s.pageNavigation.flags[NavigationBarSettings::Index], !yes);
        EXPECT_EQ(Find<QLineEdit>(index, IDC_WEBWIZ_COLUMNS)->text().toInt(), test.columns);
        // One page of thumbnails: the rows have nothing to say.
        EXPECT_EQ(Find<QLineEdit>(index, IDC_WEBWIZ_ROWS)->isEnabled(), !yes);
    }
}

TEST_F(WebWizardTest, TheNavigationBarEditorChangesTheBarOnlyOnOk)
{
    auto wizard = Open();
    QWidget* index = ShowTab(*wizard, kIndexTab);
    WebGallerySettings& s = wizard->Settings();
    s.indexNavigation.images[NavigationBarSettings::FirstLabel] = folder.Path("gone.gif");
    const NavigationBarSettings before = s.indexNavigation;

    const auto select = [](QListWidget* list, int row) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    };
    ModalDialogDriver editor({[&](QWidget* window) {
        auto* dialog = qobject_cast<CWebWizNavigationDlg*>(window);
        if (!dialog) return false;
        QListWidget* list = dialog->List();
        EXPECT_EQ(list->count(), kNavBarItems);
        // The index pages have no slideshow button to switch.
        EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsUserCheckable);
        auto* label = Find<QLineEdit>(dialog, IDC_NAVBAR_LABEL);
        auto* clear = Find<QPushButton>(dialog, IDC_NAVBAR_CLEAR);
        EXPECT_FALSE(label->isEnabled());
        select(list, kNavBarListItem);
        EXPECT_FALSE(label->isEnabled());
        EXPECT_FALSE(clear->isEnabled());
        select(list, kNavBarPositionItem);
        EXPECT_TRUE(label->isEnabled());
        EXPECT_FALSE(clear->isEnabled());
        // A picture that went away shows nothing and stays.
        select(list, 3);
        EXPECT_TRUE(dialog->Preview()->Image().isNull());
        // Home switched off with the space key; Next relabelled and made a text link.
        select(list, 0);
        QTest::keyClick(list, Qt::Key_Space);
        select(list, 5);
        EXPECT_EQ(label->text(), "Next");
        EXPECT_FALSE(dialog->Preview()->Image().isNull()) << "the installed next.gif";
        label->setFocus();
        label->selectAll();
        QTest::keyClicks(label, "Onward");
        ClickOn(clear);
        EXPECT_TRUE(dialog->Preview()->Image().isNull());
        ClickOn(Find<QPushButton>(dialog, 1));
        return true;
    }});
    ClickOn(Find<QPushButton>(index, IDC_WEBWIZ_NAVIGATION));
    ASSERT_EQ(editor.Done(), 1u);

    NavigationBarSettings expected = before;
    expected.flags[NavigationBarSettings::Home] = false;
    expected.labels[NavigationBarSettings::NextLabel] = "Onward";
    expected.images[NavigationBarSettings::NextLabel].clear();
    EXPECT_EQ(s.indexNavigation, expected);

    // Cancel leaves the bar as it was.
    ModalDialogDriver cancelled({[&](QWidget* window) {
        auto* dialog = qobject_cast<CWebWizNavigationDlg*>(window);
        if (!dialog) return false;
        select(dialog->List(), 6);
        QTest::keyClick(dialog->List(), Qt::Key_Space);
        ClickOn(Find<QPushButton>(dialog, 2));
        return true;
    }});
    ClickOn(Find<QPushButton>(index, IDC_WEBWIZ_NAVIGATION));
    ASSERT_EQ(cancelled.Done(), 1u);
    EXPECT_EQ(s.indexNavigation, expected);
}

TEST_F(WebWizardTest, F9GeneratesFromAnyPageAndCtrlMakesThePagesOnly)
{
    auto wizard = Open();
    const std::string out = folder.Path("out");
    Type(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE, "Quay");
    // The Generate page's boxes say "pictures only"; Ctrl+F9 makes the pages all the same.
    QWidget* generate = ShowTab(*wizard, kGenerateTab);
    ClickOn(Find<QWidget>(generate, IDC_WEBWIZ_REGEN_PAGES));
    ClickOn(Find<QWidget>(generate, IDC_WEBWIZ_REGEN_THUMBS));
    QWidget* general = ShowTab(*wizard, kGeneralTab);
    QTest::keyClick(Find<QLineEdit>(general, IDC_WEBWIZ_TITLE), Qt::Key_F9, Qt::ControlModifier);

    EXPECT_TRUE(stdfs::exists(out + "/index.html"));
    EXPECT_FALSE(gallerytest::FilesEndingIn(out + "/pages", ".html").empty());
    EXPECT_TRUE(gallerytest::FilesEndingIn(out + "/thumbs", ".jpg").empty());
    EXPECT_TRUE(gallerytest::FilesEndingIn(out + "/images", ".jpg").empty());
    // The unsaved layout went into the gallery's folder under its title.
    EXPECT_TRUE(stdfs::exists(out + "/Quay.wgl"));
    EXPECT_EQ(wizard->Settings().layoutPath, out + "/Quay.wgl");
    EXPECT_EQ(opened, std::vector<std::string>{out + "/index.html"});

    // F9 alone follows the boxes: pictures, no pages, no thumbnails; the start page of the
    // earlier run is opened again.
    QTest::keyClick(Find<QLineEdit>(general, IDC_WEBWIZ_TITLE), Qt::Key_F9);
    EXPECT_TRUE(stdfs::exists(out + "/images/one.jpg"));
    EXPECT_TRUE(gallerytest::FilesEndingIn(out + "/thumbs", ".jpg").empty());
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.back(), out + "/index.html");
    EXPECT_TRUE(uploads.empty());

    // Shift+F9 makes everything, and the upload follows when asked for.
    ShowTab(*wizard, kGenerateTab);
    ClickOn(Find<QWidget>(generate, IDC_WEBWIZ_UPLOAD));
    QTest::keyClick(Find<QWidget>(generate, IDC_WEBWIZ_UPLOAD), Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_TRUE(stdfs::exists(out + "/thumbs/tn_two.jpg"));
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].rfind("out:", 0), 0u) << uploads[0];
    EXPECT_TRUE(shown.empty()) << shown.front();
}

TEST_F(WebWizardTest, TheUploadFollowsOnlyACompleteGalleryAndSendsOnlyItsOwnFiles)
{
    auto wizard = Open();
    const std::string out = folder.Path("out");
    // Enough large pictures, kept at their size, that the run is still making them when
    // Cancel is pressed.
    std::vector<std::string> large;
    wizard->Settings().resizePictures = false;
    for (int i = 0; i < 40; ++i)
        large.push_back(gallerytest::WriteJpeg(folder.Path("big/b" + std::to_string(i) + ".jpg"),
                                               2400, 1600, i * 9 % 256));
    wizard->files = large;
    stdfs::create_directories(out);
    gallerytest::WriteText(out + "/diary.txt", "private notes\n");
    Type(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE, "Quay");
    QWidget* generate = ShowTab(*wizard, kGenerateTab);
    ClickOn(Find<QWidget>(generate, IDC_WEBWIZ_UPLOAD));
    ASSERT_TRUE(Find<QCheckBox>(generate, IDC_WEBWIZ_UPLOAD)->isChecked());

    // Cancel in the progress window while the pictures are being made: nothing is uploaded.
    bool cancelled = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (cancelled || !window->isVisible()) continue;
            // The progress window's own Cancel, not the wizard's.
            auto* text = FindControl<QLabel>(window, IDC_PROGRESS_TEXT);
            if (!text || !text->window()->isVisible()) continue;
            auto* cancel = FindControl<QPushButton>(text->window(), IDCANCEL);
            if (cancel && text->text() == "Making pictures...") {
                cancel->click();
                cancelled = true;
            }
        }
    });
    user.start();
    ClickOn(Find<QPushButton>(generate, IDC_WEBWIZ_GENERATE));
    user.stop();
    ASSERT_TRUE(cancelled) << "the progress window never showed";
    EXPECT_FALSE(stdfs::exists(out + "/index.html"));
    EXPECT_TRUE(uploads.empty()) << uploads.front();

    // A complete run is uploaded: its pages, pictures and thumbnails, and nothing else of the
    // folder (not the notes, not the layout saved there with the home folder's path in it).
    wizard->files = pictures;
    wizard->Settings().resizePictures = true;
    ClickOn(Find<QPushButton>(generate, IDC_WEBWIZ_GENERATE));
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_TRUE(stdfs::exists(out + "/Quay.wgl"));
    EXPECT_NE(std::find(uploadedFiles.begin(), uploadedFiles.end(), out + "/index.html"),
              uploadedFiles.end());
    EXPECT_NE(std::find(uploadedFiles.begin(), uploadedFiles.end(), out + "/images/one.jpg"),
              uploadedFiles.end());
    for (const std::string& file : uploadedFiles) {
        EXPECT_EQ(file.rfind(out + "/", 0), 0u) << file;
        EXPECT_TRUE(stdfs::is_regular_file(file)) << file;
        EXPECT_FALSE(Contains(file, "diary.txt")) << file;
        EXPECT_FALSE(Contains(file, ".wgl")) << file;
        // Nor what the cancelled run had made of its pictures.
        const std::string name = stdfs::path(file).filename().string();
        EXPECT_FALSE(name.rfind("b", 0) == 0 || name.rfind("tn_b", 0) == 0) << file;
    }
    EXPECT_EQ(gallerytest::ReadText(out + "/diary.txt"), "private notes\n");
}

TEST_F(WebWizardTest, ALayoutThatCannotBeSavedIsToldAndTheGalleryIsMadeAllTheSame)
{
    auto wizard = Open();
    const std::string out = folder.Path("out");
    // A folder stands where the layout would go.
    stdfs::create_directories(out + "/Quay.wgl");
    Type(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE, "Quay");
    QWidget* generate = ShowTab(*wizard, kGenerateTab);
    ClickOn(Find<QPushButton>(generate, IDC_WEBWIZ_GENERATE));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Contains(shown[0], out + "/Quay.wgl")) << shown[0];
    EXPECT_TRUE(Contains(shown[0], "could not be saved")) << shown[0];
    EXPECT_TRUE(stdfs::exists(out + "/index.html"));
}

// A file of the user's at the name the layout would take is replaced only after a question
// naming it (with the "replace without asking" box off); No keeps it byte for byte and the
// gallery is made all the same.
TEST_F(WebWizardTest, AUsersFileAtTheLayoutsNameIsReplacedOnlyWhenAgreed)
{
    auto wizard = Open();
    const std::string out = folder.Path("out");
    gallerytest::UsersFiles mine(folder.Path("aside"));
    mine.Put(out + "/Quay.wgl", "my own notes\n");
    Type(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE, "Quay");
    QWidget* folders = ShowTab(*wizard, kFoldersTab);
    auto* replace = Find<QCheckBox>(folders, IDC_WEBWIZ_OVERWRITE);
    ClickOn(replace);
    ASSERT_FALSE(replace->isChecked());
    for (const int given : {IDNO, IDYES}) {
        SCOPED_TRACE(given);
        shown.clear();
        answer = given;
        ClickOn(Find<QPushButton>(ShowTab(*wizard, kGenerateTab), IDC_WEBWIZ_GENERATE));
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(Contains(shown[0], out + "/Quay.wgl")) << shown[0];
        EXPECT_TRUE(Contains(shown[0], "exists already")) << shown[0];
        EXPECT_TRUE(stdfs::exists(out + "/index.html"));
        EXPECT_EQ(mine.Unchanged(out + "/Quay.wgl"), given == IDNO);
        EXPECT_EQ(wizard->Settings().layoutPath.empty(), given == IDNO);
    }
}

// F9 at a first start, its "replace without asking" box ticked as it comes: the user's own
// start page, a picture of theirs under a name the gallery uses and their own layout at the
// layout's name are each asked about by name, kept on No and listed afterwards; the gallery's
// own files are replaced without a question at the next run.
TEST_F(WebWizardTest, F9AtAFirstStartAsksBeforeReplacingTheUsersOwnFiles)
{
    REQUIRE_TOOL("cmp");
    auto wizard = Open();
    const std::string out = folder.Path("out");
    gallerytest::UsersFiles mine(folder.Path("aside"));
    const std::vector<std::string> users = {out + "/Quay.wgl", out + "/index.html",
                                            out + "/images/one.jpg"};
    for (const std::string& path : users) mine.Put(path, "the user's own " + path + "\n");
    QWidget* general = wizard->GetPage(kGeneralTab);
    Type(general, IDC_WEBWIZ_TITLE, "Quay");
    ASSERT_TRUE(Find<QCheckBox>(ShowTab(*wizard, kFoldersTab), IDC_WEBWIZ_OVERWRITE)->isChecked());
    general = ShowTab(*wizard, kGeneralTab);
    answer = IDNO;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        shown.clear();
        QTest::keyClick(Find<QLineEdit>(general, IDC_WEBWIZ_TITLE), Qt::Key_F9);
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_TRUE(Contains(shown[0], out + "/Quay.wgl\" exists already")) << shown[0];
        const std::string asked = shown[1] + shown[2];
        EXPECT_TRUE(Contains(asked, "\"index.html\" exists already")) << asked;
        EXPECT_TRUE(Contains(asked, "\"one.jpg\" exists already")) << asked;
        for (const std::string& path : users) {
            EXPECT_TRUE(Contains(shown[3], "\n" + path)) << shown[3];
            EXPECT_TRUE(mine.Unchanged(path)) << path;
        }
        // The rest of the gallery is made.
        EXPECT_TRUE(stdfs::exists(out + "/images/two.jpg"));
        EXPECT_TRUE(stdfs::exists(out + "/thumbs/tn_one.jpg"));
        EXPECT_TRUE(wizard->Settings().layoutPath.empty());
    }
}

TEST_F(WebWizardTest, AGalleryWithoutATitleIsMadeWithoutSavingItsLayout)
{
    auto wizard = Open();
    const std::string out = folder.Path("untitled");
    wizard->Settings().targetFolder = out + "/";
    QWidget* general = wizard->GetPage(kGeneralTab);
    Type(general, IDC_WEBWIZ_TITLE, "");
    // The Generate button with the page's boxes as they come: everything is made.
    QWidget* generate = ShowTab(*wizard, kGenerateTab);
    ClickOn(Find<QPushButton>(generate, IDC_WEBWIZ_GENERATE));
    EXPECT_TRUE(stdfs::exists(out + "/index.html"));
    EXPECT_TRUE(stdfs::exists(out + "/thumbs/tn_one.jpg"));
    EXPECT_TRUE(stdfs::exists(out + "/images/two.jpg"));
    EXPECT_EQ(opened, std::vector<std::string>{out + "/index.html"});
    EXPECT_TRUE(gallerytest::FilesEndingIn(out, ".wgl").empty());
    EXPECT_TRUE(wizard->Settings().layoutPath.empty());
}

TEST_F(WebWizardTest, WithoutAnIndexItsControlsAreOffButKeepTheirValues)
{
    auto wizard = Open();
    QWidget* index = ShowTab(*wizard, kIndexTab);
    auto* type = Find<QComboBox>(index, IDC_WEBWIZ_INDEX_TYPE);
    type->setFocus();
    QTest::keyClick(type, Qt::Key_Home);
    EXPECT_EQ(wizard->Settings().indexType, 0);
    EXPECT_FALSE(Find<QWidget>(index, IDC_WEBWIZ_COLUMNS)->isEnabled());
    EXPECT_FALSE(Find<QWidget>(index, IDC_WEBWIZ_NAVIGATION)->isEnabled());
    EXPECT_TRUE(shown.empty());
    QWidget* images = ShowTab(*wizard, kImagesTab);
    EXPECT_FALSE(Find<QWidget>(images, IDC_WEBWIZ_THUMB_SIZE)->isEnabled());
    EXPECT_TRUE(Find<QWidget>(images, IDC_WEBWIZ_IMAGE_SIZE)->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(images, IDC_WEBWIZ_THUMB_SIZE)->text(), "100");
    QWidget* generate = ShowTab(*wizard, kGenerateTab);
    auto* thumbs = Find<QAbstractButton>(generate, IDC_WEBWIZ_REGEN_THUMBS);
    EXPECT_FALSE(thumbs->isEnabled());
    EXPECT_TRUE(thumbs->isChecked());
    QWidget* folders = ShowTab(*wizard, kFoldersTab);
    EXPECT_FALSE(Find<QWidget>(folders, IDC_WEBWIZ_THUMBS_FOLDER)->isEnabled());
}

TEST_F(WebWizardTest, ATemplateSwitchedOnWithoutAFileKeepsThePage)
{
    auto wizard = Open();
    QWidget* pages = ShowTab(*wizard, kPagesTab);
    // Switching it on asks for the file at once; cancelled, the switch stays on.
    ModalDialogDriver files({AnswerFileDialog("")});
    ClickOn(Find<QWidget>(pages, IDC_WEBWIZ_USE_TEMPLATE));
    EXPECT_EQ(files.Done(), 1u);
    EXPECT_TRUE(wizard->Settings().usePageTemplate);
    EXPECT_TRUE(Find<QWidget>(pages, IDC_WEBWIZ_TEMPLATE)->isEnabled());

    ClickOn(Find<QPushButton>(wizard.get(), IDC_WEBWIZ_NEXT));
    EXPECT_EQ(wizard->GetActiveIndex(), static_cast<int>(kPagesTab));
    EXPECT_EQ(shown, std::vector<std::string>{LoadResString(5230)});

    // With a file named the page lets go, and Back and Next follow the page's place.
    const std::string page = folder.Path("page.html");
    gallerytest::WriteText(page, "<html><body><!--image--></body></html>");
    Type(pages, IDC_WEBWIZ_TEMPLATE, QString::fromStdString(page));
    ClickOn(Find<QPushButton>(wizard.get(), IDC_WEBWIZ_NEXT));
    EXPECT_EQ(wizard->GetActiveIndex(), static_cast<int>(kSlideshowTab));
    EXPECT_EQ(wizard->Settings().pageTemplate, page);
    ClickOn(Find<QPushButton>(wizard.get(), IDC_WEBWIZ_NEXT));
    EXPECT_FALSE(Find<QPushButton>(wizard.get(), IDC_WEBWIZ_NEXT)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(wizard.get(), IDC_WEBWIZ_BACK)->isEnabled());
    ClickOn(Find<QPushButton>(wizard.get(), IDC_WEBWIZ_CLOSE));
    EXPECT_FALSE(wizard->isVisible());
}

TEST_F(WebWizardTest, TheUsersFilesAreReplacedOnlyAfterAQuestionAndNothingIsWrittenThroughALink)
{
    REQUIRE_TOOL("cmp");
    const std::string out = folder.Path("untitled");
    gallerytest::UsersFiles mine(folder.Path("aside"));
    const std::string outside = folder.Path("pictures/one.jpg");
    auto wizard = Open();
    wizard->Settings().targetFolder = out + "/";
    Type(wizard->GetPage(kGeneralTab), IDC_WEBWIZ_TITLE, "");
    QWidget* folders = ShowTab(*wizard, kFoldersTab);
    auto* replace = Find<QCheckBox>(folders, IDC_WEBWIZ_OVERWRITE);
    ASSERT_TRUE(replace->isChecked());
    const auto generate = [&] {
        shown.clear();
        ClickOn(Find<QPushButton>(ShowTab(*wizard, kGenerateTab), IDC_WEBWIZ_GENERATE));
    };

    // Unticked, the user's own page is replaced only after a question; No keeps it.
    mine.Put(out + "/index.html", "<p>mine</p>\n");
    ShowTab(*wizard, kFoldersTab);
    ClickOn(replace);
    EXPECT_FALSE(replace->isChecked());
    answer = IDNO;
    generate();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(Contains(shown[0], "\"index.html\" exists already")) << shown[0];
    EXPECT_TRUE(Contains(shown[1], out + "/index.html")) << shown[1];
    EXPECT_TRUE(mine.Unchanged(out + "/index.html"));

    // Ticked, the box covers the gallery's own files only: the page and a link at a picture's
    // name are still asked about, and replaced on Yes; the picture the link named stays.
    std::filesystem::remove(out + "/images/one.jpg");
    mine.Link(out + "/images/one.jpg", outside);
    ShowTab(*wizard, kFoldersTab);
    ClickOn(replace);
    EXPECT_TRUE(replace->isChecked());
    answer = IDYES;
    generate();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(Contains(shown[0], "\"one.jpg\" exists already")) << shown[0];
    EXPECT_TRUE(Contains(shown[1], "\"index.html\" exists already")) << shown[1];
    EXPECT_FALSE(mine.Unchanged(out + "/index.html"));
    EXPECT_TRUE(stdfs::is_regular_file(stdfs::symlink_status(out + "/images/one.jpg")));
    EXPECT_TRUE(mine.Unchanged(outside));

    // A gallery folder that is a link to another place gets nothing and the link is named.
    const std::string elsewhere = folder.Path("elsewhere");
    stdfs::create_directories(elsewhere);
    stdfs::remove_all(out + "/thumbs");
    stdfs::create_directory_symlink(elsewhere, out + "/thumbs");
    generate();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(Contains(shown[0], out + "/thumbs")) << shown[0];
    EXPECT_TRUE(Contains(shown[0], "symbolic link")) << shown[0];
    EXPECT_TRUE(stdfs::is_empty(elsewhere));
}
