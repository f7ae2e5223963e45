/*
 * Moves a combo box's entries and edit text between the widget and the application's profile
 * settings. LoadHistory has to come before SaveHistory, because it supplies the section and
 * prefix, and an empty prefix makes saving do nothing. AddToHistory changes only the widget, so a
 * new entry reaches the settings at the next SaveHistory.
 */
#include "main/core/ui/HistoryCombo.h"

#include <QLineEdit>

#include "framework/QvApp.h"

CHistoryCombo::CHistoryCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // The history is kept in its own order; typing Return must not add entries by itself.
    setInsertPolicy(QComboBox::NoInsert);
    setDuplicatesEnabled(true);
}

// A negative count becomes 0, and even then SaveHistory writes the first entry.
void CHistoryCombo::SetMaxHistoryItems(int count) { m_maxHistoryItems = count < 0 ? 0 : count; }

void CHistoryCombo::LoadHistory(const std::string& section, const std::string& keyPrefix,
                                bool restoreLastText)
{
    m_section = section;
    m_keyPrefix = keyPrefix;
    CqvApp* app = CqvApp::Current();
    if (!app) return;
    // The text stays as it is unless the stored last text replaces it.
    const QString text = currentText();
    clear();
    for (int index = 0;; ++index) {
        const std::string value =
            app->GetProfileString(section, keyPrefix + std::to_string(index), std::string());
        if (value.empty()) break;
        addItem(QString::fromStdString(value));
    }
    // Adding the first item to an empty combo box selects it and fills the edit field, so the
    // selection is dropped before the old text is put back.
    setCurrentIndex(-1);
    setEditText(text);
    if (!restoreLastText) return;
    const std::string last = app->GetProfileString(section, keyPrefix, std::string());
    if (last.empty()) return;
    const QString lastText = QString::fromStdString(last);
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(lastText, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    }
    setEditText(lastText);
}

void CHistoryCombo::SaveHistory()
{
    CqvApp* app = CqvApp::Current();
    if (!app || m_keyPrefix.empty()) return;
    // With the default limit of 10 and 15 entries, numbers 0 to 10 are written.
    const int written = std::min(count(), m_maxHistoryItems + 1);
    for (int i = 0; i < written; ++i)
        app->WriteProfileString(m_section, m_keyPrefix + std::to_string(i),
                                itemText(i).toStdString());
    app->WriteProfileString(m_section, m_keyPrefix, Text());
}

int CHistoryCombo::AddToHistory(const std::string& text)
{
    const QString entry = QString::fromStdString(text).trimmed();
    if (entry.isEmpty()) return -1;
    insertItem(0, entry);
    // Runs from the end so that a removal does not shift the rows still to be checked, and stops
    // before row 0, the new entry. Adding "b" to "a", "B" leaves "b", "a".
    for (int i = count() - 1; i > 0; --i) {
        if (itemText(i).compare(entry, Qt::CaseInsensitive) == 0) removeItem(i);
    }
    setCurrentIndex(0);
    // Selecting an entry whose text equals the edit text leaves the edit text as it was.
    setEditText(entry);
    return 0;
}

std::string CHistoryCombo::Text() const { return currentText().toStdString(); }

void CHistoryCombo::SetText(const std::string& text)
{
    setCurrentIndex(-1);
    setEditText(QString::fromStdString(text));
}

std::vector<std::string> CHistoryCombo::Entries() const
{
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(count()));
    for (int i = 0; i < count(); ++i) entries.push_back(itemText(i).toStdString());
    return entries;
}

void CHistoryCombo::SelectAllText()
{
    if (QLineEdit* edit = lineEdit()) edit->selectAll();
}
