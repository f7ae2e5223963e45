// The origin page of the IPTC sheet: the object name, the place, the transmission reference,
// and the creation and release dates and times, each pair with a menu that fills it.
#include <QChar>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "framework/FileTimeKeeper.h"
#include "framework/OleDate.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MaskedEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectDateTimeDlg.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/IptcDateTime.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"
#include "main/metadata/ui/IptcPages.h"
#include "main/metadata/ui/IptcSheet.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"

namespace {

// The menu of a date and time pair (commands ID_IPTC_DATE_*) and the icon of the buttons that open
// it.
constexpr uint32_t kDateMenu = 4013;
constexpr uint32_t kDateMenuIcon = 504;

// Labels carry their field's id plus this, so that the dialog resource can give them texts.
constexpr int kLabelIdOffset = 2000;

// The IPTC forms as the fields show them: a date "2026/12/15", a time of day with the sign
// and the four digits of its UTC offset "12:30:00±0100" (± takes + or -).
constexpr char kDateMask[] = "####/##/##";
constexpr char kTimeMask[] = "##:##:##\u00B1####";
constexpr char32_t kSignSymbol = U'\u00B1';

QLabel* MakeLabel(QWidget* page, int controlId, QWidget* buddy)
{
    auto* label = new QLabel(page);
    SetControlId(label, controlId + kLabelIdOffset);
    label->setBuddy(buddy);
    return label;
}

// A label's text as drawn: the ampersand that marks the access key left out, a doubled one
// drawn once.
QString ShownText(const QString& text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

bool IsLetter(char32_t c) { return QChar::isLetter(c); }

// Every character from 32 to 255 that is not a letter: what the country code refuses.
std::u32string NonLetters()
{
    std::u32string refused;
    for (char32_t c = 32; c <= 255; ++c)
        if (!IsLetter(c)) refused.push_back(c);
    return refused;
}

size_t CountNonLetters(const QString& text)
{
    size_t count = 0;
    for (char32_t c : text.toUcs4())
        if (!IsLetter(c)) ++count;
    return count;
}

// Keeps a field to letters beyond the refused list's reach (characters past 255): an edit of
// the user's that brings in another non-letter is taken back. A value loaded into the field
// shows as it stands, and the user may still shorten it.
class LettersOnly : public QObject
{
public:
    explicit LettersOnly(QLineEdit* edit) : QObject(edit), m_edit(edit), m_last(edit->text())
    {
        // The line edit may announce the user's edit before the change itself, and a change
        // made while the edit is announced arrives after it: the field's own text is the truth.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (m_edit->text() == m_last) return;
            m_previous = m_last;
            m_last = m_edit->text();
        });
        connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
            if (m_reverting) return;
            // The text before the edit, whichever of the two signals came first.
            const QString before = m_last == text ? m_previous : m_last;
            if (CountNonLetters(text) <= CountNonLetters(before)) return;
            const int cursor =
                m_edit->cursorPosition() - static_cast<int>(text.size() - before.size());
            m_reverting = true;
            m_edit->setText(before);
            m_edit->setCursorPosition(std::max(0, cursor));
            m_reverting = false;
        });
    }

private:
    QLineEdit* m_edit;
    QString m_last;
    QString m_previous;
    bool m_reverting = false;
};

// A decimal number from part of a field, read like atoi: leading blanks, a sign, the digits
// that follow; 0 when there are none.
int NumberAt(const std::string& text, size_t from, size_t length)
{
    return std::atoi(text.substr(from, length).c_str());
}

std::optional<std::tm> LocalParts(std::time_t when)
{
    std::tm parts{};
    if (!localtime_r(&when, &parts)) return std::nullopt;
    return parts;
}

std::tm PartsOf(int year, int month, int day, int hour, int minute, int second)
{
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    parts.tm_isdst = -1;  // the zone decides
    return parts;
}

// The picture's capture date from its EXIF summary.
std::optional<std::tm> CaptureDate(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    CExifInfo info;
    if (!info.Load(path, false, true) || !info.DateTimeOriginal()) return std::nullopt;
    ExifDateTime date;
    if (!ParseExifDate(info.DateTimeOriginal()->value, date) || !date.valid) return std::nullopt;
    return PartsOf(date.year, date.month, date.day, date.hour, date.minute, date.second);
}

