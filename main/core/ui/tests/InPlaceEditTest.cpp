/*
 * Exercises a text field laid over a caption for renaming: which keys it keeps, what it selects,
 * and how each way of ending it reports a name or stays silent. EditHost supplies an active
 * window, a view to edit over and a second field to take the focus, and collects the reported
 * names. The edit deletes itself later through the event queue, so tests first process events and
 * then check through a QPointer that it is gone. The last tests cover a report that destroys the
 * parent and an edit inside a dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "main/core/ui/InPlaceEdit.h"

TEST(InPlaceEditTest, SwallowsAltCharactersAndTypesOrdinaryOnes)
{
    CInPlaceEdit edit;
    edit.setText("IMG_");
    // Puts the caret behind the text without selecting it, so a typed character is appended
    // instead of replacing the name.
    edit.end(false);

    QKeyEvent overrideAlt(QEvent::ShortcutOverride, Qt::Key_G, Qt::AltModifier, "g");
    // Qt creates key events already accepted. Clearing the flag first means that an accepted event
    // afterwards was accepted by the edit.
    overrideAlt.ignore();
    QApplication::sendEvent(&edit, &overrideAlt);
    EXPECT_TRUE(overrideAlt.isAccepted());  // no mnemonic or menu gets it

    QKeyEvent alt(QEvent::KeyPress, Qt::Key_G, Qt::AltModifier, "g");
    alt.ignore();
    QApplication::sendEvent(&edit, &alt);
    EXPECT_TRUE(alt.isAccepted());
    EXPECT_EQ(edit.text(), "IMG_");

    QKeyEvent plain(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QApplication::sendEvent(&edit, &plain);
    EXPECT_EQ(edit.text(), "IMG_1");

    // Alt with a key that types nothing (Alt+Left) is left to the field.
    QKeyEvent altLeft(QEvent::ShortcutOverride, Qt::Key_Left, Qt::AltModifier);
    altLeft.ignore();
    QApplication::sendEvent(&edit, &altLeft);
    EXPECT_FALSE(altLeft.isAccepted());
}

namespace {

// A window with a field that takes the focus when the edit loses it, and what the edit reported.
struct EditHost
{
    EditHost()
    {
        window.resize(300, 200);
        other.setParent(&window);
        other.setGeometry(0, 150, 100, 25);
        view.setParent(&window);
        view.setGeometry(0, 0, 300, 140);
        // Lets the view hold the keyboard focus, which it must get back when an edit is cancelled.
        view.setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        // Keyboard focus works only in an active window; without this wait the focus checks would
        // depend on timing.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Opens an edit over a fixed caption rectangle in the view's coordinates. Its callback writes
    // to this host, so the host must outlive the edit.
    CInPlaceEdit* Start(const QString& text)
    {
        edit = CInPlaceEdit::Start(&view, QRect(10, 100, 120, 30), Qt::AlignHCenter, text,
                                   [this](const QString& name) { reports.push_back(name); });
        return edit;
    }

    // Runs the deferred deletion; true when the edit is gone.
    bool EditDeleted()
    {
        // No event loop runs in these tests, and processEvents alone leaves a deleteLater pending.
        // Asking for DeferredDelete events by type carries the deletion out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return edit.isNull();
    }

    // Declared before its child widgets so that it is destroyed after them. They then detach
    // themselves from it; in the other order the window would try to delete members it does not
    // own.
    QWidget window;
    QWidget view;
    QLineEdit other;
    QPointer<CInPlaceEdit> edit;
    QStringList reports;
};

}  // namespace

TEST(InPlaceEditTest, StartsOverTheCaptionWithTheNameBeforeTheExtensionSelected)
{
    EditHost host;
    // The selection ends at the last dot, so archive.tar.gz keeps only .gz out of it. A leading
    // dot starts no extension, so .hidden is selected whole.
    const struct
    {
        QString text;
        QString selected;
    } cases[] = {
        {"IMG_0001.JPG", "IMG_0001"},
        {"archive.tar.gz", "archive.tar"},
        {"README", "README"},
        {".hidden", ".hidden"},
    };
    for (const auto& c : cases) {
        CInPlaceEdit* edit = host.Start(c.text);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->parentWidget(), &host.view);
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(edit->selectedText(), c.selected) << c.text.toStdString();
        EXPECT_EQ(edit->geometry().topLeft(), QPoint(10, 100));
        EXPECT_EQ(edit->width(), 120);
        // The field may be taller than the caption's 30 pixels, but never shorter.
        EXPECT_GE(edit->height(), 30);
        EXPECT_EQ(edit->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        edit->Cancel();
        EXPECT_TRUE(host.EditDeleted());
    }
    EXPECT_TRUE(host.reports.isEmpty());
}

TEST(InPlaceEditTest, EnterTabAndFocusLossReportTheTypedNameOnce)
{
    enum class End
    {
        Enter,
        KeypadEnter,
        Tab,
        ClickElsewhere,
        CtrlDown,
    };
    for (End end : {End::Enter, End::KeypadEnter, End::Tab, End::ClickElsewhere, End::CtrlDown}) {
        // A fresh host for each ending, so that reports and focus from the previous one cannot
        // count for this one.
        EditHost host;
        CInPlaceEdit* edit = host.Start("IMG_0001.JPG");
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "Beach");  // replaces the selected base name
        switch (end) {
            case End::Enter:
                QTest::keyClick(edit, Qt::Key_Return);
                break;
            case End::KeypadEnter:
                QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
                break;
            case End::Tab:
                QTest::keyClick(edit, Qt::Key_Tab);
                break;
            case End::ClickElsewhere:
                QTest::mouseClick(&host.other, Qt::LeftButton);
                // Moves the focus explicitly, so the edit loses it whether or not the simulated
                // click already did that.
                host.other.setFocus(Qt::MouseFocusReason);
                break;
            case End::CtrlDown:
                QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
                break;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(host.reports, QStringList{"Beach.JPG"}) << int(end);
        EXPECT_TRUE(host.EditDeleted()) << int(end);
        // Whatever takes the focus afterwards reports nothing more.
        host.other.setFocus();
        QCoreApplication::processEvents();
        // Ending the edit also costs it the focus, which is an ending of its own. The count shows
        // that the two together still give one report.
        EXPECT_EQ(host.reports.size(), 1) << int(end);
    }
}

TEST(InPlaceEditTest, EscapeAndCancelEndWithoutAName)
{
    // Esc and a direct Cancel must behave alike: the typed text is dropped, even though losing the
    // focus would normally report it.
    for (bool escape : {true, false}) {
        EditHost host;
        CInPlaceEdit* edit = host.Start("IMG_0001.JPG");
        ASSERT_NE(edit, nullptr);
        QTest::keyClicks(edit, "Beach");
        if (escape)
            QTest::keyClick(edit, Qt::Key_Escape);
        else
            edit->Cancel();
        QCoreApplication::processEvents();
        EXPECT_TRUE(host.EditDeleted());
        EXPECT_TRUE(host.reports.isEmpty()) << escape;
        // The focus went back to the view rather than to anything else.
        EXPECT_TRUE(host.view.hasFocus()) << escape;
    }
}

TEST(InPlaceEditTest, PlainArrowsMoveTheCaretUnlessTheyAreToEndTheEdit)
{
    EditHost host;
    CInPlaceEdit* edit = host.Start("IMG_0001.JPG");
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_FALSE(host.EditDeleted());
    EXPECT_TRUE(host.reports.isEmpty());
    // From here on the vertical movement keys end the edit. Page Down then reports the name
    // although nothing was typed, so receivers must expect an unchanged name.
    edit->SetExitOnArrows(true);
    QTest::keyClick(edit, Qt::Key_PageDown);
    EXPECT_EQ(host.reports, QStringList{"IMG_0001.JPG"});
    EXPECT_TRUE(host.EditDeleted());
}

// The caller may tear down the view when the name arrives (a refresh after the rename).
TEST(InPlaceEditTest, SurvivesAReportThatDestroysItsParent)
{
    EditHost host;
    // On the heap because the callback deletes it. The edit is its child and dies with it, in the
    // middle of handling the Return key.
    auto* view = new QWidget(&host.window);
    view->setGeometry(0, 0, 300, 140);
    view->show();
    QStringList reports;
    QPointer<CInPlaceEdit> edit = CInPlaceEdit::Start(view, QRect(0, 0, 100, 20), Qt::AlignLeft,
                                                      "a.jpg", [&](const QString& name) {
                                                          reports.push_back(name);
                                                          delete view;
                                                      });
    ASSERT_FALSE(edit.isNull());
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(reports, QStringList{"a.jpg"});
    // No deferred deletion is run here: the pointer is null because deleting the view already
    // destroyed the edit.
    EXPECT_TRUE(edit.isNull());
}

// Inside a dialog the keys that end the edit stay with it: Enter does not press the default
// button and Esc does not close the dialog.
TEST(InPlaceEditTest, DialogKeysEndTheEditNotTheDialog)
{
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QDialog dialog;
        dialog.resize(300, 200);
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QStringList reports;
        QPointer<CInPlaceEdit> edit =
            CInPlaceEdit::Start(&dialog, QRect(10, 50, 150, 22), Qt::AlignLeft, "a.jpg",
                                [&](const QString& name) { reports.push_back(name); });
        QTest::keyClick(edit, key);
        QCoreApplication::processEvents();
        // Visibility is what catches Esc: a rejected dialog has the result 0, the same as one
        // never closed. The result check catches Enter, which would set it to 1 through the
        // default button.
        EXPECT_TRUE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), 0) << key;
        EXPECT_EQ(reports, key == Qt::Key_Return ? QStringList{"a.jpg"} : QStringList{}) << key;
    }
}
