/*
 * Drives the description/date, text and date/time prompts through their real modal windows and
 * checks what the caller gets back. Asking blocks in a nested event loop, so a test first queues
 * an action for the coming dialog, then opens it; the action inspects the controls, edits them and
 * presses a button to close it. Checks after the call cover the result code, the values passed by
 * reference and what was saved. The tests share the saved profile section, so the fixture clears
 * it before each of its tests, and a timer closes dialogs a failed action leaves open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <map>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/PromptDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

constexpr int kTitleId = IDS_PRODUCT_NAME;  // the product name: any text does for a title

// Thumbnails by item handle; items without an entry have none.
class FakeTransferer : public ITransferer
{
public:
    bool Connect() override { return true; }
    void Disconnect(TransferItemList*) override {}
    bool ListFiles(TransferItemList&, const std::string&) override { return true; }
    bool TransferFile(bool, TransferItemList&, size_t) override { return true; }
    QImage GetThumbnail(const TransferItem& item) override
    {
        // Counts requests that find nothing as well, so a test can tell how often a picture was
        // asked for even when it has no thumbnail.
        ++calls;
        const auto found = thumbnails.find(item.handle);
        // Looks up with find() rather than operator[], which would insert an entry for the missing
        // handle. A null image means there is no thumbnail.
        return found == thumbnails.end() ? QImage() : found->second;
    }

    // A single solid colour makes each picture recognisable when the preview's image is compared
    // with it. Adding the same handle again replaces the image.
    void AddThumbnail(int handle, Qt::GlobalColor colour)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        thumbnails[handle] = image;
    }

    std::map<int, QImage> thumbnails;
    int calls = 0;
};

// Handles start at 1, not 0, so they agree with the handles given to AddThumbnail and with the
// counter the dialog shows: Items(3) yields handles 1, 2 and 3.
TransferItemList Items(int count)
{
    TransferItemList items(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        items[static_cast<size_t>(i)].handle = i + 1;
        items[static_cast<size_t>(i)].source = "/card/DCIM/IMG_" + std::to_string(i + 1) + ".JPG";
    }
    return items;
}

// Runs the action on the modal dialog as soon as one is up.
void WhenModal(std::function<void(QWidget*)> action)
{
    // A zero timer fires only once an event loop runs, which here is the one inside Ask() or
    // DoModal(), so this must be called before the dialog is opened. The timer holds its own copy
    // of the action, but whatever the action captures by reference must live until the dialog
    // closes.
    QTimer::singleShot(0, [action] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            // No dialog is up yet, so the same action is queued again for a later pass of the
            // loop. Once it has run it is not queued again; a second dialog needs a second call.
            WhenModal(action);
            return;
        }
        action(dialog);
    });
}

void Click(QWidget* dialog, int id)
{
    auto* button = FindControl<QPushButton>(dialog, id);
    // A fatal assertion returns from this function only, not from the test that called it. The
    // dialog then stays open until the watchdog closes it.
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

CHistoryCombo* Description(QWidget* dialog)
{
    return FindControl<CHistoryCombo>(dialog, IDC_PROMPT_DESCRIPTION);
}
QDateTimeEdit* Picker(QWidget* dialog)
{
    return FindControl<QDateTimeEdit>(dialog, IDC_PROMPT_DATE);
}

std::tm Parts(const OleDate& date)
{
    std::tm parts{};
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The result follows std::tm: years count from 1900 and months from 0.
    EXPECT_TRUE(date.ToParts(parts));
    return parts;
}

class PromptDlgTest : public ::testing::Test
{
protected:
    // Puts each test on an empty history. A fatal failure in here keeps the test body from
    // running.
    void SetUp() override
    {
        app.SetAppName("lumbra");
        ASSERT_TRUE(app.InitApp(""));
        // Covers more numbered slots than the tests fill; the highest one written directly is 24.
        for (int i = 0; i < 40; ++i)
            app.DeleteProfileValue(kPromptHistorySection, kPromptHistoryPrefix + std::to_string(i));
        // The prefix without a number is a key of its own: it holds the last description, which
        // the dialog shows on opening in place of the caller's text. Left over, it would break
        // tests that expect the caller's text.
        app.DeleteProfileValue(kPromptHistorySection, kPromptHistoryPrefix);
        // With the key gone, finding a placement later proves that a dialog in the same test saved
        // it.
        app.DeleteProfileValue(kPromptHistorySection, kPromptPlacementKey);
        // A test that fails with a dialog open must not hang the program.
        m_watchdog.setSingleShot(true);
        // The timeout is delivered by the open dialog's own event loop. The loop closes stacked
        // dialogs from the top down, and it calls done() directly because reject() can be refused,
        // as it is when Cancel is disabled.
        QObject::connect(&m_watchdog, &QTimer::timeout, [] {
            while (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "dialog left open";
                dialog->done(QDialog::Rejected);
            }
        });
        // The ten seconds run from here and cover the whole test, not each dialog in it.
        m_watchdog.start(10000);
    }

    // The default text tells a slot that was never written from one that holds a value, even an
    // empty one.
    std::string Stored(int index) const
    {
        return app.GetProfileString(kPromptHistorySection,
                                    kPromptHistoryPrefix + std::to_string(index), "<missing>");
    }

    testsupport::EnglishTexts m_english;
    // Members are built in order of declaration and destroyed in reverse, so m_english exists
    // before app and outlives it.
    CqvApp app;
    QTimer m_watchdog;
    const OleDate m_given = OleDate::FromParts(2019, 7, 14, 10, 30, 0);
};

}  // namespace

TEST_F(PromptDlgTest, CancelReturnsZeroAndLeavesTheValues)
{
    CPromptDlg dlg(kTitleId, nullptr);
    // Both fields are changed before Cancel, so unchanged values afterwards show that edits were
    // dropped rather than never made. "Beach" appears because the fixture removed any remembered
    // text.
    WhenModal([](QWidget* dialog) {
        EXPECT_EQ(Description(dialog)->Text(), "Beach");
        Description(dialog)->setEditText("Changed");
        Picker(dialog)->setDateTime(QDateTime(QDate(2001, 1, 1), QTime(1, 1, 1)));
        Click(dialog, IDCANCEL);
    });
    OleDate date = m_given;
    std::string description = "Beach";
    EXPECT_EQ(dlg.Ask(date, description), PromptCancelled);
    EXPECT_EQ(description, "Beach");
    // Compares the raw number, so even a conversion there and back that shifted it slightly would
    // show up.
    EXPECT_EQ(date.value, m_given.value);
    EXPECT_EQ(Stored(0), "<missing>") << "Cancel saves no history";
}

TEST_F(PromptDlgTest, ConfirmingWritesBackTheEditedValues)
{
    struct Case
    {
        int button;
        int expected;
    };
    // Both confirming buttons must write back the same things and differ only in the returned
    // code.
    for (const Case c :
         {Case{IDOK, PromptConfirmed}, Case{ID_PROMPT_OK_FOR_ALL, PromptConfirmedForAll}}) {
        SCOPED_TRACE(c.button);
        // The first pass leaves "Holiday 2021" as the last text. Removing it makes the check of
        // that key below prove that the second button saves it too.
        app.DeleteProfileValue(kPromptHistorySection, kPromptHistoryPrefix);
        CPromptDlg dlg(kTitleId, nullptr);
        WhenModal([&](QWidget* dialog) {
            EXPECT_TRUE(dialog->windowTitle().endsWith(" - " + ResText(kTitleId)));
            Description(dialog)->setEditText("Holiday 2021 ");
            Picker(dialog)->setDateTime(QDateTime(QDate(2021, 5, 6), QTime(7, 8, 9)));
            Click(dialog, c.button);
        });
        OleDate date = m_given;
        std::string description = "Beach";
        EXPECT_EQ(dlg.Ask(date, description), c.expected);
        // The value is the edit text as typed; the history keeps it trimmed.
        EXPECT_EQ(description, "Holiday 2021 ");
        const std::tm parts = Parts(date);
        // std::tm holds 2021 as 121 and May as 4, hence the additions here and on the next line.
        EXPECT_EQ(parts.tm_year + 1900, 2021);
        EXPECT_EQ(parts.tm_mon + 1, 5);
        EXPECT_EQ(parts.tm_mday, 6);
        EXPECT_EQ(parts.tm_hour, 7);
        EXPECT_EQ(parts.tm_min, 8);
        EXPECT_EQ(parts.tm_sec, 9);
        EXPECT_EQ(Stored(0), "Holiday 2021");
        EXPECT_EQ(app.GetProfileString(kPromptHistorySection, kPromptHistoryPrefix, ""),
                  "Holiday 2021");
        std::string placement;
        EXPECT_TRUE(app.GetProfileBinary(kPromptHistorySection, kPromptPlacementKey, placement));
    }
}

TEST_F(PromptDlgTest, UntouchedDateComesBackExactly)
{
    CPromptDlg dlg(kTitleId, nullptr);
    WhenModal([](QWidget* dialog) { Click(dialog, IDOK); });
    // A value between two whole seconds, as a camera's date may be.
    OleDate date{m_given.value + 0.3 / 86400.0, OleDate::Valid};
    // Ask() takes the date by reference and may overwrite it, so the original is kept for the
    // comparison.
    const OleDate before = date;
    std::string description = "x";
    EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    // The date counts in days, so 0.3 / 86400 adds three tenths of a second. Rebuilding the value
    // from calendar parts, which stop at whole seconds, would lose that fraction and fail this
    // exact comparison; an untouched date has to pass through as it was.
    EXPECT_EQ(date.value, before.value);
}

TEST_F(PromptDlgTest, ProposedValuesComeBackOnCommand)
{
    // The last description replaces the caller's when the dialog opens.
    app.WriteProfileString(kPromptHistorySection, kPromptHistoryPrefix, "Remembered");
    // Three descriptions compete here: "Caller" is passed in, "Remembered" replaces it on opening,
    // and "Proposed" arrives only with the button. Distinct texts show which one won at each step.
    const OleDate proposed = OleDate::FromParts(2010, 3, 4, 5, 6, 7);
    CPromptDlg dlg(kTitleId, nullptr);
    dlg.SetInitialValues(proposed, "Proposed");
    WhenModal([](QWidget* dialog) {
        EXPECT_TRUE(FindControl(dialog, ID_PROMPT_PROPOSED)->isEnabled());
        EXPECT_EQ(Description(dialog)->Text(), "Remembered");
        // The whole text is selected and has the focus, so typing at once replaces the remembered
        // description.
        EXPECT_EQ(Description(dialog)->lineEdit()->selectedText(), "Remembered");
        EXPECT_EQ(dialog->focusWidget(), Description(dialog));
        // Fills both fields but leaves the dialog open; the values reach the caller only through
        // the OK below.
        Click(dialog, ID_PROMPT_PROPOSED);
        EXPECT_EQ(Description(dialog)->Text(), "Proposed");
        EXPECT_EQ(Description(dialog)->lineEdit()->selectedText(), "Proposed");
        EXPECT_EQ(Picker(dialog)->dateTime(), QDateTime(QDate(2010, 3, 4), QTime(5, 6, 7)));
        Click(dialog, IDOK);
    });
    OleDate date = m_given;
    std::string description = "Caller";
    EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    EXPECT_EQ(description, "Proposed");
    EXPECT_EQ(date.value, proposed.value);

    // Without SetInitialValues() there is nothing to bring back, so the button must be disabled.
    CPromptDlg plain(kTitleId, nullptr);
    WhenModal([](QWidget* dialog) {
        EXPECT_FALSE(FindControl(dialog, ID_PROMPT_PROPOSED)->isEnabled());
        Click(dialog, IDOK);
    });
    EXPECT_EQ(plain.Ask(date, description), PromptConfirmed);
}

TEST_F(PromptDlgTest, DisabledDateAndCancel)
{
    CPromptDlg dlg(kTitleId, nullptr);
    dlg.SetDateEnabled(false);
    dlg.SetCancelEnabled(false);
    WhenModal([](QWidget* dialog) {
        EXPECT_FALSE(Picker(dialog)->isEnabled());
        EXPECT_FALSE(FindControl(dialog, IDCANCEL)->isEnabled());
        // Escape and the close box do nothing either.
        qobject_cast<QDialog*>(dialog)->reject();
        // Both ways out are tried, reject() as Escape would call it and close() as the close box
        // would. The dialog must survive each, or Ask() would return without an answer.
        EXPECT_TRUE(dialog->isVisible());
        dialog->close();
        EXPECT_TRUE(dialog->isVisible());
        Description(dialog)->setEditText("Renamed");
        Click(dialog, IDOK);
    });
    // A file without a shooting date keeps having none.
    OleDate date;
    std::string description;
    EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    EXPECT_EQ(description, "Renamed");
    // The disabled picker still holds some date of its own. Confirming must not write that into a
    // date that came in invalid.
    EXPECT_FALSE(date.IsValid());
}

TEST_F(PromptDlgTest, RefusesCharactersFileNamesCannotHold)
{
    std::vector<MessageBoxRequest> shown;
    // Answers message boxes in place of a user, so a refusal does not block the test, and records
    // each request. It has to stay in scope until Ask() returns.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    CPromptDlg dlg(kTitleId, nullptr);
    WhenModal([&](QWidget* dialog) {
        // One text for each forbidden character, all in the same dialog: a refused OK leaves it
        // open for the next try.
        for (const char* bad : {"a:b", "a/b", "a\\b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b"}) {
            Description(dialog)->setEditText(bad);
            Click(dialog, IDOK);
            EXPECT_TRUE(dialog->isVisible()) << bad;
        }
        EXPECT_EQ(dialog->focusWidget(), Description(dialog));
        Description(dialog)->setEditText("a-b");
        Click(dialog, IDOK);
    });
    OleDate date = m_given;
    std::string description;
    EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    EXPECT_EQ(description, "a-b");
    // Nine refused texts give one message each, and "a-b" gives none. The check is fatal because
    // shown[0] is read next.
    ASSERT_EQ(shown.size(), 9u);
    EXPECT_EQ(shown[0].text, LoadResString(IDS_PROMPT_INVALID_DESCRIPTION));
    // Guards the comparison above, which would also hold if the text resource were missing and
    // both sides were empty.
    EXPECT_FALSE(shown[0].text.empty());
    EXPECT_EQ(shown[0].icon, MB_ICONERROR);
    EXPECT_EQ(Stored(0), "a-b");
    EXPECT_EQ(Stored(1), "<missing>") << "refused texts never reach the history";
}

TEST_F(PromptDlgTest, NavigationStepsThroughThePictures)
{
    FakeTransferer source;
    source.AddThumbnail(1, Qt::red);
    source.AddThumbnail(3, Qt::blue);  // picture 2 has no thumbnail
    CPromptDlg dlg(kTitleId, nullptr);
    dlg.SetImages(Items(3), &source, true);
    WhenModal([&](QWidget* dialog) {
        auto* preview = FindControl<CImagePreview>(dialog, IDC_PROMPT_PREVIEW);
        auto* previous = FindControl<QPushButton>(dialog, IDC_PROMPT_PREVIOUS);
        auto* next = FindControl<QPushButton>(dialog, IDC_PROMPT_NEXT);
        auto* counter = FindControl<QLabel>(dialog, IDC_PROMPT_COUNTER);
        // Leaves only this lambda when a control is missing, which avoids using a null pointer
        // below.
        ASSERT_TRUE(preview && previous && next && counter);
        // Checks the whole navigation state for one position, counted from 1. A picture without a
        // thumbnail must hide the preview and also clear its image, so that the previous picture
        // does not linger; two null images compare equal.
        const auto expect = [&](int index, bool hasPrevious, bool hasNext, QImage thumbnail) {
            SCOPED_TRACE(index);
            EXPECT_EQ(dlg.CurrentIndex(), index);
            EXPECT_EQ(previous->isEnabled(), hasPrevious);
            EXPECT_EQ(next->isEnabled(), hasNext);
            EXPECT_EQ(counter->text(), QString("%1 / 3").arg(index));
            EXPECT_EQ(preview->isVisible(), !thumbnail.isNull());
            EXPECT_EQ(preview->Image(), thumbnail);
        };
        EXPECT_TRUE(preview->Enlarge()) << "small thumbnails fill the preview";
        expect(1, false, true, source.thumbnails[1]);
        next->click();
        expect(2, true, true, QImage());
        next->click();
        expect(3, true, false, source.thumbnails[3]);
        // click() on a disabled button does nothing in Qt, so neither the position nor the number
        // of thumbnail requests may change.
        next->click();  // disabled: stays
        expect(3, true, false, source.thumbnails[3]);
        previous->click();
        previous->click();
        expect(1, false, true, source.thumbnails[1]);
        Click(dialog, IDOK);
    });
    OleDate date = m_given;
    std::string description;
    dlg.Ask(date, description);
    // One request on opening for picture 1, then 2, 3, 2 and 1 while stepping. The click on the
    // disabled button adds none, and going back asks again because earlier thumbnails are not
    // kept.
    EXPECT_EQ(source.calls, 5);
}

TEST_F(PromptDlgTest, NavigationHiddenOrDisabled)
{
    FakeTransferer source;
    source.AddThumbnail(1, Qt::green);
    struct Case
    {
        int pictures;
        bool navigation;
    };
    // Three pictures with navigation off must hide the controls although there is somewhere to go.
    // One picture with navigation on shows them, but both buttons are disabled.
    for (const Case c : {Case{3, false}, Case{1, true}}) {
        SCOPED_TRACE(c.pictures);
        CPromptDlg dlg(kTitleId, nullptr);
        dlg.SetImages(Items(c.pictures), &source, c.navigation);
        WhenModal([&](QWidget* dialog) {
            for (int id : {IDC_PROMPT_PREVIOUS, IDC_PROMPT_NEXT, IDC_PROMPT_COUNTER})
                EXPECT_EQ(FindControl(dialog, id)->isVisible(), c.navigation) << id;
            if (c.navigation) {
                EXPECT_FALSE(FindControl(dialog, IDC_PROMPT_PREVIOUS)->isEnabled());
                EXPECT_FALSE(FindControl(dialog, IDC_PROMPT_NEXT)->isEnabled());
                EXPECT_EQ(FindControl<QLabel>(dialog, IDC_PROMPT_COUNTER)->text(), "1 / 1");
            }
            Click(dialog, IDOK);
        });
        OleDate date = m_given;
        std::string description;
        EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    }
}

TEST_F(PromptDlgTest, MissingThumbnailShowsACross)
{
    FakeTransferer source;  // no thumbnails at all
    CPromptDlg dlg(kTitleId, nullptr);
    dlg.SetImages(Items(1), &source, false);
    WhenModal([](QWidget* dialog) {
        QWidget* frame = FindControl(dialog, IDC_PROMPT_PREVIEW_FRAME);
        QWidget* preview = FindControl(dialog, IDC_PROMPT_PREVIEW);
        EXPECT_FALSE(preview->isVisible());
        // Renders the frame to an image so that the drawn cross can be checked pixel by pixel.
        const QImage shot = frame->grab().toImage();
        const QRect r = frame->rect();
        EXPECT_GE(r.width(), 200);
        EXPECT_EQ(shot.pixelColor(r.topLeft()), QColor(Qt::black));
        EXPECT_EQ(shot.pixelColor(r.bottomRight()), QColor(Qt::black));
        // Both diagonals cross in the middle; a little off them the window colour shows.
        bool crossed = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                crossed |= shot.pixelColor(r.center() + QPoint(dx, dy)) == QColor(Qt::black);
        EXPECT_TRUE(crossed);
        // Ten pixels straight below the centre lies between the two diagonals, so black there
        // would mean a filled area and not a cross.
        EXPECT_NE(shot.pixelColor(r.center() + QPoint(0, 10)), QColor(Qt::black));
        Click(dialog, IDOK);
    });
    OleDate date = m_given;
    std::string description;
    dlg.Ask(date, description);
}

TEST_F(PromptDlgTest, HistoryIsSharedBetweenDialogs)
{
    // Opens a fresh dialog each time, so whatever one call sees of an earlier one came through the
    // saved profile. The entries and text are captured before typing and thus show the state left
    // by the previous call; a null pointer skips the capture.
    const auto ask = [&](const char* typed, std::vector<std::string>* entriesSeen,
                         std::string* textSeen) {
        CPromptDlg dlg(kTitleId, nullptr);
        WhenModal([&](QWidget* dialog) {
            if (entriesSeen) *entriesSeen = Description(dialog)->Entries();
            if (textSeen) *textSeen = Description(dialog)->Text();
            Description(dialog)->setEditText(typed);
            Click(dialog, IDOK);
        });
        OleDate date = m_given;
        std::string description;
        EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    };
    ask("Trip", nullptr, nullptr);
    ask("Party", nullptr, nullptr);
    std::vector<std::string> entries;
    std::string text;
    ask("trip", &entries, &text);
    EXPECT_EQ(entries, (std::vector<std::string>{"Party", "Trip"}));
    EXPECT_EQ(text, "Party") << "the last text is restored";
    ask("x", &entries, &text);
    // "trip" matched the older "Trip" regardless of case: it replaced that entry and moved to the
    // front, giving two entries and not three. The newest spelling is kept.
    EXPECT_EQ(entries, (std::vector<std::string>{"trip", "Party"}));
}

TEST_F(PromptDlgTest, HistoryKeepsTwentyOneEntries)
{
    for (int i = 0; i < 25; ++i)
        app.WriteProfileString(kPromptHistorySection, kPromptHistoryPrefix + std::to_string(i),
                               "Old " + std::to_string(i));
    CPromptDlg dlg(kTitleId, nullptr);
    size_t loaded = 0;
    WhenModal([&](QWidget* dialog) {
        loaded = Description(dialog)->Entries().size();
        Description(dialog)->setEditText("New");
        Click(dialog, IDOK);
    });
    OleDate date = m_given;
    std::string description;
    EXPECT_EQ(dlg.Ask(date, description), PromptConfirmed);
    // The limit applies when saving, not when loading: all 25 stored entries are offered.
    EXPECT_EQ(loaded, 25u);
    EXPECT_EQ(Stored(0), "New");
    // Saving puts "New" in slot 0 and moves "Old 0" to "Old 19" into slots 1 to 20, which makes 21
    // entries. "Old 20" is overwritten and lost.
    EXPECT_EQ(Stored(20), "Old 19");
    // Slots beyond the limit are neither rewritten nor deleted, so they still hold their first
    // texts.
    for (int i = 21; i < 25; ++i) EXPECT_EQ(Stored(i), "Old " + std::to_string(i));
}

TEST(StringPromptSelectionTest, SelectsTheNamePart)
{
    struct Case
    {
        const char* text;
        bool namePart;
        int end;
    };
    // The selection ends before the last dot: in "archive.tar.gz" that dot is at 11. A dot in a
    // folder name does not count, so "dir.d/file" is selected to its full length of 10. The folder
    // itself stays in the selection: "dir/file.jpg" ends at 8. Without the name-part flag the
    // whole text is taken, 9 for "photo.jpg".
    const Case cases[] = {
        {"photo.jpg", true, 5},  {"archive.tar.gz", true, 11}, {"noext", true, 5},
        {"photo.jpg", false, 9}, {"dir.d/file", true, 10},     {"dir/file.jpg", true, 8},
        {"", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CStringPromptDlg::SelectionEnd(QString::fromUtf8(c.text), c.namePart), c.end)
            << c.text;
}

TEST_F(PromptDlgTest, StringPromptRoundTrip)
{
    {
        CStringPromptDlg dlg(kTitleId, "archive.tar.gz", true, nullptr);
        WhenModal([](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), ResText(kTitleId));
            auto* edit = FindControl<QLineEdit>(dialog, IDC_STRING_PROMPT_TEXT);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(dialog->focusWidget(), edit);
            // Typing now replaces the name and leaves the final ".gz" alone.
            EXPECT_EQ(edit->selectedText(), "archive.tar");
            edit->setText("  new name ");
            Click(dialog, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        // The text comes back exactly as typed, with its outer spaces; trimming is left to the
        // caller.
        EXPECT_EQ(dlg.Text(), "  new name ");
    }
    {
        CStringPromptDlg dlg(kTitleId, "Album", true, nullptr);
        WhenModal([](QWidget* dialog) {
            auto* edit = FindControl<QLineEdit>(dialog, IDC_STRING_PROMPT_TEXT);
            EXPECT_EQ(edit->selectedText(), "Album");
            edit->setText("Other");
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // After Cancel, Text() still gives the starting text, not what was in the edit field.
        EXPECT_EQ(dlg.Text(), "Album");
    }
}

TEST_F(PromptDlgTest, DateTimePromptRoundTrip)
{
    CSelectDateTimeDlg dlg(nullptr);
    // The two values differ in every part, so a picker filled from the wrong one would show. The
    // date picker uses only the day of m_date, and the time picker only the clock time of m_time.
    dlg.m_date = OleDate::FromParts(2015, 1, 2, 3, 4, 5);
    dlg.m_time = OleDate::FromParts(2016, 6, 7, 8, 9, 10);
    WhenModal([](QWidget* dialog) {
        auto* date = FindControl<QDateEdit>(dialog, IDC_SELECT_DATE);
        auto* time = FindControl<QTimeEdit>(dialog, IDC_SELECT_TIME);
        ASSERT_TRUE(date && time);
        EXPECT_EQ(date->date(), QDate(2015, 1, 2));
        EXPECT_EQ(time->time(), QTime(8, 9, 10));
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);

    // The same dialog object is opened a second time, so it needs a newly queued action.
    WhenModal([](QWidget* dialog) {
        FindControl<QDateEdit>(dialog, IDC_SELECT_DATE)->setDate(QDate(2020, 2, 29));
        FindControl<QTimeEdit>(dialog, IDC_SELECT_TIME)->setTime(QTime(13, 14, 15));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // After OK, m_date should be 2020-02-29 with its old time 03:04:05, and m_time the old day
    // 2016-06-07 with 13:14:15.
    const std::tm date = Parts(dlg.m_date);
    EXPECT_EQ(date.tm_year + 1900, 2020);
    EXPECT_EQ(date.tm_mon + 1, 2);
    EXPECT_EQ(date.tm_mday, 29);
    const std::tm time = Parts(dlg.m_time);
    EXPECT_EQ(time.tm_hour, 13);
    EXPECT_EQ(time.tm_min, 14);
    EXPECT_EQ(time.tm_sec, 15);
    // Each keeps the half it was not asked for.
    EXPECT_EQ(date.tm_hour, 3);
    EXPECT_EQ(time.tm_mday, 7);
}

// The description prompt over a card shows a movie's ".thm" picture, read off the window's
// thread; stepping away before it comes leaves the preview to the picture now shown.
TEST_F(PromptDlgTest, CardPicturesComeFromTheFullLoaderOffTheWindowsThread)
{
    QTemporaryDir card;
    ASSERT_TRUE(card.isValid());
    const std::string root = card.path().toStdString();
    TransferItemList items(2);
    items[0].source = root + "/MVI_0001.AVI";
    items[1].source = root + "/MVI_0002.AVI";
    const QColor colours[] = {Qt::red, Qt::blue};
    for (size_t i = 0; i < items.size(); ++i) {
        QFile bytes(QString::fromStdString(items[i].source));
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly));
        // The content is no real movie, so a picture in the preview can only have come from the
        // companion file.
        bytes.write("no player opens this");
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(colours[i]);
        // Drops the three letters of the extension and keeps the dot: "MVI_0001.AVI" becomes
        // "MVI_0001.THM".
        const std::string companion = items[i].source.substr(0, items[i].source.size() - 3) + "THM";
        ASSERT_TRUE(picture.save(QString::fromStdString(companion), "JPEG", 90));
    }

    CTransfererDOS dos;
    CPromptDlg dlg(kTitleId, nullptr);
    dlg.SetImages(items, &dos, true);
    // Atomic because the maker may run on another thread than the one that reads the count at the
    // end.
    std::atomic<int> onWindowThread{0};
    QThread* const windowThread = QThread::currentThread();
    // Wraps the real loader only to note which thread calls it. It runs away from the window's
    // thread, so it must not touch any widget.
    dlg.SetCardThumbnailMaker([&](const std::string& path) {
        if (QThread::currentThread() == windowThread) ++onWindowThread;
        return CTransfererDOS::MakeThumbnail(path);
    });
    QColor first, second;
    WhenModal([&](QWidget* dialog) {
        auto* preview = FindControl<CImagePreview>(dialog, IDC_PROMPT_PREVIEW);
        auto* next = FindControl<QPushButton>(dialog, IDC_PROMPT_NEXT);
        ASSERT_TRUE(preview && next);
        // Waits for the preview to receive a picture. The action itself runs inside the dialog's
        // event loop, so events must be processed here by hand, or a result sent to this thread
        // could not arrive. After ten seconds it gives up and returns an invalid colour.
        const auto shown = [&] {
            QElapsedTimer clock;
            clock.start();
            while (preview->Image().isNull() && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const QImage image = preview->Image();
            return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
        };
        first = shown();
        next->click();
        // This wait works only because stepping clears the preview. If the first picture stayed,
        // shown() would return at once with red and the checks on the second colour would fail.
        second = shown();
        EXPECT_TRUE(preview->isVisible());
        Click(dialog, IDOK);
    });
    OleDate date = m_given;
    std::string description;
    dlg.Ask(date, description);
    EXPECT_EQ(onWindowThread.load(), 0);
    // JPEG is lossy, so pure red and blue come back slightly changed; limits are used in place of
    // exact colours. An invalid colour has zero in each channel and fails the lower limits.
    EXPECT_GT(first.red(), 200);
    EXPECT_LT(first.blue(), 60);
    EXPECT_GT(second.blue(), 200);
    EXPECT_LT(second.red(), 60);
}
