// The edit fields that limit what may be typed: refused characters and the maximum length of
// the alphanumeric field, typing, deleting and pasting into masks, and the symbol text a
// masked field exchanges with its record.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "main/core/ui/MaskedEdit.h"
#include "testsupport/UserInput.h"

namespace {

const std::string kDateMask = "####/##/##";
const std::string kTimeMask = "##:##:##\u00B1####";

std::unique_ptr<CAMSMaskedEdit> TimeEdit()
{
    auto edit = std::make_unique<CAMSMaskedEdit>(nullptr, kTimeMask);
    edit->AddSymbol(U'\u00B1', IsPlusOrMinus);
    return edit;
}

// Every character from 32 to 255 that is not a letter: what a field for letters only refuses.
std::u32string NonLetters()
{
    std::u32string refused;
    for (char32_t c = 32; c <= 255; ++c)
        if (!QChar(static_cast<char16_t>(c)).isLetter()) refused.push_back(c);
    return refused;
}

// Types the text key by key; characters beyond ASCII come as their Latin-1 keys do.
void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(widget, static_cast<char>(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()),
                                QString(c), Qt::NoModifier);
    }
}

// Drops the text on the field as a drag from another program does.
void DropText(QLineEdit* edit, const QString& text)
{
    QMimeData data;
    data.setText(text);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(edit, &enter);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(edit, &drop);
}

// Opens the field's context menu as a right click does and picks its Paste entry.
void PasteFromContextMenu(QLineEdit* edit)
{
    bool picked = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || picked) return;
        picked = true;
        QAction* paste = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(QLineEdit::tr("&Paste"))) paste = action;
        EXPECT_NE(paste, nullptr);
        if (paste) paste->trigger();
        menu->close();
    });
    poll.start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &event);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return picked; }));
}

TEST(AlphanumericEditTest, TypingNeverInsertsARefusedCharacterNorPassesTheMaximum)
{
    struct Case
    {
        const char* name;
        bool defaultRefused;
        std::u32string refused;  // when not the default
        int maxLength;
        QString typed;
        QString shown;
    };
    const Case cases[] = {
        {"the ten refused by default", true, U"", 0, QStringLiteral("a%b'c*d\"e+f?g>h<i:j\\k"),
         QStringLiteral("abcdefghijk")},
        {"maximum length", true, U"", 5, QStringLiteral("abcdefg"), QStringLiteral("abcde")},
        {"refused cleared", false, U"", 0, QStringLiteral("%'*:\\"), QStringLiteral("%'*:\\")},
        {"letters only", false, NonLetters(), 3, QStringLiteral("d1e u!x"), QStringLiteral("deu")},
        {"a refused accented letter", false, U"\u00E9", 0, QStringLiteral("caf\u00E9s"),
         QStringLiteral("cafs")},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CAMSAlphanumericEdit edit(nullptr, 0);
        if (!row.defaultRefused) edit.SetInvalidCharacters(row.refused);
        edit.SetMaxCharacters(row.maxLength);
        Type(&edit, row.typed);
        EXPECT_EQ(edit.text(), row.shown);
    }
    CAMSAlphanumericEdit edit(nullptr, 4);
    EXPECT_EQ(edit.maxLength(), 4);
    edit.SetMaxCharacters(0);
    EXPECT_EQ(edit.maxLength(), 32767);
    EXPECT_EQ(edit.InvalidCharacters(), U"%'*\"+?><:\\");
}

