/*
 * Lets the user pick a search criterion and edit its operator and values. CFindCriteriasDlg offers
 * the rows of the criteria table that are not chosen yet, and EditSearchCriterion() opens the
 * text, number or date dialog that fits a criterion's value type. It fills the dialog's public
 * members before exec() and copies them back only after OK. The editing dialogs move these members
 * into their controls at the first show and read them back when OK is pressed. Operators are plain
 * numbers that equal their index in the operator combo.
 */
#include "main/catalogue/ui/FindCriteriaDlgs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

QString FindCriteriaDlgsToQ(const std::string& text) { return QString::fromStdString(text); }

// The OK and Cancel buttons of a criteria dialog, with their numeric ids.
QDialogButtonBox* MakeButtons(QDialog* dialog, QPushButton** okOut = nullptr)
{
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    SetControlId(ok, IDOK);
    SetControlId(cancel, IDCANCEL);
    ok->setDefault(true);
    // accept() and reject() are virtual, so these connections reach the overrides below, which can
    // refuse to close the dialog.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Only a caller that enables and disables OK itself asks for the button.
    if (okOut) *okOut = ok;
    return buttons;
}

// The operator combo of a value type, entry i naming operator i.
QComboBox* MakeOperatorCombo(QWidget* parent, int valueType)
{
    auto* combo = new QComboBox(parent);
    SetControlId(combo, IDC_FIND_OPERATOR);
    // Adding the texts in operator order is what lets the dialogs store currentIndex() directly as
    // the operator.
    for (int i = 0; i < SearchOperatorCount(valueType); ++i)
        combo->addItem(ResText(SearchOperatorTextId(valueType, i)));
    return combo;
}

// An operator outside the combo's range selects nothing (index -1) instead of showing a wrong
// entry.
void SelectOperator(QComboBox* combo, int op)
{
    combo->setCurrentIndex(op >= 0 && op < combo->count() ? op : -1);
}

// Entries of a list that the dialog template keeps as the control's text, one a line.
QStringList TemplateEntries(uint32_t dialogId, uint32_t controlId)
{
    // Without resources or without that dialog in them the list is empty, and the combo filled
    // from it stays empty too.
    const auto module = platform::CurrentResources();
    const auto dialog = module ? module->Dialog(dialogId) : std::nullopt;
    if (!dialog) return {};
    return FindCriteriaDlgsToQ(dialog->ControlText(controlId)).split(QLatin1Char('\n'));
}