// The file's creation time where the file system keeps one, else its modification time.
std::optional<std::tm> FileDate(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    CFileTimeKeeper keeper;
    if (!keeper.SetPath(path) || !keeper.IsValid()) return std::nullopt;
    return LocalParts(keeper.CreationTime().tv_sec);
}

}  // namespace

CIptcOriginPage::CIptcOriginPage(const IptcPageContext& context, CIptcSheet* sheet, QWidget* parent)
    : CIptcPage(IDD_IPTC_ORIGIN, context, parent), m_sheet(sheet)
{
}

bool CIptcOriginPage::OnInitDialog()
{
    auto* grid = new QGridLayout;
    const auto addTextField = [&](int id, int dataset) {
        // Built like every text field of the sheet, then given its own rules below.
        auto* edit = new CAMSAlphanumericEdit(this);
        SetControlId(edit, id);
        edit->SetMaxCharacters(IptcMaxLength(dataset));
        edit->SetMaxBytes(IptcMaxLength(dataset));
        QLabel* label = MakeLabel(this, id, edit);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1, 1, 4);
        BindEdit(edit, dataset, label);
        return edit;
    };
    const std::pair<int, int> freeFields[] = {
        {IDC_IPTC_OBJECT_NAME, kIptcObjectName},   {IDC_IPTC_CITY, kIptcCity},
        {IDC_IPTC_SUBLOCATION, kIptcSubLocation},  {IDC_IPTC_PROVINCE, kIptcProvinceState},
        {IDC_IPTC_COUNTRY_NAME, kIptcCountryName},
    };
    for (const auto& [id, dataset] : freeFields)
        addTextField(id, dataset)->SetInvalidCharacters(std::u32string());

    CAMSAlphanumericEdit* countryCode = addTextField(IDC_IPTC_COUNTRY_CODE, kIptcCountryCode);
    countryCode->SetInvalidCharacters(NonLetters());
    new LettersOnly(countryCode);
    countryCode->setMaximumWidth(
        countryCode->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 12);
    grid->removeWidget(countryCode);
    grid->addWidget(countryCode, grid->rowCount() - 1, 1);
    // The transmission reference keeps the characters every such field refuses.
    addTextField(IDC_IPTC_TRANSMISSION, kIptcTransmissionReference);

    const auto addDateRow = [&](int dateId, int dateDataset, int timeId, int timeDataset,
                                int buttonId, void (CIptcOriginPage::*onMenu)()) {
        auto* date = new CAMSMaskedEdit(this);
        SetControlId(date, dateId);
        date->SetMask(kDateMask);
        date->setMinimumWidth(date->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) +
                              16);
        auto* time = new CAMSMaskedEdit(this);
        SetControlId(time, timeId);
        time->SetMask(kTimeMask);
        time->AddSymbol(kSignSymbol, IsPlusOrMinus);
        time->setMinimumWidth(
            time->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00+0000")) + 16);
        auto* button = new QPushButton(this);
        SetControlId(button, buttonId);
        button->setAutoDefault(false);
        button->setIcon(ResIcon(kDateMenuIcon));
        button->setToolTip(ResText(IDS_IPTC_DATE_MENU_TIP));
        connect(button, &QPushButton::clicked, this, [this, onMenu] { (this->*onMenu)(); });
        QLabel* dateLabel = MakeLabel(this, dateId, date);
        QLabel* timeLabel = MakeLabel(this, timeId, time);
        const int row = grid->rowCount();
        grid->addWidget(dateLabel, row, 0);
        grid->addWidget(date, row, 1);
        grid->addWidget(timeLabel, row, 2);
        grid->addWidget(time, row, 3);
        grid->addWidget(button, row, 4);
        BindMasked(date, dateDataset, dateLabel);
        BindMasked(time, timeDataset, timeLabel);
    };
    addDateRow(IDC_IPTC_DATE_CREATED, kIptcDateCreated, IDC_IPTC_TIME_CREATED, kIptcTimeCreated,
               IDC_IPTC_CREATED_MENU, &CIptcOriginPage::OnDateCreatedMenu);
    addDateRow(IDC_IPTC_RELEASE_DATE, kIptcReleaseDate, IDC_IPTC_RELEASE_TIME, kIptcReleaseTime,
               IDC_IPTC_RELEASE_MENU, &CIptcOriginPage::OnReleaseDateMenu);

    grid->setColumnStretch(3, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    (void)ApplyDialogTexts(this, IDD_IPTC_ORIGIN);  // without the template the labels stay empty
    // A label turns bold when its field is changed: its column is as wide as the bold text
    // from the start, so that no label is cut then and the fields do not move.
    for (QLabel* label : findChildren<QLabel*>()) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(ShownText(label->text())) +
                               2 * label->margin());
    }
    return CIptcPage::OnInitDialog();
}

