// The file list and the report list: what they show, their captions, their placement, and
// that long lists open modally and close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/download/ui/ListFilesDlg.h"
#include "main/core/ui/ListReportDlg.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

// Texts of the English library used as column headers and titles.
constexpr int kTextA = IDS_NO_PICTURES_ON_CARD;
constexpr int kTextB = IDS_NO_NEW_FILES;
constexpr int kTextC = IDS_ABOUT_WEB_LINK;

class ListDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_app.SetAppName("lumbra");
        ASSERT_TRUE(m_app.InitApp(""));
        // The placement test below checks that this value exists after a report closes. Deleting
        // it first means that only a dialog of the running test can have put it there, and that
        // reports open at their own size.
        m_app.DeleteProfileValue("General", "Rename Preview Look");
        // The tests compare headers and titles with these texts. An id without a text would give
        // an empty string on both sides and the comparison would prove nothing, so an empty one
        // fails here.
        for (int id : {kTextA, kTextB, kTextC}) ASSERT_FALSE(LoadResString(id).empty()) << id;
    }

    // Gives an empty string when the resources hold no such dialog, so a test that builds an
    // expected title from it should first check that it is not empty.
    static QString TemplateCaption(int dialogId)
    {
        const auto dialog = platform::CurrentResources()->Dialog(dialogId);
        return dialog ? QString::fromStdString(dialog->caption) : QString();
    }

    // Declared before m_app, so the texts are set up before the application object and outlive it.
    testsupport::EnglishTexts m_english;
    CqvApp m_app;
};

// Runs the dialog modally; check gets the shown dialog, then OK ends it.
int RunModal(QDialog& dialog, const std::function<void()>& check)
{
    bool checked = false;
    // Queued before exec(), which blocks until the dialog ends. The zero timer fires once the
    // modal loop runs, when the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        // An ASSERT that fails inside check returns from check only. The lines below still run and
        // close the dialog, so a failed check cannot leave exec() waiting.
        check();
        checked = true;
        // Without an OK button the dialog is rejected, so exec() still returns and the caller's
        // comparison with Accepted fails instead of the test hanging.
        if (auto* ok = FindControl<QPushButton>(&dialog, IDOK))
            ok->click();
        else
            dialog.reject();
    });
    const int result = dialog.exec();
    EXPECT_TRUE(checked);
    return result;
}

QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
    return texts;
}

// The caller gives the number of columns, because a tree item answers an empty text for a cell it
// does not have. A row made from {"old2.jpg"} reads as {"old2.jpg", ""} for two columns.
QStringList RowTexts(const QTreeWidgetItem* item, int columns)
{
    QStringList texts;
    for (int column = 0; column < columns; ++column) texts << item->text(column);
    return texts;
}

}  // namespace

TEST_F(ListDialogsTest, FileListShowsEveryNameInOrderAndTheCountInTheCaption)
{
    const QString caption = TemplateCaption(IDD_LIST_FILES);
    ASSERT_FALSE(caption.isEmpty());
    struct Case
    {
        std::vector<std::string> names;
        QString suffix;
    };
    // The names are out of order and one is not plain ASCII, so sorting or a wrong conversion
    // would show. An empty list still gets its count, " (0)".
    const Case cases[] = {
        {{"DSC_0003.JPG", "DSC_0001.JPG", "Ä photo.jpg"}, " (3)"},
        {{"one.jpg"}, " (1)"},
        {{}, " (0)"},
    };
    for (const Case& c : cases) {
        CListFilesDlg dialog(nullptr);
        dialog.FileNames() = c.names;
        const int result = RunModal(dialog, [&] {
            auto* list = FindControl<QListWidget>(&dialog, IDC_LIST_FILES_LIST);
            ASSERT_NE(list, nullptr);
            QStringList expected;
            for (const std::string& name : c.names) expected << QString::fromStdString(name);
            // The caller's order, not sorted.
            EXPECT_EQ(Texts(list), expected);
            EXPECT_EQ(dialog.windowTitle(), caption + c.suffix);
        });
        EXPECT_EQ(result, QDialog::Accepted);
    }
}

TEST_F(ListDialogsTest, FileListCountsOnlyOnceWhenShownAgain)
{
    CListFilesDlg dialog(nullptr);
    dialog.FileNames() = {"a.jpg", "b.jpg"};
    // The second show must neither append the count again, which would give " (2) (2)", nor add
    // the two names a second time, which would give four rows.
    dialog.show();
    dialog.hide();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), TemplateCaption(IDD_LIST_FILES) + " (2)");
    EXPECT_EQ(FindControl<QListWidget>(&dialog, IDC_LIST_FILES_LIST)->count(), 2);
}

