/*
 * Checks how a long path is shortened to a pixel width, and how the dialog exchange carries it
 * through a field that displays only the short form. A CDataExchange built with false fills the
 * control, and one built with true reads it back into a string. The control needs its id and its
 * width before the first pass, because the id is how the exchange finds it and the width decides
 * how much text is cut.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/FilenameEdit.h"

TEST(FilenameEditTest, CompactPathKeepsTheStartAndTheName)
{
    const QFontMetrics metrics(QFont{});
    const QString path = "/home/anna/Pictures/2023/Holiday in Portugal/IMG_4711.JPG";
    EXPECT_EQ(CompactPath(path, metrics, metrics.horizontalAdvance(path)), path);

    // Widths come from the default font of the machine, so half the measured width forces a cut
    // whatever that font is.
    const int width = metrics.horizontalAdvance(path) / 2;
    const QString shortened = CompactPath(path, metrics, width);
    EXPECT_LE(metrics.horizontalAdvance(shortened), width);
    EXPECT_TRUE(shortened.startsWith("/home/")) << shortened.toStdString();
    EXPECT_TRUE(shortened.endsWith(".../IMG_4711.JPG")) << shortened.toStdString();

    // Too narrow even for the name: the name loses its end.
    const QString tiny = CompactPath(path, metrics, metrics.horizontalAdvance("...IMG"));
    EXPECT_LE(metrics.horizontalAdvance(tiny), metrics.horizontalAdvance("...IMG"));
    EXPECT_FALSE(tiny.contains("JPG"));
}

TEST(FilenameEditTest, ShowsTheShortPathKeepsTheWholeOneAndExchangesIt)
{
    QDialog dialog;
    auto* field = new CFilenameEdit(&dialog);
    SetControlId(field, 1200);
    field->resize(160, field->sizeHint().height());

    std::string path =
        "/home/anna/Pictures/2023/A rather long folder name for the summer/IMG_4711.JPG";
    CDataExchange load(&dialog, false);
    EXPECT_TRUE(DDX_FilenameEdit(load, 1200, path));
    EXPECT_NE(field->text().toStdString(), path);
    EXPECT_TRUE(field->text().contains("..."));
    EXPECT_TRUE(field->text().endsWith("IMG_4711.JPG"));
    EXPECT_EQ(field->toolTip().toStdString(), path);
    EXPECT_EQ(field->GetPath(), path);

    std::string back;
    CDataExchange save(&dialog, true);
    EXPECT_TRUE(DDX_FilenameEdit(save, 1200, back));
    // The field's text has lost the middle of the path, so this holds only if saving takes the
    // kept path and not the displayed text.
    EXPECT_EQ(back, path);
}

TEST(FilenameEditTest, APlainLineEditAlsoGivesTheWholePathBack)
{
    QDialog dialog;
    auto* edit = new QLineEdit(&dialog);
    SetControlId(edit, 1201);
    edit->resize(120, edit->sizeHint().height());
    std::string path = "/media/card/DCIM/100CANON/a very long file name indeed.jpg";
    CDataExchange load(&dialog, false);
    DDX_FilenameEdit(load, 1201, path);
    // The exchange itself makes the plain edit read-only; nothing in this test sets it.
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_NE(edit->text().toStdString(), path);
    std::string back;
    CDataExchange save(&dialog, true);
    DDX_FilenameEdit(save, 1201, back);
    EXPECT_EQ(back, path);
}
