// The web colour picker: the five colours of a gallery's pages (background, text, link, active
// link, visited link), each chosen by name or "#RRGGBB" in an editable list of the named web
// colours or with a colour button, the two kept in step, over a live sample of all five.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class CColorButton;
class QComboBox;
class QTextEdit;

inline constexpr int IDD_WEB_COLORS = 2088;
inline constexpr int kWebColorCount = 5;
// The lists, one per colour in the order of the colours.
inline constexpr std::array<int, kWebColorCount> kWebColorListIds = {1424, 1425, 1426, 1427, 1428};
inline constexpr std::array<int, kWebColorCount> kWebColorButtonIds = {1430, 1431, 1433, 1434,
                                                                       1435};
inline constexpr int IDC_WEB_COLORS_SAMPLE = 1553;

class CWebColorsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CWebColorsDlg(QWidget* parent);

    // Background, text, link, active link, visited link: set before the dialog is shown, read
    // after it ended with OK. A text that is neither a name nor a colour is passed back as
    // typed.
    std::array<std::string, kWebColorCount> colors;

    // Redraws the sample from the buttons' colours.
    void UpdatePreview();

    // Whether the button shows no colour, since its list holds no colour text.
    bool IsAutomatic(int index) const { return m_automatic[index]; }
    CColorButton* Button(int index) const { return m_buttons[index]; }
    QComboBox* List(int index) const { return m_lists[index]; }
    QTextEdit* Sample() const { return m_sample; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Fills the lists from the colour texts (once, when first shown).
    void Open();
    void ListsToButtons();
    void ButtonsToLists();

    std::array<QComboBox*, kWebColorCount> m_lists{};
    std::array<CColorButton*, kWebColorCount> m_buttons{};
    std::array<bool, kWebColorCount> m_automatic{};
    QTextEdit* m_sample = nullptr;
    bool m_opened = false;
    bool m_updating = false;
};