void CIptcOriginPage::OnDateCreatedMenu()
{
    PickDateTime(IDC_IPTC_CREATED_MENU, kIptcDateCreated, kIptcTimeCreated);
}

void CIptcOriginPage::OnReleaseDateMenu()
{
    PickDateTime(IDC_IPTC_RELEASE_MENU, kIptcReleaseDate, kIptcReleaseTime);
}

void CIptcOriginPage::PickDateTime(int buttonId, int dateDataset, int timeDataset)
{
    // The pair as the user typed it, and every other page's edits with it.
    if (m_sheet)
        UpdateAllPages(*m_sheet, true);
    else
        (void)UpdateData(true);  // a failed exchange leaves the record as it was
    IptcFields* working = Context().working;
    std::string* date = working ? working->Field(dateDataset) : nullptr;
    std::string* time = working ? working->Field(timeDataset) : nullptr;
    QWidget* button = FindControl(this, buttonId);
    if (!date || !time || !button) return;

    std::unique_ptr<QMenu> menu(ResMenu(kDateMenu, this));
    QMenu* popup = nullptr;
    if (menu && !menu->actions().isEmpty()) popup = menu->actions().front()->menu();
    if (!popup) return;
    // Without a current picture (several pictures at once) there is no picture to read.
    const std::string path = m_sheet ? m_sheet->GetCurrentFile() : std::string();
    for (int command : {ID_IPTC_DATE_FROM_EXIF, ID_IPTC_DATE_FROM_FILE})
        if (QAction* item = FindMenuCommand(popup, command)) item->setEnabled(!path.empty());

    // At the button's right edge, one pixel above its top.
    QAction* chosen = popup->exec(button->mapToGlobal(QPoint(button->width(), -1)));
    const int command = chosen ? MenuItemCommand(chosen) : 0;

    std::optional<std::tm> value;
    bool clear = false;
    switch (command) {
        case ID_IPTC_DATE_FROM_EXIF:
            value = CaptureDate(path);
            break;
        case ID_IPTC_DATE_FROM_FILE:
            value = FileDate(path);
            break;
        case ID_IPTC_DATE_NOW:
            value = LocalParts(std::time(nullptr));
            break;
        case ID_IPTC_DATE_CHOOSE: {
            CSelectDateTimeDlg dialog(this);
            if (date->size() > 7) {
                const OleDate typed = OleDate::FromParts(
                    NumberAt(*date, 0, 4), NumberAt(*date, 4, 2), NumberAt(*date, 6, 2));
                dialog.m_date = typed.IsValid() ? typed : OleDate::CurrentLocalTime();
            }
            if (time->size() > 5) {
                const OleDate typed =
                    OleDate::FromParts(1899, 12, 30, NumberAt(*time, 0, 2), NumberAt(*time, 2, 2),
                                       NumberAt(*time, 4, 2));
                dialog.m_time = typed.IsValid() ? typed : OleDate::CurrentLocalTime();
            }
            std::tm day{};
            std::tm clock{};
            if (dialog.DoModal() == IDOK && dialog.m_date.ToParts(day) &&
                dialog.m_time.ToParts(clock))
                value = PartsOf(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, clock.tm_hour,
                                clock.tm_min, clock.tm_sec);
            break;
        }
        case ID_IPTC_DATE_CLEAR:
            clear = true;
            break;
        default:
            return;  // dismissed
    }

    std::string dateText;
    std::string timeText;
    if (clear) {
        date->clear();
        time->clear();
    } else if (value && FormatIptcDateTime(*value, dateText, timeText)) {
        *date = dateText;
        *time = timeText;
    } else {
        return;
    }
    // The pair now holds the user's choice, for every picture edited at once.
    if (std::set<int>* undefined = Context().undefined) {
        undefined->erase(dateDataset);
        undefined->erase(timeDataset);
    }
    (void)UpdateData(false);  // loading controls does not fail
}
