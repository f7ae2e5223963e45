/*
 * Builds a fixed-size box around a picture and puts links, labels and an OK button over it. The
 * constructor does the work in a set order: it creates the controls at their template rectangles,
 * applies the dialog's texts, styles the links, fills in the version, and moves two labels up. The
 * version label's own text serves as a format, kept in m_versionFormat before the first SetVersion
 * call overwrites it. SetVersion passes that format to FormatVersionText, which does its own
 * substitution instead of using printf.
 */
#include "main/app/AboutDlg.h"

#include <QLabel>
#include <QPushButton>

#include "framework/HyperLink.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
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

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

CqvHyperLink* AddLink(QWidget* parent, int id, const QRect& rect)
{
    auto* link = new CqvHyperLink(parent);
    SetControlId(link, id);
    link->setGeometry(rect);
    return link;
}

// A label over the picture: black, no link.
void MakeBlackLabel(CqvHyperLink* label)
{
    label->MakePlainLabel();
    label->SetColours(kBlack, kBlack, kBlack, kBlack);
    label->raise();
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowIcon(ResIcon(IDI_ABOUT));

    auto* picture = new QLabel(this);
    SetControlId(picture, IDC_ABOUT_PICTURE);
    picture->setGeometry(QRect(QPoint(0, 0), kDefaultSize));
    const QPixmap bitmap = ResBitmap(IDB_ABOUT_PICTURE);
    // Without the bitmap the picture keeps the 460 by 280 default, so the dialog still has room
    // for the controls.
    if (!bitmap.isNull()) {
        picture->setPixmap(bitmap);
        picture->resize(bitmap.size());
    }
    // Must follow the resize above, because the dialog takes its size from the picture.
    setFixedSize(picture->size());

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, IDOK);
    ok->setGeometry(kOkRect);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    CqvHyperLink* webLink = AddLink(this, IDC_ABOUT_WEB_LINK, kWebLinkRect);
    CqvHyperLink* forumLink = AddLink(this, IDC_ABOUT_FORUM_LINK, kForumLinkRect);
    CqvHyperLink* label = AddLink(this, IDC_ABOUT_LABEL, kLabelRect);
    CqvHyperLink* placeHolder = AddLink(this, IDC_ABOUT_PLACE_HOLDER, kPlaceHolderRect);
    m_version = AddLink(this, IDC_ABOUT_VERSION, kVersionRect);

    ApplyDialogTexts(this, IDD_ABOUTBOX);
    for (CqvHyperLink* link : {webLink, forumLink, label, placeHolder, m_version})
        link->PreSubclassWindow();

    // The picture stays behind everything drawn over it.
    picture->lower();

    // The links in white, bold and underlined over the picture's dark band.
    QFont linkFont = ok->font();
    // linkFont is a copy, so the OK button's own font stays plain.
    linkFont.setWeight(QFont::Bold);
    linkFont.setUnderline(true);
    const struct
    {
        CqvHyperLink* link;
        uint32_t text;
        const char* url;
    } links[] = {{webLink, IDS_ABOUT_WEB_LINK, kProductWebPage},
                 {forumLink, IDS_ABOUT_FORUM_LINK, kForumWebPage}};
    for (const auto& entry : links) {
        uint32_t link = 0, active = 0, visited = 0, hover = 0;
        // All four colours are read, but just hover is used again: the links turn white in the
        // other three states and keep their existing hover colour.
        entry.link->GetColours(link, active, visited, hover);
        entry.link->SetColours(kWhite, kWhite, kWhite, hover);
        entry.link->SetLinkFont(linkFont);
        entry.link->raise();
        entry.link->SetLinkText(LoadResString(entry.text));
        entry.link->SetURL(entry.url);
    }

    MakeBlackLabel(label);

    // Read after ApplyDialogTexts and before SetVersion, while the label still holds the text with
    // its conversions.
    m_versionFormat = m_version->text().toStdString();
    // An empty label text would give an empty version, so a plain three-number format takes its
    // place.
    if (m_versionFormat.empty()) m_versionFormat = "%d.%d.%d";
    uint16_t major = 0, minor = 0, build = 0;
    GetAppVersion(major, minor, build);
    SetVersion(major, minor, build);
    MakeBlackLabel(m_version);

    // The label takes the place holder's place and the version the label's. Each keeps the
    // place's top left corner and is fitted to its own text there, so a longer translation is
    // not cut off.
    const QRect labelRect = label->geometry();
    // Both rectangles are saved before anything moves. With the template's positions the label
    // goes from y 186 to 210 and the version from y 234 to 186.
    const QRect placeHolderRect = placeHolder->geometry();
    placeHolder->hide();
    label->setGeometry(placeHolderRect);
    label->FitToText();
    m_version->setGeometry(labelRect);
    m_version->FitToText();
    ok->raise();
}

void CAboutDlg::SetVersion(int major, int minor, int build)
{
    // Formats from the saved template and not from the label's present text, so a second call
    // still finds the conversions to replace.
    m_version->SetLinkText(FormatVersionText(m_versionFormat, major, minor, build));
}

std::string CAboutDlg::FormatVersionText(const std::string& format, int major, int minor, int build)
{
    const int numbers[] = {major, minor, build};
    size_t used = 0;
    std::string text;
    // With 2, 5 and 1, "v%d.%d 100%% %x" becomes "v2.5 100% %x". A '%' at the very end has no
    // following character and is copied as it is.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                text += '%';
                ++i;
                continue;
            }
            // Once three numbers are used, a fourth "%d" fails this test and stays in the text,
            // which keeps the index inside the array.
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