TEST(AlphanumericEditTest, PastedTextLosesOnlyItsRefusedCharacters)
{
    CAMSAlphanumericEdit edit(nullptr, 0);
    QSignalSpy edited(&edit, &QLineEdit::textEdited);
    QApplication::clipboard()->setText(QStringLiteral("ab:c*d"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("abcd"));
    EXPECT_EQ(edited.count(), 1);  // the page sees the user's edit

    // The refused characters go before the maximum length counts; the selection is replaced.
    edit.SetMaxCharacters(5);
    edit.setSelection(1, 2);
    QApplication::clipboard()->setText(QStringLiteral("?X?Y?Z"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("aXYZd"));

    edit.clear();
    QApplication::clipboard()->setText(QStringLiteral("<menu>"));
    PasteFromContextMenu(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("menu"));
    edit.clear();
    DropText(&edit, QStringLiteral("\"drop\""));
    EXPECT_EQ(edit.text(), QStringLiteral("drop"));

    // A value the program puts in shows as it stands: a stored text is never altered by
    // loading it.
    edit.setText(QStringLiteral("a:b"));
    EXPECT_EQ(edit.text(), QStringLiteral("a:b"));
}

// A byte limit counts the UTF-8 the value will be stored as: typing a character that would pass
// it is refused (a shorter one still fits), pasting, dropping and the context menu's paste cut
// the text before the first character that would pass it, never inside one. A stored value the
// program sets is shown whole, and then takes nothing more.
TEST(AlphanumericEditTest, ByteLimitCountsUtf8AndCutsAtACharacterBoundary)
{
    CAMSAlphanumericEdit edit(nullptr, 0, "");
    edit.SetMaxCharacters(5);
    edit.SetMaxBytes(5);
    EXPECT_EQ(edit.MaxBytes(), 5);
    // "ab" and "é" take four bytes; a second "é" (two bytes) would make six, "c" fits.
    Type(&edit, QStringLiteral("ab\u00E9\u00E9c\u00E9"));
    EXPECT_EQ(edit.text(), QStringLiteral("ab\u00E9c"));
    EXPECT_EQ(edit.text().toUtf8().size(), 5);

    // The selection makes room: two bytes selected take one "é".
    edit.setSelection(0, 2);
    Type(&edit, QStringLiteral("\u00E9\u00E9"));
    EXPECT_EQ(edit.text(), QStringLiteral("\u00E9\u00E9c"));

    // Pasted, dropped and menu-pasted text is cut before the character that would not fit:
    // "€" takes three bytes, "😀" four (two UTF-16 units).
    const struct
    {
        const char* name;
        std::function<void(CAMSAlphanumericEdit&)> insert;
    } ways[] = {
        {"keys",
         [](CAMSAlphanumericEdit& e) { QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier); }},
        {"menu", [](CAMSAlphanumericEdit& e) { PasteFromContextMenu(&e); }},
        {"drop", [](CAMSAlphanumericEdit& e) { DropText(&e, QApplication::clipboard()->text()); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        edit.setText(QString());
        QApplication::clipboard()->setText(QStringLiteral("\u20AC\U0001F600b"));
        way.insert(edit);
        EXPECT_EQ(edit.text(), QStringLiteral("\u20AC"));
        edit.setText(QString());
        QApplication::clipboard()->setText(QStringLiteral("\U0001F600\u20AC"));
        way.insert(edit);
        EXPECT_EQ(edit.text(), QStringLiteral("\U0001F600"));
    }

    // A longer stored value stays whole; typing adds nothing, deleting works.
    edit.setText(QStringLiteral("\u00E9\u00E9\u00E9"));
    edit.end(false);
    Type(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("\u00E9\u00E9\u00E9"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    Type(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("\u00E9\u00E9x"));
}

TEST(MaskedEditTest, TypingLaysCharactersIntoTheMask)
{
    struct Case
    {
        bool time;
        QString typed;
        QString shown;
        std::string symbols;
    };
    const Case cases[] = {
        {false, QStringLiteral("20261215"), QStringLiteral("2026/12/15"), "20261215"},
        // A literal shows only once a character follows it.
        {false, QStringLiteral("2026"), QStringLiteral("2026"), "2026"},
        {false, QStringLiteral("20261"), QStringLiteral("2026/1"), "20261"},
        {false, QStringLiteral("2a0/2-6 "), QStringLiteral("2026"), "2026"},
        {false, QStringLiteral("2026121599"), QStringLiteral("2026/12/15"), "20261215"},
        {true, QStringLiteral("123000+0100"), QStringLiteral("12:30:00+0100"), "123000+0100"},
        {true, QStringLiteral("123000-0530"), QStringLiteral("12:30:00-0530"), "123000-0530"},
        // Only a sign goes where the sign stands.
        {true, QStringLiteral("123000*0100"), QStringLiteral("12:30:00"), "123000"},
        {true, QStringLiteral("123000++0100"), QStringLiteral("12:30:00+0100"), "123000+0100"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.typed.toStdString());
        auto edit = row.time ? TimeEdit() : std::make_unique<CAMSMaskedEdit>(nullptr, kDateMask);
        QSignalSpy edited(edit.get(), &QLineEdit::textEdited);
        QTest::keyClicks(edit.get(), row.typed);
        EXPECT_EQ(edit->text(), row.shown);
        EXPECT_EQ(edit->GetSymbolText(), row.symbols);
        EXPECT_GE(edited.count(), 1);
    }
}

TEST(MaskedEditTest, DeletingAndOverwritingKeepTheMask)
{
    CAMSMaskedEdit edit(nullptr, kDateMask);
    QTest::keyClicks(&edit, "202612");
    EXPECT_EQ(edit.text(), QStringLiteral("2026/12"));
    // Backspace takes the last character, and the literal before it goes with it.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("2026/1"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("2026"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("202"));

    // Inside the text a typed character replaces the one after the cursor, past the literal.
    edit.SetSymbolText("20261215");
    edit.setCursorPosition(4);
    QTest::keyClicks(&edit, "03");
    EXPECT_EQ(edit.text(), QStringLiteral("2026/03/15"));
    // Delete closes the gap; Backspace before a literal takes the character before it.
    edit.setCursorPosition(5);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), QStringLiteral("2026/31/5"));
    edit.setCursorPosition(5);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("2023/15"));
    // Typing over a selection replaces it.
    edit.selectAll();
    QTest::keyClicks(&edit, "1999");
    EXPECT_EQ(edit.text(), QStringLiteral("1999"));

    // A character that moves to a position that refuses it ends the text there.
    auto time = TimeEdit();
    time->SetSymbolText("123000+0100");
    time->setCursorPosition(0);
    QTest::keyClick(time.get(), Qt::Key_Delete);
    EXPECT_EQ(time->text(), QStringLiteral("23:00:0"));
}

TEST(MaskedEditTest, SymbolTextRoundTripsAndStopsAtTheFirstRefusedCharacter)
{
    struct Case
    {
        bool time;
        std::string field;
        QString shown;
        std::string stored;
    };
    const Case cases[] = {
        {false, "20261215", QStringLiteral("2026/12/15"), "20261215"},
        {false, "", QString(), ""},
        {false, "2026", QStringLiteral("2026"), "2026"},
        {false, "2026x215", QStringLiteral("2026"), "2026"},
        {false, "x0261215", QString(), ""},
        {false, "202612159", QStringLiteral("2026/12/15"), "20261215"},
        {true, "123000+0100", QStringLiteral("12:30:00+0100"), "123000+0100"},
        {true, "1230000100", QStringLiteral("12:30:00"), "123000"},
        {true, "12", QStringLiteral("12"), "12"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.field);
        auto edit = row.time ? TimeEdit() : std::make_unique<CAMSMaskedEdit>(nullptr, kDateMask);
        QSignalSpy edited(edit.get(), &QLineEdit::textEdited);
        edit->SetSymbolText(row.field);
        EXPECT_EQ(edit->text(), row.shown);
        EXPECT_EQ(edit->GetSymbolText(), row.stored);
        EXPECT_EQ(edited.count(), 0);  // loading is not the user's edit
    }

    // Storing scans the shown text against the mask: literals dropped, whatever stands there.
    struct Shown
    {
        bool time;
        QString text;
        std::string stored;
    };
    const Shown shownCases[] = {
        {false, QStringLiteral("2026/1x/15"), "20261"},
        {false, QStringLiteral("2026-12-15"), "20261215"},
        {true, QStringLiteral("12:30:00+0100"), "123000+0100"},
        {true, QStringLiteral("12:30:00 0100"), "123000"},
    };
    for (const Shown& row : shownCases) {
        SCOPED_TRACE(row.text.toStdString());
        auto edit = row.time ? TimeEdit() : std::make_unique<CAMSMaskedEdit>(nullptr, kDateMask);
        edit->setText(row.text);
        EXPECT_EQ(edit->GetSymbolText(), row.stored);
    }

    // Without a mask the field takes any text.
    CAMSMaskedEdit plain;
    QTest::keyClicks(&plain, "a:b/1");
    EXPECT_EQ(plain.GetSymbolText(), "a:b/1");
    plain.SetSymbolText("x\u00E9");
    EXPECT_EQ(plain.text(), QStringLiteral("x\u00E9"));
}

TEST(MaskedEditTest, PastingAWholeTextLaysItIntoTheMask)
{
    struct Case
    {
        bool time;
        QString pasted;
        QString shown;
    };
    const Case cases[] = {
        {false, QStringLiteral("2026/12/15"), QStringLiteral("2026/12/15")},
        {false, QStringLiteral("20261215"), QStringLiteral("2026/12/15")},
        {false, QStringLiteral(" 2026-12-15 10:00"), QStringLiteral("2026/12/15")},
        {true, QStringLiteral("12:30:00+0100"), QStringLiteral("12:30:00+0100")},
        {true, QStringLiteral("nothing"), QString()},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.pasted.toStdString());
        auto edit = row.time ? TimeEdit() : std::make_unique<CAMSMaskedEdit>(nullptr, kDateMask);
        QApplication::clipboard()->setText(row.pasted);
        QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), row.shown);
    }

    // Through the context menu, over a selection, and dropped.
    CAMSMaskedEdit edit(nullptr, kDateMask);
    edit.SetSymbolText("19990101");
    edit.selectAll();
    QApplication::clipboard()->setText(QStringLiteral("20261215"));
    PasteFromContextMenu(&edit);
    EXPECT_EQ(edit.text(), QStringLiteral("2026/12/15"));
    edit.clear();
    DropText(&edit, QStringLiteral("20270101"));
    EXPECT_EQ(edit.text(), QStringLiteral("2027/01/01"));
}

}  // namespace