// std::tm counts years from 1900 and months from 0, so 124, 0, 15 becomes 15 January 2024. A date
// that cannot be split into parts is shown as today.
QDate ToQDate(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return QDate::currentDate();
    return QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// The day picked, keeping the time of day the date had before (the dialog shows days only).
OleDate FromQDate(const QDate& day, const OleDate& previous)
{
    std::tm parts{};
    // A previous date without usable parts contributes midnight as the time of day.
    if (!previous.ToParts(parts)) parts = std::tm{};
    return OleDate::FromParts(day.year(), day.month(), day.day(), parts.tm_hour, parts.tm_min,
                              parts.tm_sec);
}

// While this is null, Now() reads the system clock; any other status makes it the fixed present
// for the date presets.
OleDate g_nowForTest = OleDate::NullDate();

OleDate Now()
{
    return g_nowForTest.status == OleDate::Null ? OleDate::CurrentLocalTime() : g_nowForTest;
}

// A number as the user typed it: the program's own notation first, then the desktop's.
bool ParseInteger(const QString& text, int32_t& value)
{
    // On failure value is left as it was, so the caller's earlier number survives a typing error.
    bool ok = false;
    const QString trimmed = text.trimmed();
    int parsed = QLocale::c().toInt(trimmed, &ok);
    if (!ok) parsed = QLocale().toInt(trimmed, &ok);
    if (ok) value = parsed;
    return ok;
}

bool ParseReal(const QString& text, float& value)
{
    // With a desktop that uses a decimal comma, "2,5" fails in the C notation and is then read as
    // 2.5. The C notation wins where both would fit: "1.234" is 1.234 there, not 1234.
    bool ok = false;
    const QString trimmed = text.trimmed();
    double parsed = QLocale::c().toDouble(trimmed, &ok);
    if (!ok) parsed = QLocale().toDouble(trimmed, &ok);
    // Checked before the cast, because a double beyond the float range has no defined float value:
    // 1e39 is a fine double but exceeds the float maximum of about 3.4e38. Infinity and NaN are
    // refused as well.
    if (!ok || !std::isfinite(parsed) || std::fabs(parsed) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<float>(parsed);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Choosing a criterion

CFindCriteriasDlg::CFindCriteriasDlg(QWidget* parent) : QDialog(parent)
{
    m_tree = new QTreeWidget(this);
    SetControlId(m_tree, IDC_FIND_CRITERIA_TREE);
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setMinimumSize(300, 320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tree, 1);
    layout->addWidget(MakeButtons(this, &m_ok));
    ApplyDialogTexts(this, IDD_FIND_CRITERIAS);

    // The current item and the selection can change separately and in either order, so both
    // signals lead to OnSelChanged(). It works out its result from scratch, so running twice does
    // no harm.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelChanged(); });
    connect(m_tree, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelChanged(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { OnDblClk(item); });
    // Needs m_ok, which MakeButtons() has set above.
    FillTree();
}

CFindCriteriasDlg::~CFindCriteriasDlg() = default;

void CFindCriteriasDlg::SetChosenCriteria(const std::vector<SearchCriterion>& chosen)
{
    // The tree is rebuilt at once, which also drops any pick made so far.
    m_chosen = chosen;
    FillTree();
}

SearchCriterion CFindCriteriasDlg::GetCriterion() const
{
    // Without a pick the caller gets a default-constructed criterion, so the result means
    // something only after the dialog was accepted.
    return m_picked ? *m_picked : SearchCriterion();
}

void CFindCriteriasDlg::FillTree()
{
    // Clearing and refilling would otherwise call OnSelChanged() on a half-built tree. As the
    // signals are blocked, m_picked and the OK button are reset by hand here.
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    m_picked = nullptr;
    const std::vector<SearchCriterion>& table = GetSearchCriteriaTable();
    std::vector<QTreeWidgetItem*> groups(4, nullptr);
    for (size_t row = 0; row < table.size(); ++row) {
        const SearchCriterion& criterion = table[row];
        bool chosen = false;
        for (const SearchCriterion& other : m_chosen)
            if (criterion.IsSameCriterion(other)) chosen = true;
        if (chosen) continue;
        const int group = criterion.group;
        // A criterion whose group is not 0 to 3 has no branch to hang under and is left out of the
        // tree.
        if (group < 0 || group >= static_cast<int>(groups.size())) continue;
        // A group's branch is made when its first available criterion turns up, so a group whose
        // criteria are all chosen does not appear at all.
        if (!groups[group]) {
            groups[group] = new QTreeWidgetItem(m_tree);
            groups[group]->setText(0, ResText(SearchGroupCaptionId(group)));
            groups[group]->setExpanded(false);
        }
        auto* item = new QTreeWidgetItem(groups[group]);
        item->setText(0, FindCriteriaDlgsToQ(criterion.label));
        // The item remembers its row in the full table, not its place in the tree, since left-out
        // criteria shift the positions. Group items carry no such data, and OnSelChanged()
        // recognises them by that.
        item->setData(0, Qt::UserRole, static_cast<int>(row));
    }
    m_ok->setEnabled(false);
}

void CFindCriteriasDlg::OnSelChanged()
{
    // The pick is a pointer into the criteria table, not a copy, so that table has to stay in
    // place while the dialog is used. It is null for a group, for no item, and for a current item
    // that is not selected; OK is enabled only when it is set.
    m_picked = nullptr;
    const QTreeWidgetItem* item = m_tree->currentItem();
    if (item && item->isSelected()) {
        const QVariant rowData = item->data(0, Qt::UserRole);
        const std::vector<SearchCriterion>& table = GetSearchCriteriaTable();
        if (rowData.isValid()) {
            const int row = rowData.toInt();
            if (row >= 0 && row < static_cast<int>(table.size())) m_picked = &table[row];
        }
    }
    m_ok->setEnabled(m_picked != nullptr);
}

void CFindCriteriasDlg::OnDblClk(QTreeWidgetItem* item)
{
    if (item) m_tree->setCurrentItem(item);
    // Called directly because setCurrentItem() sends no signal when the item is already current. A
    // double click on a group leaves m_picked null and so does not close the dialog.
    OnSelChanged();
    if (m_picked) accept();
}

// ---------------------------------------------------------------------------------------------
// Text criterion

CFindEditStringCriteriaDlg::CFindEditStringCriteriaDlg(QWidget* parent) : QDialog(parent)
{
    m_label = new QLabel(this);
    SetControlId(m_label, IDC_FIND_CRITERION_LABEL);
    m_operator = MakeOperatorCombo(this, SearchCriterion::TypeText);
    m_text = new QLineEdit(this);
    SetControlId(m_text, IDC_FIND_TEXT);
    m_text->setMinimumWidth(200);
    m_case = new QCheckBox(this);
    SetControlId(m_case, IDC_FIND_CASE_SENSITIVE);

    auto* grid = new QGridLayout;
    grid->addWidget(m_operator, 0, 0);
    grid->addWidget(m_text, 0, 1);
    grid->addWidget(m_case, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(MakeButtons(this));
    ApplyDialogTexts(this, IDD_FIND_EDIT_STRING);

    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] { OnOperatorChanged(); });
}

CFindEditStringCriteriaDlg::~CFindEditStringCriteriaDlg() = default;

void CFindEditStringCriteriaDlg::showEvent(QShowEvent* event)
{
    // The caller sets the members after construction, so the controls can be filled only now. The
    // flag limits this to the first show; a later show event would otherwise overwrite what the
    // user has typed.
    if (!m_initialised) {
        m_initialised = true;
        UpdateControls();
        m_text->setFocus();
    }
    QDialog::showEvent(event);
}

void CFindEditStringCriteriaDlg::UpdateControls()
{
    m_label->setText(FindCriteriaDlgsToQ(m_strLabel));
    {
        // OnOperatorChanged() reads all controls back into the members. Were it to run here, the
        // line edit and check box, not filled yet, would overwrite m_strText and m_bCaseSensitive
        // before they are shown.
        const QSignalBlocker block(m_operator);
        SelectOperator(m_operator, m_nOperator);
    }
    m_text->setText(FindCriteriaDlgsToQ(m_strText));
    m_case->setChecked(m_bCaseSensitive);
    // Run by hand, since the signal was blocked, to enable or disable the text field for the
    // operator. The controls now match the members, so reading them back changes nothing.
    OnOperatorChanged();
}

void CFindEditStringCriteriaDlg::ReadControls()
{
    m_nOperator = m_operator->currentIndex();
    m_strText = m_text->text().toStdString();
    m_bCaseSensitive = m_case->isChecked();
}

void CFindEditStringCriteriaDlg::OnOperatorChanged()
{
    ReadControls();
    // "Is empty" and "is not empty" need no text.
    const bool needsText = m_nOperator != 5 && m_nOperator != 6;
    m_text->setEnabled(needsText);
    m_case->setEnabled(needsText);
}

void CFindEditStringCriteriaDlg::accept()
{
    ReadControls();
    // The text is not trimmed, so a single space counts as text. With operators 5 and 6 the
    // disabled field may be empty, and whatever it holds is still stored.
    if (m_strText.empty() && m_nOperator != 5 && m_nOperator != 6) {
        ShowMessage(this, IDS_FIND_TEXT_MISSING, MB_ICONHAND, MB_OK);
        m_text->setFocus();
        return;
    }
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Number criterion

CFindEditNumberCriteriaDlg::CFindEditNumberCriteriaDlg(bool realValues, QWidget* parent)
    : QDialog(parent), m_bReal(realValues)
{
    m_label = new QLabel(this);
    SetControlId(m_label, IDC_FIND_CRITERION_LABEL);
    m_operator = MakeOperatorCombo(
        this, realValues ? SearchCriterion::TypeReal : SearchCriterion::TypeInteger);
    m_value1 = new QLineEdit(this);
    SetControlId(m_value1, IDC_FIND_VALUE1);
    m_and = new QLabel(this);
    SetControlId(m_and, IDC_FIND_VALUE_AND);
    m_value2 = new QLineEdit(this);
    SetControlId(m_value2, IDC_FIND_VALUE2);
    // Keeps out what can never become a number; what is left is checked on OK.
    const QRegularExpression pattern(realValues ? QStringLiteral("[-+]?[0-9.,]*([eE][-+]?[0-9]*)?")
                                                : QStringLiteral("[-+]?[0-9]*"));
    // Each edit owns its validator. An empty field or a lone sign passes the pattern as an
    // intermediate state, which is why ReadControls() parses the text again.
    for (QLineEdit* edit : {m_value1, m_value2})
        edit->setValidator(new QRegularExpressionValidator(pattern, edit));

    auto* row = new QHBoxLayout;
    row->addWidget(m_operator);
    row->addWidget(m_value1, 1);
    row->addWidget(m_and);
    row->addWidget(m_value2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(row);
    layout->addStretch(1);
    layout->addWidget(MakeButtons(this));
    ApplyDialogTexts(this, IDD_FIND_EDIT_NUMBER);

    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] { OnOperatorChanged(); });
}

CFindEditNumberCriteriaDlg::~CFindEditNumberCriteriaDlg() = default;

void CFindEditNumberCriteriaDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        UpdateControls();
        m_value1->setFocus();
    }
    QDialog::showEvent(event);
}

void CFindEditNumberCriteriaDlg::UpdateControls()
{
    m_label->setText(FindCriteriaDlgsToQ(m_strLabel));
    {
        const QSignalBlocker block(m_operator);
        SelectOperator(m_operator, m_nOperator);
    }
    if (m_bReal) {
        // Written in the C notation, which ParseReal() tries first, so an untouched value reads
        // back whatever the desktop's locale. Seven significant digits hide the float's rounding:
        // 0.1 is shown as 0.1 and not as 0.1000000015.
        m_value1->setText(QLocale::c().toString(m_fValue1, 'g', 7));
        m_value2->setText(QLocale::c().toString(m_fValue2, 'g', 7));
    } else {
        m_value1->setText(QString::number(m_nValue1));
        m_value2->setText(QString::number(m_nValue2));
    }
    OnOperatorChanged();
}

// Both fields are parsed whatever the operator, so a disabled second field must hold a number too.
// The operator, and the first value if it parsed, are stored even when the second one fails; that
// is harmless to the criterion, which is updated only after OK.
bool CFindEditNumberCriteriaDlg::ReadControls()
{
    m_nOperator = m_operator->currentIndex();
    for (QLineEdit* edit : {m_value1, m_value2}) {
        const bool first = edit == m_value1;
        const bool ok = m_bReal ? ParseReal(edit->text(), first ? m_fValue1 : m_fValue2)
                                : ParseInteger(edit->text(), first ? m_nValue1 : m_nValue2);
        if (!ok) {
            ShowMessage(this, m_bReal ? IDS_FIND_NOT_A_NUMBER : IDS_FIND_NOT_AN_INTEGER,
                        MB_ICONEXCLAMATION, MB_OK);
            // A disabled field cannot take the focus, so it is left alone after the message.
            if (edit->isEnabled()) {
                edit->setFocus();
                edit->selectAll();
            }
            return false;
        }
    }
    return true;
}

void CFindEditNumberCriteriaDlg::OnOperatorChanged()
{
    m_nOperator = m_operator->currentIndex();
    // Operator 2 is the one that uses a second value; for the others that field and the word
    // before it are disabled.
    const bool between = m_nOperator == 2;
    m_value2->setEnabled(between);
    m_and->setEnabled(between);
}

void CFindEditNumberCriteriaDlg::accept()
{
    // After an invalid number the dialog stays open so that the user can correct it.
    if (!ReadControls()) return;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Date criterion

CFindEditDateCriteriaDlg::CFindEditDateCriteriaDlg(QWidget* parent)
    : QDialog(parent), m_date1(OleDate::CurrentLocalTime()), m_date2(m_date1)
{
    m_label = new QLabel(this);
    SetControlId(m_label, IDC_FIND_CRITERION_LABEL);
    m_operator = MakeOperatorCombo(this, SearchCriterion::TypeDate);
    m_value1 = new QDateEdit(this);
    SetControlId(m_value1, IDC_FIND_VALUE1);
    m_and = new QLabel(this);
    SetControlId(m_and, IDC_FIND_VALUE_AND);
    m_value2 = new QDateEdit(this);
    SetControlId(m_value2, IDC_FIND_VALUE2);
    // The desktop's short date with the whole year: a two-digit year would be read back as
    // one of the 1900s.
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Turns "dd.MM.yy" into "dd.MM.yyyy". The check is needed because replacing "yy" in a format
    // that already has "yyyy" would double it to eight letters.
    if (!format.contains(QLatin1String("yyyy"))) format.replace(QLatin1String("yy"), "yyyy");
    for (QDateTimeEdit* edit : {m_value1, m_value2}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(format);
    }
    m_preset = new QComboBox(this);
    SetControlId(m_preset, IDC_FIND_DATE_PRESET);
    // An entry's position is the preset number later given to ApplyDatePreset(), so the lines of
    // the template must keep their order. The combo is filled before its signal is connected,
    // because adding the first entry makes it current and would otherwise count as a choice.
    for (const QString& entry : TemplateEntries(IDD_FIND_EDIT_DATE, IDC_FIND_DATE_PRESET))
        m_preset->addItem(entry);

    auto* grid = new QGridLayout;
    grid->addWidget(m_operator, 0, 0);
    grid->addWidget(m_value1, 0, 1);
    grid->addWidget(m_and, 0, 2);
    grid->addWidget(m_value2, 0, 3);
    grid->addWidget(m_preset, 1, 1, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(MakeButtons(this));
    ApplyDialogTexts(this, IDD_FIND_EDIT_DATE);

    connect(m_operator, &QComboBox::currentIndexChanged, this, [this] { OnOperatorChanged(); });
    connect(m_value1, &QDateTimeEdit::dateChanged, this, [this] { OnDateChanged(); });
    connect(m_value2, &QDateTimeEdit::dateChanged, this, [this] { OnDateChanged(); });
    connect(m_preset, &QComboBox::currentIndexChanged, this, [this](int entry) {
        if (!m_updating) OnPresetChanged(entry);
    });
}

CFindEditDateCriteriaDlg::~CFindEditDateCriteriaDlg() = default;

// Affects every date dialog in the process until it is set again; passing a null date brings the
// system clock back.
void CFindEditDateCriteriaDlg::SetNowForTest(const OleDate& now) { g_nowForTest = now; }

void CFindEditDateCriteriaDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised) {
        m_initialised = true;
        UpdateControls();
    }
    QDialog::showEvent(event);
}

void CFindEditDateCriteriaDlg::UpdateControls()
{
    // While m_updating is set, the handlers ignore changes made by the program. Otherwise setting
    // the operator or a date here would run ResetPreset() and undo the preset just chosen. The
    // earlier value is restored instead of plain false, so that a nested call does not lift the
    // guard of its caller.
    const bool updating = m_updating;
    m_updating = true;
    m_label->setText(FindCriteriaDlgsToQ(m_strLabel));
    SelectOperator(m_operator, m_nOperator);
    m_value1->setDate(ToQDate(m_date1));
    m_value2->setDate(ToQDate(m_date2));
    // OnOperatorChanged() returns early under the guard, so the second date is enabled or disabled
    // here.
    EnableSecondValue();
    m_updating = updating;
}

// The pickers know days only, so a date is rebuilt only when its day differs: 15 March 14:30 stays
// exactly that if untouched, and becomes 16 March 14:30 if the next day is picked. An invalid date
// is shown as today and would look unchanged, so it is always replaced by the day on screen.
void CFindEditDateCriteriaDlg::ReadControls()
{
    m_nOperator = m_operator->currentIndex();
    // A date the picker still shows unchanged keeps its time of day.
    if (m_value1->date() != ToQDate(m_date1) || !m_date1.IsValid())
        m_date1 = FromQDate(m_value1->date(), m_date1);
    if (m_value2->date() != ToQDate(m_date2) || !m_date2.IsValid())
        m_date2 = FromQDate(m_value2->date(), m_date2);
}

void CFindEditDateCriteriaDlg::EnableSecondValue()
{
    const bool between = m_operator->currentIndex() == 2;
    m_value2->setEnabled(between);
    m_and->setEnabled(between);
}

void CFindEditDateCriteriaDlg::ResetPreset()
{
    const bool updating = m_updating;
    m_updating = true;
    // Entry 0 is selected under the guard, so this does not count as the user choosing a preset.
    m_preset->setCurrentIndex(0);
    m_updating = updating;
}

void CFindEditDateCriteriaDlg::OnOperatorChanged()
{
    if (m_updating) return;
    m_nOperator = m_operator->currentIndex();
    EnableSecondValue();
    // An operator changed by hand may no longer match the preset on show, so the preset combo goes
    // back to its first entry; OnDateChanged() does the same for a date.
    ResetPreset();
}

void CFindEditDateCriteriaDlg::OnDateChanged()
{
    if (m_updating) return;
    ResetPreset();
}

void CFindEditDateCriteriaDlg::OnPresetChanged(int entry)
{
    // Brings the members up to date first, so that the preset starts from what is on screen. If
    // ApplyDatePreset() returns false, the controls stay as they are.
    ReadControls();
    if (!ApplyDatePreset(entry, Now(), m_nOperator, m_date1, m_date2)) return;
    // Shows the new operator and dates; the preset stays chosen.
    UpdateControls();
}

void CFindEditDateCriteriaDlg::accept()
{
    ReadControls();
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

bool EditSearchCriterion(QWidget* parent, SearchCriterion& criterion)
{
    // Returns true only after OK. On Cancel the criterion is untouched, because the dialogs work
    // on copies held in their own members.
    switch (criterion.valueType) {
        case SearchCriterion::TypeText: {
            CFindEditStringCriteriaDlg dialog(parent);
            dialog.m_strLabel = criterion.label;
            dialog.m_nOperator = criterion.op;
            dialog.m_bCaseSensitive = criterion.caseSensitive;
            dialog.m_strText = criterion.text;
            if (dialog.exec() != QDialog::Accepted) return false;
            criterion.op = dialog.m_nOperator;
            criterion.caseSensitive = dialog.m_bCaseSensitive;
            criterion.text = dialog.m_strText;
            return true;
        }
        case SearchCriterion::TypeInteger:
        case SearchCriterion::TypeReal: {
            const bool real = criterion.valueType == SearchCriterion::TypeReal;
            CFindEditNumberCriteriaDlg dialog(real, parent);
            dialog.m_strLabel = criterion.label;
            dialog.m_nOperator = criterion.op;
            dialog.m_nValue1 = criterion.int1;
            dialog.m_nValue2 = criterion.int2;
            dialog.m_fValue1 = criterion.real1;
            dialog.m_fValue2 = criterion.real2;
            if (dialog.exec() != QDialog::Accepted) return false;
            criterion.op = dialog.m_nOperator;
            // Only the pair of values that belongs to the type is written back; the other pair was
            // passed in but keeps its old contents in the criterion.
            if (real) {
                criterion.real1 = dialog.m_fValue1;
                criterion.real2 = dialog.m_fValue2;
            } else {
                criterion.int1 = dialog.m_nValue1;
                criterion.int2 = dialog.m_nValue2;
            }
            return true;
        }
        case SearchCriterion::TypeDate: {
            CFindEditDateCriteriaDlg dialog(parent);
            dialog.m_strLabel = criterion.label;
            dialog.m_nOperator = criterion.op;
            dialog.m_date1 = criterion.date1;
            dialog.m_date2 = criterion.date2;
            if (dialog.exec() != QDialog::Accepted) return false;
            criterion.op = dialog.m_nOperator;
            // The dialog's dates may still carry a time of day, so both pass through DateOnly()
            // before they are stored in the criterion.
            criterion.date1 = DateOnly(dialog.m_date1);
            criterion.date2 = DateOnly(dialog.m_date2);
            return true;
        }
        default:
            // A value type without an editor shows no dialog and looks to the caller like Cancel.
            return false;
    }
}