TEST_F(ListDialogsTest, LongFileListOpensModallyAndCloses)
{
    constexpr int kCount = 20000;
    CListFilesDlg dialog(nullptr);
    for (int i = 0; i < kCount; ++i) dialog.FileNames().push_back(FormatString("IMG_%05d.JPG", i));
    const int result = RunModal(dialog, [&] {
        auto* list = FindControl<QListWidget>(&dialog, IDC_LIST_FILES_LIST);
        // An assertion, because item(kCount - 1) below gives a null pointer when rows are missing.
        ASSERT_EQ(list->count(), kCount);
        EXPECT_EQ(list->item(kCount - 1)->text(), "IMG_19999.JPG");
        EXPECT_TRUE(dialog.windowTitle().endsWith(" (20000)"));
    });
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(ListDialogsTest, ReportShowsItsColumnsAndRows)
{
    // A short row leaves its last cells empty; texts beyond the last column have no cell.
    CListReportDlg dialog(nullptr, kTextC, {kTextA, kTextB},
                          {{"old1.jpg", "new1.jpg"}, {"old2.jpg"}, {"a", "b", "dropped"}, {}});
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle().toStdString(), LoadResString(kTextC));
        auto* list = FindControl<QTreeWidget>(&dialog, IDC_LIST_REPORT_LIST);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->columnCount(), 2);
        EXPECT_EQ(list->headerItem()->text(0).toStdString(), LoadResString(kTextA));
        EXPECT_EQ(list->headerItem()->text(1).toStdString(), LoadResString(kTextB));
        EXPECT_EQ(list->headerItem()->textAlignment(0) & Qt::AlignHorizontal_Mask, 0);

        // The list's inner width split in two equal columns.
        EXPECT_EQ(list->columnWidth(0), list->columnWidth(1));
        // Two columns of width zero would also be equal, so the width itself is checked.
        EXPECT_GT(list->columnWidth(0), 0);
        // Integer division: an inner width of 401 gives two columns of 200 and leaves one pixel
        // over.
        EXPECT_EQ(list->columnWidth(0), list->contentsRect().width() / 2);

        ASSERT_EQ(list->topLevelItemCount(), 4);
        EXPECT_EQ(RowTexts(list->topLevelItem(0), 2), QStringList({"old1.jpg", "new1.jpg"}));
        EXPECT_EQ(RowTexts(list->topLevelItem(1), 2), QStringList({"old2.jpg", ""}));
        EXPECT_EQ(RowTexts(list->topLevelItem(2), 2), QStringList({"a", "b"}));
        // RowTexts reads two columns and would not notice a third cell, so the item's own count
        // shows that "dropped" was not stored.
        EXPECT_EQ(list->topLevelItem(2)->columnCount(), 2);
        EXPECT_EQ(RowTexts(list->topLevelItem(3), 2), QStringList({"", ""}));

        EXPECT_EQ(list->palette().color(QPalette::Base), QColor(255, 255, 224));
        EXPECT_NE(FindControl<CSeparator>(&dialog, IDC_LIST_REPORT_SEPARATOR), nullptr);
    });
    EXPECT_EQ(result, QDialog::Accepted);
}

TEST_F(ListDialogsTest, ReportWithThreeColumnsRoundsTheWidthDown)
{
    CListReportDlg dialog(nullptr, kTextA, {kTextA, kTextB, kTextC}, {{"x", "y", "z"}});
    dialog.show();
    auto* list = dialog.ReportList();
    // With an inner width of 400 each column gets 133, together 399, and the last pixel stays
    // free.
    const int width = list->contentsRect().width() / 3;
    for (int column = 0; column < 3; ++column) EXPECT_EQ(list->columnWidth(column), width);
    // Columns keep their width; none stretches into the rest.
    EXPECT_FALSE(list->header()->stretchLastSection());
}

TEST_F(ListDialogsTest, ReportFollowsItsSizeAndSharesOnePlacement)
{
    // Kept outside the block, since the first dialog has to be gone before the second one opens
    // and is compared with this size.
    QSize grown;
    {
        CListReportDlg dialog(nullptr, kTextA, {kTextA}, {{"x"}});
        dialog.show();
        auto* list = dialog.ReportList();
        auto* ok = FindControl<QPushButton>(&dialog, IDOK);
        const QSize listBefore = list->size();
        const int okBottomGap = dialog.height() - ok->geometry().bottom();

        // The list takes the whole growth of 120 by 80, while the OK button keeps its distance
        // from the bottom edge and stays centred. The tolerance of 2 allows for halves rounded to
        // whole pixels.
        grown = dialog.size() + QSize(120, 80);
        dialog.resize(grown);
        EXPECT_EQ(list->size(), listBefore + QSize(120, 80));
        EXPECT_EQ(dialog.height() - ok->geometry().bottom(), okBottomGap);
        EXPECT_NEAR(ok->geometry().center().x(), dialog.width() / 2, 2);
        dialog.accept();
    }
    std::string stored;
    EXPECT_TRUE(m_app.GetProfileBinary("General", "Rename Preview Look", stored));

    // Another preview (the other batch tool's) opens at the size the first one was left at.
    CListReportDlg other(nullptr, kTextB, {kTextA, kTextB}, {});
    // This report has another title, two columns and no rows, yet takes the size of the first. The
    // placement therefore depends on neither title nor content.
    other.show();
    EXPECT_EQ(other.size(), grown);
}

TEST_F(ListDialogsTest, LongReportOpensModallyAndCloses)
{
    constexpr int kCount = 20000;
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < kCount; ++i)
        rows.push_back({FormatString("IMG_%05d.JPG", i), FormatString("Trip %05d.jpg", i)});
    CListReportDlg dialog(nullptr, kTextA, {kTextA, kTextB}, rows);
    const int result = RunModal(dialog, [&] {
        auto* list = dialog.ReportList();
        ASSERT_EQ(list->topLevelItemCount(), kCount);
        EXPECT_EQ(RowTexts(list->topLevelItem(kCount - 1), 2),
                  QStringList({"IMG_19999.JPG", "Trip 19999.jpg"}));
    });
    EXPECT_EQ(result, QDialog::Accepted);
}
