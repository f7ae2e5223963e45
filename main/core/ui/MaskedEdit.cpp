#include "main/core/ui/MaskedEdit.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace {

constexpr int kNoLimit = 32767;  // QLineEdit's own default maximum

std::u32string ToU32(const QString& text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

QString FromU32(const std::u32string& text)
{
    return QString::fromUcs4(text.data(), static_cast<qsizetype>(text.size()));
}

// Code points before the UTF-16 position pos of text.
size_t CodePointsBefore(const QString& text, int pos)
{
    return ToU32(text.left(std::max(pos, 0))).size();
}

// The UTF-16 position of code point index of text (its end when past it).
int Utf16Position(const std::u32string& text, size_t index)
{
    return static_cast<int>(FromU32(text.substr(0, std::min(index, text.size()))).size());
}

// The entry of a line edit's standard context menu that Qt names so: by its object name where
// Qt gives one, else by the line edit's own (translated) caption, without its shortcut.
QAction* FindMenuAction(QMenu* menu, const QString& objectName, const char* lineEditCaption)
{
    if (auto* named = menu->findChild<QAction*>(objectName)) return named;
    const QString caption = QLineEdit::tr(lineEditCaption);
    for (QAction* action : menu->actions())
        if (action->text().section(QLatin1Char('\t'), 0, 0) == caption) return action;
    return nullptr;
}

// Routes what reaches an edit field past its key handler: pasting from the context menu,
// dropped text and input-method text all go through insertText, so the field's own rules
// decide what is inserted. The text a program sets is left alone: a stored value shows as it
// stands.
class InputRouter : public QObject
{
public:
    using Inserter = std::function<void(const QString&)>;
    using Needed = std::function<bool(const QString&)>;

    // needed: whether text must go through insertText (false: the line edit inserts it).
    InputRouter(QLineEdit* edit, Inserter insertText, Needed needed)
        : QObject(edit), m_edit(edit), m_insert(std::move(insertText)), m_needed(std::move(needed))
    {
        edit->installEventFilter(this);
    }

    void PasteClipboard()
    {
        if (m_edit->isReadOnly()) return;
        m_insert(QGuiApplication::clipboard()->text());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit) return false;
        switch (event->type()) {
            case QEvent::ContextMenu: {
                auto* menuEvent = static_cast<QContextMenuEvent*>(event);
                // The line edit's own menu, shown as it shows it (the menu goes when closed, or
                // with the field), with its paste taken over.
                QMenu* menu = m_edit->createStandardContextMenu();
                menu->setAttribute(Qt::WA_DeleteOnClose);
                if (auto* paste = FindMenuAction(menu, QStringLiteral("edit-paste"), "&Paste")) {
                    QObject::disconnect(paste, &QAction::triggered, nullptr, nullptr);
                    connect(paste, &QAction::triggered, this, [this] { PasteClipboard(); });
                }
                RewireMenu(menu);
                menu->popup(menuEvent->globalPos());
                return true;
            }
            case QEvent::Drop: {
                auto* drop = static_cast<QDropEvent*>(event);
                if (!drop->mimeData() || !drop->mimeData()->hasText()) return false;
                const QString text = drop->mimeData()->text();
                if (!m_needed(text)) return false;
                if (m_edit->isReadOnly()) {
                    drop->ignore();
                    return true;
                }
                m_edit->deselect();
                m_edit->setCursorPosition(m_edit->cursorPositionAt(drop->position().toPoint()));
                m_insert(text);
                // Taken as a copy so that a move does not remove the text at its source.
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
                return true;
            }
            case QEvent::InputMethod: {
                auto* input = static_cast<QInputMethodEvent*>(event);
                const QString commit = input->commitString();
                if (commit.isEmpty() || !m_needed(commit)) return false;
                input->setCommitString(QString());
                m_edit->event(input);  // the pre-edit text still shows
                m_insert(commit);
                return true;
            }
            default:
                return false;
        }
    }

    // The masked field also takes over the menu's cut and delete (see CAMSMaskedEdit).
    virtual void RewireMenu(QMenu*) {}

private:
    QLineEdit* m_edit;
    Inserter m_insert;
    Needed m_needed;
};

