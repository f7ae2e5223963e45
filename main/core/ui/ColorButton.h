// A button that shows a colour and lets the user change it: its menu offers the default colour
// and any other colour through the colour dialog.
#pragma once

#include <QPushButton>

#include <cstdint>

class QAction;
class QMenu;

class CColorButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CColorButton(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR values, as the settings keep them.
    uint32_t GetColor() const { return m_color; }
    void SetColor(uint32_t color);
    uint32_t GetDefaultColor() const { return m_defaultColor; }
    void SetDefaultColor(uint32_t color);
    // The texts of the two menu entries.
    void SetDefaultText(const QString& text);
    void SetCustomText(const QString& text);

    // The menu the button opens, and its two entries.
    QMenu* Menu() const { return m_menu; }
    QAction* DefaultAction() const { return m_defaultAction; }
    QAction* CustomAction() const { return m_customAction; }

    // Lets the user pick any colour, starting from the current one; the colour changes only
    // when the dialog is confirmed.
    void ChooseCustomColor();

    static QColor ToQColor(uint32_t color);
    static uint32_t FromQColor(const QColor& color);

signals:
    // The user chose a colour (the default or another one).
    void colorChosen(uint32_t color);

private:
    void ShowColor();

    uint32_t m_color = 0;
    uint32_t m_defaultColor = 0;
    QMenu* m_menu = nullptr;
    QAction* m_defaultAction = nullptr;
    QAction* m_customAction = nullptr;
};
