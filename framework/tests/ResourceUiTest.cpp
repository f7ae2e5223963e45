/*
 * Tests the functions that fetch texts, icons and dialog captions by number. SetUp builds a small
 * resource module in memory and makes it the current one, which the lookups use without being
 * told, so it has to be in place before they are called.
 */
#include "framework/ResourceUi.h"

#include "platform/Resources.h"

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Gives a square image as PNG bytes, the form in which the icon images are handed to the builder.
std::string Png(int size, QColor colour)
{
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pixmap.save(&buffer, "PNG");
    return bytes.toStdString();
}

class ResourceUiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::ResourceBuilder builder;
        builder.AddString(300, "Hello");
        // Two sizes under one number let the tests ask for either. Numbers 301, 501 and 131 are
        // left out on purpose for the lookups that must fail.
        builder.AddIcon(500, {Png(32, Qt::red), Png(16, Qt::blue)});
        platform::ResDialog dialog;
        dialog.caption = "Options";
        dialog.items.push_back({"BUTTON", 1, "OK", 0, 0, 0, 0, 0});
        dialog.items.push_back({"STATIC", 1001, "Folder:", 0, 0, 0, 0, 0});
        dialog.items.push_back({"BUTTON", 1002, "Group", 0, 0, 0, 0, 0});
        dialog.items.push_back({"BUTTON", 1003, "Remember", 0, 0, 0, 0, 0});
        builder.AddDialog(130, dialog);
        platform::SetCurrentResources(platform::ResourceModule::FromBytes(builder.Serialize()));
    }
    void TearDown() override { platform::SetCurrentResources(nullptr); }
};

}  // namespace

TEST_F(ResourceUiTest, TextsAndIconsByNumber)
{
    EXPECT_EQ(ResText(300), "Hello");
    EXPECT_EQ(ResText(301), "");
    EXPECT_EQ(ResIconPixmap(500).width(), 32);
    EXPECT_EQ(ResIconPixmap(500, 16).width(), 16);
    // No image is 20 wide. The larger one comes back at its own size, neither scaled nor replaced
    // by the smaller.
    EXPECT_EQ(ResIconPixmap(500, 20).width(), 32);
    EXPECT_FALSE(ResIcon(500).isNull());
    EXPECT_TRUE(ResIcon(501).isNull());
    EXPECT_TRUE(ResBitmap(1).isNull());
}

// Texts find their controls by id alone. Three of the items are of the class BUTTON yet belong to
// different widgets, so the widget's own type decides where the text goes: a group box gets it as
// its title.
TEST_F(ResourceUiTest, DialogTextsGoToControlsById)
{
    QDialog dialog;
    auto* ok = new QPushButton(&dialog);
    auto* label = new QLabel(&dialog);
    auto* group = new QGroupBox(&dialog);
    auto* check = new QCheckBox(&dialog);
    SetControlId(ok, 1);
    SetControlId(label, 1001);
    SetControlId(group, 1002);
    SetControlId(check, 1003);

    ASSERT_TRUE(ApplyDialogTexts(&dialog, 130));
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(label->text(), "Folder:");
    EXPECT_EQ(group->title(), "Group");
    EXPECT_EQ(check->text(), "Remember");
    EXPECT_EQ(FindControl<QCheckBox>(&dialog, 1003), check);
    EXPECT_EQ(ControlId(check), 1003);
    EXPECT_EQ(FindControl(&dialog, 9), nullptr);
    // A dialog number that does not exist is reported with false.
    EXPECT_FALSE(ApplyDialogTexts(&dialog, 131));
}
