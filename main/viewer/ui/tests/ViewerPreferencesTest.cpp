// The viewer and its preference pages together: the open viewer saves before the pages are
// built, and after their OK it reads every setting again and shows the change at once (the fit
// rule on the shown picture, the on-screen text's font, size, colour, box and place, the pointer,
// the drawing quality and the slide show's timing).
#include <QComboBox>
#include <QFontComboBox>
#include <QLineEdit>

#include "framework/ResourceUi.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/ColorButton.h"
#include "main/core/ui/ScreenPosition.h"
#include "main/viewer/ui/ViewerPages.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "main/viewer/ui/tests/ViewerWindowSupport.h"

namespace {

using pagetest::Control;

using viewertest::Rgb;

class ViewerPreferencesTest : public viewertest::ViewerWindowTest
{
};

void ChoosePreference(const QWidget* page, int id, int index)
{
    auto* list = Control<QComboBox>(page, id);
    ASSERT_TRUE(list->isEnabled()) << id;
    list->setCurrentIndex(index);
    emit list->activated(index);
}

void Click(const QWidget* page, int id)
{
    auto* button = Control<QAbstractButton>(page, id);
    ASSERT_TRUE(button->isEnabled()) << id;
    button->click();
}

TEST_F(ViewerPreferencesTest, AnOpenViewerShowsWhatThePagesChangedOnceTheyCloseWithOk)
{
    using V = CViewerPage;
    using O = CViewerOsdPage;
    using S = CSlideshowPage;
    const std::string path = MakePicture("shown.png", 100, 80, 200, 100, 50);
    Run({path}, path, [&](CImageViewer& viewer) {
        ASSERT_EQ(viewer.Geometry().Z, 1.0);
        EXPECT_FALSE(viewer.Options().osdFileInfo);
        // What the preferences do before the sheet is built.
        COptionsWatcher::BroadcastSave();

        QString face;
        {
            CViewerPage view;
            ChoosePreference(&view, V::IDC_FIT_WHAT, 2);
            ChoosePreference(&view, V::IDC_QUALITY, 0);
            ChoosePreference(&view, V::IDC_END_ACTION, 2);
            Click(&view, V::IDC_HIDE_CURSOR);
            CViewerOsdPage osd;
            auto* font = Control<QFontComboBox>(&osd, O::IDC_FONT);
            ASSERT_GT(font->count(), 0);
            font->setCurrentIndex(font->count() - 1);
            face = font->currentText();
            Control<QLineEdit>(&osd, O::IDC_SIZE)->setText("20");
            Control<CColorButton>(&osd, O::IDC_COLOR)->DefaultAction()->trigger();
            ChoosePreference(&osd, O::IDC_BACKGROUND, 2);
            Click(&osd, O::IDC_FILE_INFO);
            ChoosePreference(&osd, O::IDC_FILE_INFO_LEVEL, 0);
            auto* place = Control<CScreenPosition>(&osd, O::IDC_FILE_INFO_POSITION);
            testsupport::Click(place, QPoint(place->width() - 1, place->height() - 1));
            Click(&osd, O::IDC_PIXEL_INFO);
            CSlideshowPage show;
            Control<QLineEdit>(&show, S::IDC_DELAY)->setText("9");
            Click(&show, S::IDC_LOOP);
            Click(&show, S::IDC_RANDOM);
            for (CSAPrefsSubDlg* page :
                 {static_cast<CSAPrefsSubDlg*>(&view), static_cast<CSAPrefsSubDlg*>(&osd),
                  static_cast<CSAPrefsSubDlg*>(&show)}) {
                ASSERT_TRUE(page->Validate());
                page->OnOK();
            }
        }
        // What the preferences do after OK.
        COptionsWatcher::BroadcastChanged();

        const CImageViewer::Settings& set = viewer.Options();
        EXPECT_EQ(set.fitWhat, 2);
        EXPECT_EQ(set.viewerQuality, 0);
        EXPECT_EQ(set.endAction, 2);
        EXPECT_FALSE(set.hideCursor);
        EXPECT_EQ(QString::fromStdString(set.osdFont), face);
        EXPECT_EQ(set.osdSize, 20);
        EXPECT_EQ(set.osdColor, 0xFFFFFFu);
        EXPECT_EQ(set.osdBackground, 2);
        EXPECT_TRUE(set.osdFileInfo);
        EXPECT_EQ(set.osdFileInfoLevel, 0);
        EXPECT_EQ(set.osdFileInfoPosition, int(ScreenBottomRight));
        EXPECT_TRUE(set.osdPixelInfo);
        EXPECT_EQ(set.delayBetweenImages, 9.0);
        EXPECT_FALSE(set.loopAtEnd);
        EXPECT_TRUE(set.slideRandom);

        // The shown picture follows the new fit rule: enlarged to the 800 x 600 screen.
        EXPECT_DOUBLE_EQ(viewer.Geometry().Z, 7.5);
        // The pointer shows the pixel readout's cross at once.
        EXPECT_EQ(viewer.cursor().shape(), Qt::CrossCursor);
        // The file information sits bottom right on a solid black box (the contrast of white
        // text), in white.
        const QImage shown = viewer.grab().toImage();
        const QRect box = viewer.FileInfoBox();
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(box.bottomRight(), QPoint(800 + 3, 600 + 3));
        EXPECT_EQ(Rgb(shown, box.left() + 1, box.center().y()), 0u);
        int white = 0;
        for (int y = box.top() + 4; y < 600; ++y)
            for (int x = box.left() + 4; x < 800; ++x) white += Rgb(shown, x, y) == 0xFFFFFFu;
        EXPECT_GT(white, 20);
        // A 20-point text is taller than the default 10-point one.
        EXPECT_GT(box.height(), QFontMetrics(QFont(face, 10)).height() + 8);
    });
}

// Switching "Auto Center" on brings the picture to the middle at the zoom the user chose; the
// zoom itself stays.
TEST_F(ViewerPreferencesTest, AutoCenterSwitchedOnCentresWithoutChangingTheZoom)
{
    App().WriteProfileBool("Full-screen Viewing", "Auto Center", false);
    const std::string path = MakePicture("wide.png", 1600, 1200, 30, 60, 90);
    Run({path}, path, [&](CImageViewer& viewer) {
        viewer.SetZoom(2.0);
        ASSERT_TRUE(viewer.ScrollBy(5000, 5000, true));
        const double zoom = viewer.Geometry().Z;
        CViewerGeometry centred = viewer.Geometry();
        centred.CenterX();
        centred.CenterY();
        ASSERT_NE(viewer.Geometry().PX, centred.PX);
        COptionsWatcher::BroadcastSave();
        {
            CViewerPage page;
            Click(&page, CViewerPage::IDC_AUTO_CENTER);
            ASSERT_TRUE(page.Validate());
            page.OnOK();
        }
        COptionsWatcher::BroadcastChanged();
        EXPECT_TRUE(viewer.Options().autoCenter);
        EXPECT_EQ(viewer.Geometry().Z, zoom);
        EXPECT_EQ(viewer.Geometry().PX, centred.PX);
        EXPECT_EQ(viewer.Geometry().PY, centred.PY);
    });
}

}  // namespace
