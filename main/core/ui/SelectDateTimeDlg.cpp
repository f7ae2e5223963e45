/*
 * Runs a modal dialog that asks for a date and a time of day, and converts between OleDate and the
 * toolkit's QDateTime. DoModal loads the pickers from m_date and m_time, so a caller sets both
 * before the call and reads them after IDOK. The OK button ends in accept, which writes the picked
 * values back; a cancel leaves both members untouched.
 */
#include "main/core/ui/SelectDateTimeDlg.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"

namespace {

// The range of dates the program keeps; the pickers' own lower bound lies later.
const QDate kFirstDate(100, 1, 1);
const QDate kLastDate(9999, 12, 31);

QPushButton* MakeButton(QWidget* parent, int id)
{
    auto* button = new QPushButton(parent);
    SetControlId(button, id);
    // Without this, Enter would press Cancel while it has the focus; now Enter goes to the default
    // button, OK.
    button->setAutoDefault(false);
    return button;
}

// A field's label: its access key ("&Date:") moves to the field.
QLabel* MakeFieldLabel(QWidget* parent, int id, QWidget* field)
{
    auto* label = new QLabel(parent);
    SetControlId(label, id);
    label->setBuddy(field);
    return label;
}

}  // namespace

QDateTime OleDateToQDateTime(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return QDateTime::currentDateTime();
    // std::tm counts years from 1900 and months from 0: 5 March 2024 arrives as tm_year 124 and
    // tm_mon 2.
    return QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec));
}

OleDate QDateTimeToOleDate(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    // Only whole seconds are passed on, so milliseconds are lost.
    return OleDate::FromParts(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second());
}

QString PickerDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // The check comes first because replace would double both pairs of an existing yyyy. For
    // example, dd.MM.yy becomes dd.MM.yyyy.
    if (!format.contains(QStringLiteral("yyyy")))
        format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    return format;
}

// Both members come from one clock reading. m_time copies m_date, so m_date must stay declared
// before it.
CSelectDateTimeDlg::CSelectDateTimeDlg(QWidget* parent)
    : QDialog(parent), m_date(OleDate::CurrentLocalTime()), m_time(m_date)
{
    m_dateEdit = new QDateEdit(this);
    SetControlId(m_dateEdit, IDC_SELECT_DATE);
    m_dateEdit->setCalendarPopup(true);
    m_dateEdit->setDisplayFormat(PickerDateFormat());
    m_dateEdit->setDateRange(kFirstDate, kLastDate);
    m_timeEdit = new QTimeEdit(this);
    SetControlId(m_timeEdit, IDC_SELECT_TIME);
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    QPushButton* ok = MakeButton(this, IDOK);
    ok->setDefault(true);
    QPushButton* cancel = MakeButton(this, IDCANCEL);
    connect(ok, &QPushButton::clicked, this, &CSelectDateTimeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CSelectDateTimeDlg::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(MakeFieldLabel(this, IDC_SELECT_DATE_LABEL, m_dateEdit), 0, 0);
    fields->addWidget(m_dateEdit, 0, 1);
    fields->addWidget(MakeFieldLabel(this, IDC_SELECT_TIME_LABEL, m_timeEdit), 1, 0);
    fields->addWidget(m_timeEdit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    ApplyDialogTexts(this, IDD_SELECT_DATE_TIME);
}

int CSelectDateTimeDlg::DoModal()
{
    // An invalid member shows as the current date or time here, since the conversion falls back to
    // it.
    m_dateEdit->setDate(OleDateToQDateTime(m_date).date());
    m_timeEdit->setTime(OleDateToQDateTime(m_time).time());
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSelectDateTimeDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_dateEdit->setFocus();
}

void CSelectDateTimeDlg::accept()
{
    // Each value keeps the other half it was given: the date its time of day, the time its day.
    const QDateTime date = OleDateToQDateTime(m_date);
    const QDateTime time = OleDateToQDateTime(m_time);
    // An unchanged valid value is not rebuilt. An invalid one is stored even when the picker was
    // not touched. With m_date at 2024-03-05 14:30:00 and 7 March picked, the result is 2024-03-07
    // 14:30:00.
    if (m_dateEdit->date() != date.date() || !m_date.IsValid())
        m_date = QDateTimeToOleDate(QDateTime(m_dateEdit->date(), date.time()));
    if (m_timeEdit->time() != time.time() || !m_time.IsValid())
        m_time = QDateTimeToOleDate(QDateTime(time.date(), m_timeEdit->time()));
    // Ends the loop in DoModal, so both members must be written by now.
    QDialog::accept();
}