// The masked field's router: every inserted text and every deletion goes through the mask.
class MaskedRouter : public InputRouter
{
public:
    MaskedRouter(QLineEdit* edit, Inserter insertText, std::function<void()> cut,
                 std::function<void()> erase)
        : InputRouter(edit, std::move(insertText), [](const QString&) { return true; }),
          m_cut(std::move(cut)),
          m_erase(std::move(erase))
    {
    }

protected:
    void RewireMenu(QMenu* menu) override
    {
        if (auto* cut = FindMenuAction(menu, QStringLiteral("edit-cut"), "Cu&t")) {
            QObject::disconnect(cut, &QAction::triggered, nullptr, nullptr);
            connect(cut, &QAction::triggered, this, [this] { m_cut(); });
        }
        if (auto* erase = FindMenuAction(menu, QStringLiteral("edit-delete"), "Delete")) {
            QObject::disconnect(erase, &QAction::triggered, nullptr, nullptr);
            connect(erase, &QAction::triggered, this, [this] { m_erase(); });
        }
    }

private:
    std::function<void()> m_cut;
    std::function<void()> m_erase;
};

// The alphanumeric field's keys, ahead of the line edit's own handler: a refused character
// is not inserted, and pasting goes through the router.
class KeyFilter : public QObject
{
public:
    KeyFilter(CAMSAlphanumericEdit* edit, InputRouter* router)
        : QObject(edit), m_edit(edit), m_router(router)
    {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Paste)) {
            m_router->PasteClipboard();
            return true;
        }
        const QString text = key->text();
        if (text.isEmpty() || m_edit->isReadOnly()) return false;
        const std::u32string& refused = m_edit->InvalidCharacters();
        // Keys that insert nothing (Backspace, Tab, Return) are not held to the byte limit.
        const bool inserts = std::all_of(text.begin(), text.end(),
                                         [](QChar c) { return c.isPrint() || c.isSurrogate(); });
        bool refuse =
            inserts && m_edit->MaxBytes() > 0 && text.toUtf8().size() > m_edit->BytesLeft();
        for (char32_t c : ToU32(text)) refuse = refuse || refused.find(c) != std::u32string::npos;
        if (refuse) {
            // A refused key does nothing; taken so that the dialog does not act on it.
            key->accept();
            return true;
        }
        return false;
    }

private:
    CAMSAlphanumericEdit* m_edit;
    InputRouter* m_router;
};

bool IsAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

}  // namespace

const char* const CAMSEdit::kDefaultRefused = "%'*\"+?><:\\";

CAMSEdit::CAMSEdit(QWidget* parent) : QLineEdit(parent) {}

bool IsPlusOrMinus(char32_t c) { return c == U'+' || c == U'-'; }

// ---------------------------------------------------------------------------------------------

CAMSAlphanumericEdit::CAMSAlphanumericEdit(QWidget* parent, int maxLength,
                                           const std::string& refused)
    : CAMSEdit(parent), m_refused(ToU32(QString::fromStdString(refused)))
{
    SetMaxCharacters(maxLength);
    auto* router = new InputRouter(
        this,
        [this](const QString& text) {
            if (isReadOnly()) return;
            // insert() replaces the selection, keeps the maximum length and counts as the
            // user's edit (textEdited).
            std::u32string kept;
            // Under a byte limit the text is cut before the first character that would pass it.
            qsizetype room = m_maxBytes > 0 ? BytesLeft() : -1;
            for (char32_t c : ToU32(text)) {
                if (m_refused.find(c) != std::u32string::npos) continue;
                if (room >= 0) {
                    const qsizetype size = FromU32(std::u32string(1, c)).toUtf8().size();
                    if (size > room) break;
                    room -= size;
                }
                kept.push_back(c);
            }
            insert(FromU32(kept));
        },
        [this](const QString& text) {
            if (m_maxBytes > 0) return true;
            for (char32_t c : ToU32(text))
                if (m_refused.find(c) != std::u32string::npos) return true;
            return false;
        });
    new KeyFilter(this, router);
}

void CAMSAlphanumericEdit::SetMaxCharacters(int count)
{
    setMaxLength(count > 0 ? count : kNoLimit);
}

void CAMSAlphanumericEdit::SetMaxBytes(int bytes) { m_maxBytes = std::max(bytes, 0); }

int CAMSAlphanumericEdit::BytesLeft() const
{
    if (m_maxBytes <= 0) return kNoLimit;
    const qsizetype used = text().toUtf8().size() - selectedText().toUtf8().size();
    return static_cast<int>(std::max<qsizetype>(m_maxBytes - used, 0));
}

void CAMSAlphanumericEdit::SetInvalidCharacters(const std::u32string& refused)
{
    m_refused = refused;
}

// ---------------------------------------------------------------------------------------------
// The masked field keeps its text laid out by the mask at all times: the characters typed so
// far fill the symbol positions from the first on, each literal shows once a character
// follows it. Editing works on that list of characters: typing at the end appends, typing
// inside overwrites, deleting closes the gap (a character its new position refuses ends the
// list there).

namespace {

struct MaskLayout
{
    std::u32string mask;
    const std::vector<std::pair<char32_t, std::function<bool(char32_t)>>>* symbols;

