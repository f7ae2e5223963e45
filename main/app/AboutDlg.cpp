#include "main/app/AboutDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// Positions in the template, in pixels over the picture.
constexpr QRect kWebLinkRect(24, 112, 300, 22);
constexpr QRect kForumLinkRect(24, 138, 300, 22);
constexpr QRect kLabelRect(24, 186, 320, 20);
constexpr QRect kPlaceHolderRect(24, 210, 320, 20);
constexpr QRect kVersionRect(24, 234, 320, 20);
constexpr QRect kOkRect(370, 240, 70, 26);
constexpr QSize kDefaultSize(460, 280);

void SetTextColour(QWidget* control, const QColor& colour)
{
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    control->setPalette(palette);
}

// A label that opens its address when clicked or when Space is pressed; a failure beeps and
// says so, and the dialog stays open.
class CAboutLink : public QLabel
{
public:
    CAboutLink(QWidget* parent, std::string url) : QLabel(parent), m_url(std::move(url))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Follow();
        QLabel::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space)
            Follow();
        else
            QLabel::keyPressEvent(event);
    }

private:
    void Follow()
    {
        const int result = ShellOpenUrl(m_url);
        if (result > 32) return;
        QApplication::beep();
        const std::string reason =
            result == kShellOpenNoAssociation
                ? std::string(
                      "There is no application associated\nwith the given filename "
                      "extension.")
                : "Unknown Error (" + std::to_string(result) + ") occurred.";
        ShowMessageText(window(), "Can't open link:\n\n" + reason, MB_ICONWARNING, MB_OK);
    }

    std::string m_url;
};

QLabel* AddLabel(QWidget* parent, int id, const QRect& rect)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    label->setGeometry(rect);
    return label;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowIcon(ResIcon(IDI_ABOUT));

    auto* picture = AddLabel(this, IDC_ABOUT_PICTURE, QRect(QPoint(0, 0), kDefaultSize));
    const QPixmap bitmap = ResBitmap(IDB_ABOUT_PICTURE);
    if (!bitmap.isNull()) {
        picture->setPixmap(bitmap);
        picture->resize(bitmap.size());
    }
    setFixedSize(picture->size());

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setGeometry(kOkRect);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* webLink = new CAboutLink(this, kProductWebPage);
    auto* forumLink = new CAboutLink(this, kForumWebPage);
    SetControlId(webLink, IDC_ABOUT_WEB_LINK);
    SetControlId(forumLink, IDC_ABOUT_FORUM_LINK);
    webLink->setGeometry(kWebLinkRect);
    forumLink->setGeometry(kForumLinkRect);
    QLabel* label = AddLabel(this, IDC_ABOUT_LABEL, kLabelRect);
    QLabel* placeHolder = AddLabel(this, IDC_ABOUT_PLACE_HOLDER, kPlaceHolderRect);
    m_version = AddLabel(this, IDC_ABOUT_VERSION, kVersionRect);

    ApplyDialogTexts(this, IDD_ABOUTBOX);

    // The links in white, bold and underlined over the picture's dark band.
    QFont linkFont = ok->font();
    linkFont.setWeight(QFont::Bold);
    linkFont.setUnderline(true);
    for (QLabel* link : {static_cast<QLabel*>(webLink), static_cast<QLabel*>(forumLink)}) {
        link->setFont(linkFont);
        SetTextColour(link, Qt::white);
    }
    webLink->setText(ResText(IDS_ABOUT_WEB_LINK));
    forumLink->setText(ResText(IDS_ABOUT_FORUM_LINK));
    SetTextColour(label, Qt::black);
    SetTextColour(m_version, Qt::black);

    m_versionFormat = m_version->text().toStdString();
    if (m_versionFormat.empty()) m_versionFormat = "%d.%d.%d";
    uint16_t major = 0, minor = 0, build = 0;
    GetAppVersion(major, minor, build);
    SetVersion(major, minor, build);

    // The label takes the place holder's place and the version the label's.
    placeHolder->hide();
    label->setGeometry(placeHolder->geometry());
    m_version->setGeometry(kLabelRect);

    // The picture stays behind everything drawn over it.
    picture->lower();
    webLink->raise();
    forumLink->raise();
    label->raise();
    m_version->raise();
    ok->raise();
}

void CAboutDlg::SetVersion(int major, int minor, int build)
{
    m_version->setText(
        QString::fromStdString(FormatVersionText(m_versionFormat, major, minor, build)));
}

std::string CAboutDlg::FormatVersionText(const std::string& format, int major, int minor, int build)
{
    const int numbers[] = {major, minor, build};
    size_t used = 0;
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 'd' && used < std::size(numbers)) {
                text += std::to_string(numbers[used++]);
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return text;
}

QRect CAboutDlg::TemplateLabelRect() { return kLabelRect; }

QRect CAboutDlg::TemplatePlaceHolderRect() { return kPlaceHolderRect; }
