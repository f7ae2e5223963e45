// An editable combo box that remembers what was typed into it: its entries, newest first, are
// loaded from and saved to the settings as numbered values under one name prefix.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

class CHistoryCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit CHistoryCombo(QWidget* parent = nullptr);

    // How many entries saving keeps (it writes one more than this); default 10.
    void SetMaxHistoryItems(int count);
    int GetMaxHistoryItems() const { return m_maxHistoryItems; }

    // Replaces the entries with the values "<prefix>0", "<prefix>1" ... of the section, read
    // until the first missing or empty one. With restoreLastText the value "<prefix>" (the
    // text of the edit field at the last save), when not empty, selects the entry equal to it
    // ignoring case, or else becomes the edit text. Remembers section and prefix for saving.
    void LoadHistory(const std::string& section, const std::string& keyPrefix,
                     bool restoreLastText = true);
    // Writes the first min(entries, limit + 1) entries as "<prefix>0" ... upward, then the edit
    // text as "<prefix>". Values past those written stay as they are. Nothing without a
    // section and prefix or an application object.
    void SaveHistory();

    // Puts the text, without leading and trailing white space, at the top and selects it,
    // removing an equal entry (ignoring case) further down. Empty text is not added. Returns
    // the index of the entry (0) or -1 when nothing was added.
    int AddToHistory(const std::string& text);

    std::string Text() const;
    void SetText(const std::string& text);
    std::vector<std::string> Entries() const;
    // Selects the whole edit text.
    void SelectAllText();

private:
    int m_maxHistoryItems = 10;
    std::string m_section;
    std::string m_keyPrefix;
};