    const std::function<bool(char32_t)>* SymbolAt(size_t pos) const
    {
        for (const auto& symbol : *symbols)
            if (symbol.first == mask[pos]) return &symbol.second;
        return nullptr;
    }
    bool IsSymbol(size_t pos) const { return SymbolAt(pos) != nullptr; }
    bool Accepts(size_t pos, char32_t c) const
    {
        const auto* accepts = SymbolAt(pos);
        return accepts && *accepts && (*accepts)(c);
    }
    // Mask positions of the symbols, in order.
    std::vector<size_t> SymbolPositions() const
    {
        std::vector<size_t> positions;
        for (size_t i = 0; i < mask.size(); ++i)
            if (IsSymbol(i)) positions.push_back(i);
        return positions;
    }
    // The longest start of chars whose characters their positions accept.
    std::u32string Valid(const std::u32string& chars) const
    {
        const std::vector<size_t> positions = SymbolPositions();
        std::u32string valid;
        for (size_t i = 0; i < chars.size() && i < positions.size(); ++i) {
            if (!Accepts(positions[i], chars[i])) break;
            valid.push_back(chars[i]);
        }
        return valid;
    }
    // The text shown for the characters (which Valid has checked).
    std::u32string Render(const std::u32string& chars) const
    {
        std::u32string text;
        size_t used = 0;
        std::u32string pendingLiterals;
        for (size_t i = 0; i < mask.size() && used < chars.size(); ++i) {
            if (IsSymbol(i)) {
                text += pendingLiterals;
                pendingLiterals.clear();
                text.push_back(chars[used++]);
            } else {
                pendingLiterals.push_back(mask[i]);
            }
        }
        return text;
    }
    // The characters at the symbol positions of a shown text, up to the first refused one.
    std::u32string Scan(const std::u32string& text) const
    {
        std::u32string chars;
        for (size_t i = 0; i < text.size() && i < mask.size(); ++i) {
            if (!IsSymbol(i)) continue;
            if (!Accepts(i, text[i])) break;
            chars.push_back(text[i]);
        }
        return chars;
    }
    // How many symbol positions lie before the text position pos (in code points).
    size_t SymbolsBefore(size_t pos) const
    {
        size_t count = 0;
        for (size_t i = 0; i < pos && i < mask.size(); ++i)
            if (IsSymbol(i)) ++count;
        return count;
    }
    // The text position just after the index-th symbol character (0: the start).
    size_t PositionAfter(size_t count) const
    {
        if (count == 0) return 0;
        size_t seen = 0;
        for (size_t i = 0; i < mask.size(); ++i)
            if (IsSymbol(i) && ++seen == count) return i + 1;
        return mask.size();
    }
};

}  // namespace

CAMSMaskedEdit::CAMSMaskedEdit(QWidget* parent, const std::string& mask) : CAMSEdit(parent)
{
    m_symbols.emplace_back(U'#', IsAsciiDigit);
    SetMask(mask);
    new MaskedRouter(
        this, [this](const QString& text) { InsertMasked(text); },
        [this] {
            if (!hasSelectedText()) return;
            QGuiApplication::clipboard()->setText(selectedText());
            EraseMasked(false);
        },
        [this] { EraseMasked(false); });
    // Anything that still changes the text outside the mask (undo, redo) is laid out again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The field's own edits are laid out already, so this does not run twice.
        if (m_mask.empty()) return;
        const MaskLayout layout{ToU32(QString::fromStdString(m_mask)), &m_symbols};
        const std::u32string shown = ToU32(text);
        const std::u32string chars = layout.Scan(shown);
        if (layout.Render(chars) != shown) ShowMasked(chars, chars.size());
    });
}

void CAMSMaskedEdit::SetMask(const std::string& mask)
{
    m_mask = mask;
    clear();
    setMaxLength(mask.empty()
                     ? kNoLimit
                     : std::max<int>(1, static_cast<int>(QString::fromStdString(mask).size())));
}

void CAMSMaskedEdit::AddSymbol(char32_t symbol, std::function<bool(char32_t)> accepts)
{
    auto found = std::find_if(m_symbols.begin(), m_symbols.end(),
                              [symbol](const auto& entry) { return entry.first == symbol; });
    if (found != m_symbols.end())
        found->second = std::move(accepts);
    else
        m_symbols.emplace_back(symbol, std::move(accepts));
    // The text shown is laid out again by the new rules.
    if (!m_mask.empty() && !text().isEmpty()) SetSymbolText(GetSymbolText());
}

std::string CAMSMaskedEdit::GetSymbolText() const
{
    if (m_mask.empty()) return text().toStdString();
    const MaskLayout layout{ToU32(QString::fromStdString(m_mask)), &m_symbols};
    return FromU32(layout.Scan(ToU32(text()))).toStdString();
}

