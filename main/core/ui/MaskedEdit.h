// Edit fields that limit what may be typed. CAMSAlphanumericEdit refuses a set of characters
// and keeps a maximum length. CAMSMaskedEdit lays the typed characters into a mask: each
// symbol position takes only what its symbol accepts, the mask's other characters are shown
// as they stand and skipped while typing ("####/##/##" shows a date as 2026/12/15).
#pragma once

#include <QLineEdit>

#include <functional>
#include <string>
#include <vector>

class CAMSEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CAMSEdit(QWidget* parent = nullptr);

    // The characters every such field of the IPTC pages refuses by default:
    // % ' * " + ? > < : and backslash.
    static const char* const kDefaultRefused;
};

class CAMSAlphanumericEdit : public CAMSEdit
{
    Q_OBJECT
public:
    // maxLength 0: no limit. refused: characters (UTF-8) that typing and pasting never insert.
    explicit CAMSAlphanumericEdit(QWidget* parent = nullptr, int maxLength = 0,
                                  const std::string& refused = kDefaultRefused);

    void SetMaxCharacters(int count);  // 0: no limit
    // The longest text in bytes of UTF-8 (0: no limit), for values stored with a byte limit:
    // typing that would pass it is refused, pasted or dropped text is cut at a character
    // boundary. A text the program sets is shown whole.
    void SetMaxBytes(int bytes);
    int MaxBytes() const { return m_maxBytes; }
    void SetInvalidCharacters(const std::u32string& refused);
    const std::u32string& InvalidCharacters() const { return m_refused; }

    // How many bytes of UTF-8 the field may still take in place of its selection.
    int BytesLeft() const;

private:
    std::u32string m_refused;
    int m_maxBytes = 0;
};

class CAMSMaskedEdit : public CAMSEdit
{
    Q_OBJECT
public:
    // An empty mask takes any text.
    explicit CAMSMaskedEdit(QWidget* parent = nullptr, const std::string& mask = "");

    // The mask: '#' stands for a digit, characters of added symbols for what they accept,
    // every other character is a literal. The text is cleared.
    void SetMask(const std::string& mask);
    const std::string& Mask() const { return m_mask; }
    // A symbol for masks set afterwards (and the present one). The mask is UTF-8; a symbol
    // character of 177 is written "\u00B1" in the mask.
    void AddSymbol(char32_t symbol, std::function<bool(char32_t)> accepts);

    // The characters at the mask's symbol positions, in order, up to the first one its
    // symbol refuses (the literals dropped); empty for an empty field.
    std::string GetSymbolText() const;
    // Lays the characters into the symbol positions in order, with the literals between them,
    // stopping when they are used up or at the first one its position refuses.
    void SetSymbolText(const std::string& symbols);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Edits through the mask: text typed or pasted at the cursor (over the selection), the
    // selection or the character before (or after) the cursor removed, and a new list of
    // symbol characters shown as the user's edit.
    void InsertMasked(const QString& text);
    void EraseMasked(bool before);
    void ShowMasked(const std::u32string& chars, size_t cursorSymbols);

    std::string m_mask;
    std::vector<std::pair<char32_t, std::function<bool(char32_t)>>> m_symbols;
};

// Accepts '+' and '-' only: the sign of a time's UTC offset.
bool IsPlusOrMinus(char32_t c);
