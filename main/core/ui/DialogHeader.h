// A band at the top of a dialog with an icon, a bold title and a description, and the helper
// that adds one to a dialog (moving its controls down and growing it by the band's height).
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <string>

// Control id of the header that AddDialogHeader creates.
inline constexpr int IDC_DIALOG_HEADER = 1056;
// Icon of most dialogs, used when the header is given none.
inline constexpr int IDI_DIALOG_HEADER_DEFAULT = 500;

class CDialogHeader : public QWidget
{
    Q_OBJECT
public:
    enum Alignment
    {
        AlignLeft = 0,
        AlignCenter = 1,
        AlignRight = 2
    };

    explicit CDialogHeader(QWidget* parent = nullptr);

    void SetControlId(int id) { m_controlId = id; }
    // Point sizes; the fonts are made again at the next paint.
    void SetFontSizes(float titleSize, float descriptionSize);
    void SetFontName(const std::string& name);
    // The height becomes the largest of the minimum and what icon and texts need.
    void SetHeaderHeight(int minimum);
    void SetIconMargin(int margin);  // at least 2
    void SetTextMargin(int margin);  // at least 2
    void SetDescriptionIndent(int indent);
    void SetAlignment(Alignment alignment);
    void SetReserveIconSpace(bool reserve);
    // Loads the icon from the current resource library; an id without an icon clears it.
    void SetIcon(int iconId);
    void SetTitle(const std::string& title);
    void SetDescription(const std::string& description);
    void SetBackgroundColor(const QColor& color);

    int HeaderHeight() const { return m_height; }
    int ControlIdValue() const { return m_controlId; }
    const QString& Title() const { return m_title; }
    const QString& Description() const { return m_description; }
    bool HasIcon() const { return !m_icon.isNull(); }
    // The font the description is drawn in: the title's bold font when the title is empty.
    QFont DescriptionDrawFont();

    // Grows the dialog by the header's height and places the header across its top.
    void CreateInDialog(QWidget* dialog);
    // Moves every other control of the dialog down by the header's height.
    void MoveControlsDown(QWidget* dialog);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void MakeFonts();

    int m_controlId = 0;
    float m_titleSize = 15.0f;
    float m_descriptionSize = 13.0f;
    int m_height = 60;
    int m_iconWidth = 32;
    int m_iconHeight = 32;
    int m_bottomBorder = 1;
    int m_rightInset = 1;
    int m_iconMargin = 5;
    int m_textMargin = 10;
    int m_descriptionIndent = 10;
    Alignment m_alignment = AlignLeft;
    bool m_fontsReady = false;
    bool m_reserveIconSpace = true;
    QPixmap m_icon;
    QFont m_titleFont;
    QFont m_descriptionFont;
    QString m_title;
    QString m_description;
    QString m_fontName = QStringLiteral("MS Shell Dlg");
    QColor m_background;
};

// Adds a header to the dialog: icon (-1: icon 500), title text (-1: the dialog's own title)
// and description text (-1: none) by number. Screens 600 pixels high or less get no header.
// A CResizableDlg gets the enlarged size as its new minimum. The dialog is centred. True when
// a header was added.
bool AddDialogHeader(QWidget* dialog, CDialogHeader* header, int iconId, int titleId,
                     int descriptionId);
bool AddDialogHeaderFromWindow(QWidget* dialog, CDialogHeader* header, int descriptionId);

namespace detail {
// AddDialogHeader for a primary screen of the given height.
bool AddDialogHeaderForScreen(int screenHeight, QWidget* dialog, CDialogHeader* header, int iconId,
                              int titleId, int descriptionId);
}  // namespace detail
