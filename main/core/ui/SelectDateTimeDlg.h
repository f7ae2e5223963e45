// A small question for a date and a time of day: the download's shooting-date prompt and the
// date menus of the IPTC sheet ask it.
#pragma once

#include <QDialog>

#include "framework/OleDate.h"

class QDateEdit;
class QDateTime;
class QString;
class QTimeEdit;

// The date pickers show local calendar time: a date as the pickers' value (an invalid date
// gives the current time) and back.
QDateTime OleDateToQDateTime(const OleDate& date);
OleDate QDateTimeToOleDate(const QDateTime& value);
// The locale's short date, always with four-digit years (the pickers reach back to year 100).
QString PickerDateFormat();

// Dialog number and control ids of the question.
enum : int
{
    IDD_SELECT_DATE_TIME = 2102,

    IDC_SELECT_DATE = 1868,
    IDC_SELECT_TIME = 1869,
    IDC_SELECT_DATE_LABEL = 1315,
    IDC_SELECT_TIME_LABEL = 1316,
};

// Asks for a date and a time of day. The date's time of day and the time's date are kept as
// they were given; callers combine the date part of one with the time part of the other.
class CSelectDateTimeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CSelectDateTimeDlg(QWidget* parent);

    // Both start as the current local time.
    OleDate m_date;
    OleDate m_time;

    // IDOK or IDCANCEL; after IDOK m_date and m_time hold the values picked.
    int DoModal();

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QDateEdit* m_dateEdit = nullptr;
    QTimeEdit* m_timeEdit = nullptr;
};
