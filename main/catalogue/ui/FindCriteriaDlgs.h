// The small dialogs by which the search form builds its criteria list: one that offers the
// criteria not chosen yet, grouped in a tree, and one edit dialog per value type (text, number,
// date) that sets a criterion's operator and values.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "main/catalogue/SearchCriteria.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

enum : int
{
    IDD_FIND_CRITERIAS = 2107,
    IDD_FIND_EDIT_STRING = 2108,
    IDD_FIND_EDIT_NUMBER = 2109,
    IDD_FIND_EDIT_DATE = 2110,
    IDC_FIND_CRITERIA_TREE = 1906,
    IDC_FIND_CASE_SENSITIVE = 1912,
    IDC_FIND_CRITERION_LABEL = 1913,
    IDC_FIND_OPERATOR = 1914,
    IDC_FIND_TEXT = 1915,
    IDC_FIND_VALUE1 = 1916,
    IDC_FIND_VALUE2 = 1917,
    IDC_FIND_VALUE_AND = 1918,
    IDC_FIND_DATE_PRESET = 1921,
};

// Offers the rows of the criteria table that are not chosen yet, under their group captions.
class CFindCriteriasDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFindCriteriasDlg(QWidget* parent = nullptr);
    ~CFindCriteriasDlg() override;

    // The criteria already in the form's list; their rows are not offered. Before exec().
    void SetChosenCriteria(const std::vector<SearchCriterion>& chosen);
    // After OK: a copy of the picked table row.
    SearchCriterion GetCriterion() const;
    bool HasCriterion() const { return m_picked != nullptr; }

    QTreeWidget* Tree() const { return m_tree; }
    QPushButton* OkButton() const { return m_ok; }

private:
    void FillTree();
    void OnSelChanged();
    void OnDblClk(QTreeWidgetItem* item);

    std::vector<SearchCriterion> m_chosen;
    const SearchCriterion* m_picked = nullptr;
    QTreeWidget* m_tree = nullptr;
    QPushButton* m_ok = nullptr;
};

// Operator, text and case switch of a text criterion.
class CFindEditStringCriteriaDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFindEditStringCriteriaDlg(QWidget* parent = nullptr);
    ~CFindEditStringCriteriaDlg() override;

    std::string m_strLabel;
    int m_nOperator = 0;
    std::string m_strText;
    bool m_bCaseSensitive = false;

    // Shows the members in the controls (also done when the dialog is first shown).
    void UpdateControls();
    // Reads the controls into the members.
    void ReadControls();

    // OK: refuses an empty text unless the operator tests for emptiness.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOperatorChanged();

    QLabel* m_label = nullptr;
    QComboBox* m_operator = nullptr;
    QLineEdit* m_text = nullptr;
    QCheckBox* m_case = nullptr;
    bool m_initialised = false;
};

// Operator and one or two numbers of an integer or real criterion.
class CFindEditNumberCriteriaDlg : public QDialog
{
    Q_OBJECT
public:
    // realValues: the values are single-precision reals; else integers.
    explicit CFindEditNumberCriteriaDlg(bool realValues, QWidget* parent = nullptr);
    ~CFindEditNumberCriteriaDlg() override;

    std::string m_strLabel;
    int m_nOperator = 0;
    int32_t m_nValue1 = 0;
    int32_t m_nValue2 = 0;
    float m_fValue1 = 0.0f;
    float m_fValue2 = 0.0f;

    bool IsReal() const { return m_bReal; }
    void UpdateControls();
    // Reads and checks the controls; false (after the message, focus on the field) when a value
    // is no number of the dialog's kind.
    bool ReadControls();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOperatorChanged();

    bool m_bReal;
    QLabel* m_label = nullptr;
    QComboBox* m_operator = nullptr;
    QLineEdit* m_value1 = nullptr;
    QLineEdit* m_value2 = nullptr;
    QLabel* m_and = nullptr;
    bool m_initialised = false;
};

// Operator, one or two dates and the presets of a date criterion.
class CFindEditDateCriteriaDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CFindEditDateCriteriaDlg(QWidget* parent = nullptr);
    ~CFindEditDateCriteriaDlg() override;

    std::string m_strLabel;
    int m_nOperator = 0;
    OleDate m_date1;  // both start as the current date and time
    OleDate m_date2;

    void UpdateControls();
    void ReadControls();

    void accept() override;

    // Test hook: the moment the presets count from (a null date: the current time).
    static void SetNowForTest(const OleDate& now);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnOperatorChanged();
    void OnDateChanged();
    void OnPresetChanged(int entry);
    void EnableSecondValue();
    void ResetPreset();

    QLabel* m_label = nullptr;
    QComboBox* m_operator = nullptr;
    QDateTimeEdit* m_value1 = nullptr;
    QDateTimeEdit* m_value2 = nullptr;
    QLabel* m_and = nullptr;
    QComboBox* m_preset = nullptr;
    bool m_initialised = false;
    bool m_updating = false;
};

// Runs the edit dialog of the criterion's value type; true after OK, and the criterion then
// carries the new operator and values (dates reduced to their day); false leaves it unchanged.
bool EditSearchCriterion(QWidget* parent, SearchCriterion& criterion);