void CAMSMaskedEdit::SetSymbolText(const std::string& symbols)
{
    if (m_mask.empty()) {
        setText(QString::fromStdString(symbols));
        return;
    }
    const MaskLayout layout{ToU32(QString::fromStdString(m_mask)), &m_symbols};
    setText(FromU32(layout.Render(layout.Valid(ToU32(QString::fromStdString(symbols))))));
}

void CAMSMaskedEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_mask.empty() || isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        InsertMasked(QGuiApplication::clipboard()->text());
    } else if (event->matches(QKeySequence::Cut)) {
        if (hasSelectedText()) {
            QGuiApplication::clipboard()->setText(selectedText());
            EraseMasked(false);
        }
    } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        EraseMasked(true);
    } else if (event->matches(QKeySequence::Delete)) {
        EraseMasked(false);
    } else {
        const QString typed = event->text();
        const bool printable =
            !typed.isEmpty() && std::all_of(typed.begin(), typed.end(),
                                            [](QChar c) { return c.isPrint() || c.isSurrogate(); });
        if (!printable || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        InsertMasked(typed);
    }
    event->accept();
}

void CAMSMaskedEdit::InsertMasked(const QString& inserted)
{
    if (isReadOnly()) return;
    const MaskLayout layout{ToU32(QString::fromStdString(m_mask)), &m_symbols};
    if (layout.mask.empty()) {
        insert(inserted);
        return;
    }
    const QString shown = text();
    const std::u32string chars = layout.Scan(ToU32(shown));
    const std::vector<size_t> positions = layout.SymbolPositions();
    const bool selection = hasSelectedText();
    size_t from = 0;
    size_t to = 0;
    if (selection) {
        from =
            std::min(layout.SymbolsBefore(CodePointsBefore(shown, selectionStart())), chars.size());
        to = std::min(layout.SymbolsBefore(CodePointsBefore(shown, selectionEnd())), chars.size());
    } else {
        from = to =
            std::min(layout.SymbolsBefore(CodePointsBefore(shown, cursorPosition())), chars.size());
    }
    // Each character goes to the next symbol position when that takes it; the mask's literals
    // of a pasted text ("2026/12/15") and refused characters are passed over.
    std::u32string taken;
    for (char32_t c : ToU32(inserted)) {
        const size_t index = from + taken.size();
        if (index >= positions.size()) break;
        if (layout.Accepts(positions[index], c)) taken.push_back(c);
    }
    if (taken.empty()) return;
    // Inside the text the characters overwrite what stands after the cursor.
    if (!selection) to = std::min(from + taken.size(), chars.size());
    const std::u32string edited = chars.substr(0, from) + taken + chars.substr(to);
    const std::u32string valid = layout.Valid(edited);
    ShowMasked(valid, std::min(from + taken.size(), valid.size()));
}

void CAMSMaskedEdit::EraseMasked(bool before)
{
    if (isReadOnly()) return;
    const MaskLayout layout{ToU32(QString::fromStdString(m_mask)), &m_symbols};
    const QString shown = text();
    const std::u32string chars = layout.Scan(ToU32(shown));
    size_t from = 0;
    size_t to = 0;
    if (hasSelectedText()) {
        from =
            std::min(layout.SymbolsBefore(CodePointsBefore(shown, selectionStart())), chars.size());
        to = std::min(layout.SymbolsBefore(CodePointsBefore(shown, selectionEnd())), chars.size());
    } else {
        const size_t at =
            std::min(layout.SymbolsBefore(CodePointsBefore(shown, cursorPosition())), chars.size());
        if (before) {
            if (at == 0) return;
            from = at - 1;
            to = at;
        } else {
            if (at >= chars.size()) return;
            from = at;
            to = at + 1;
        }
    }
    if (from >= to) return;
    // What follows closes the gap; a character its new position refuses ends the text there.
    const std::u32string valid = layout.Valid(chars.substr(0, from) + chars.substr(to));
    ShowMasked(valid, std::min(from, valid.size()));
}

void CAMSMaskedEdit::ShowMasked(const std::u32string& chars, size_t cursorSymbols)
{
    const MaskLayout layout{ToU32(QString::fromStdString(m_mask)), &m_symbols};
    const std::u32string shown = layout.Render(chars);
    const QString newText = FromU32(shown);
    const bool changed = newText != text();
    setText(newText);
    setCursorPosition(Utf16Position(shown, layout.PositionAfter(cursorSymbols)));
    // The user's edit, as if the line edit had made it: pages watch textEdited.
    if (changed) emit textEdited(newText);
}
