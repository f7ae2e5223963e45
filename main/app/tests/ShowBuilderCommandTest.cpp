// Album > Tools > Build Slideshow opens the show builder on the album's pictures, and the
// slide show page's transitions button opens the transitions dialog with the page's choice.
#include <gtest/gtest.h>

#include <QPushButton>

#include "framework/ResourceUi.h"
#include "main/app/tests/AlbumToolCommand.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/media/ui/SlideshowDlg.h"
#include "main/media/ui/TransitionsDlg.h"
#include "main/viewer/ui/ViewerPages.h"
#include "resources/CommandIds.h"

TEST(ShowBuilderCommandTest, AlbumMenuOpensTheShowBuilderOnTheAlbum)
{
    // Both are filled through RunOnAlbum: the list the builder held, and the picture it is
    // compared with.
    std::vector<std::string> offered;
    std::string picture;
    albumtool::RunOnAlbum(
        ID_BROWSER_ALBUM_SHOW_BUILDER,
        [](QWidget* window) -> std::optional<std::vector<std::string>> {
            auto* dialog = qobject_cast<CSlideshowDlg*>(window);
            // No value means this window is not the show builder; a builder without pictures would
            // give an empty list instead, and fail the comparison below.
            if (!dialog) return std::nullopt;
            return dialog->Files();
        },
        offered, picture);
    // Compares the whole list, so a missing, additional or repeated file fails as well as a wrong
    // one.
    EXPECT_EQ(offered, std::vector<std::string>{picture});
}

TEST(ShowBuilderCommandTest, SlideshowPageOpensTheTransitionsDialog)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    // Copies taken while the transitions dialog is open, because the checks run after
    // ShowPreferences has returned. Left at 0, both fail those checks.
    size_t flags = 0;
    double duration = 0;
    // Three steps: click the button on the sheet's slide show page, read and close the transitions
    // dialog, then close the sheet. A step returns false for a window it cannot use.
    ModalDialogDriver driver({[&](QWidget* window) {
                                  auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
                                  if (!sheet) return false;
                                  auto* page = dynamic_cast<CSlideshowPage*>(sheet->CurrentPage());
                                  if (!page) return false;
                                  auto* button = FindControl<QPushButton>(
                                      page, CSlideshowPage::IDC_TRANSITIONS);
                                  if (!button) return false;
                                  // Clicked from the event loop, after this step has returned: a
                                  // modal dialog opened directly here would keep the step from
                                  // finishing.
                                  QTimer::singleShot(0, button, &QPushButton::click);
                                  return true;
                              },
                              [&](QWidget* window) {
                                  auto* dialog = qobject_cast<CTransitionsDlg*>(window);
                                  if (!dialog) return false;
                                  flags = dialog->flags.size();
                                  duration = dialog->duration;
                                  // The values are read first; the dialog is then rejected, not
                                  // accepted.
                                  QTimer::singleShot(0, dialog, &QDialog::reject);
                                  return true;
                              },
                              [&](QWidget* window) {
                                  auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
                                  if (!sheet) return false;
                                  QTimer::singleShot(0, sheet, &QDialog::reject);
                                  return true;
                              }});
    (void)ShowPreferences(4, nullptr);
    // All three steps must have succeeded, the sheet's closing included.
    EXPECT_EQ(driver.Done(), 3u);
    EXPECT_EQ(flags, 101u);
    EXPECT_GT(duration, 0);
}
