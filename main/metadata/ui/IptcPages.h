// The pages of the IPTC sheet. Each page edits fields of the sheet's working record; when
// several pictures are edited at once, a field whose pictures hold different values shows an
// empty control marked "(several values)" and stays undefined, so it is not written, until the
// user types into it. A field's label turns bold while its value differs from what the picture
// (or the pictures) held.
#pragma once

#include "main/core/ui/PropertySheet.h"

#include <map>
#include <set>
#include <string>

class CAMSAlphanumericEdit;
class CAMSMaskedEdit;
class IptcFields;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// Dialog templates of the pages.
enum : int
{
    IDD_IPTC_DESCRIPTION = 2100,
    IDD_IPTC_ORIGIN = 2101,
    IDD_IPTC_ORGANIZATION = 2103,
    IDD_IPTC_CREDITS = 2104,
};

// Control ids of the pages.
enum : int
{
    // description
    IDC_IPTC_CAPTION = 1258,
    IDC_IPTC_CAPTION_WRITER = 1841,
    IDC_IPTC_HEADLINE = 1843,
    IDC_IPTC_SPECIAL_INSTRUCTIONS = 1844,
    // credits
    IDC_IPTC_COPYRIGHT = 1655,
    IDC_IPTC_BYLINE = 1887,
    IDC_IPTC_BYLINE_TITLE = 1888,
    IDC_IPTC_CREDIT = 1889,
    IDC_IPTC_SOURCE = 1000,
    IDC_IPTC_EDIT_STATUS = 1892,
    IDC_IPTC_FIXTURE = 1894,
    IDC_IPTC_PROGRAM = 1830,
    IDC_IPTC_URGENCY = 1882,
    IDC_IPTC_OBJECT_CYCLE = 1883,
    // organization
    IDC_IPTC_SEPARATOR_CATEGORY = 1877,
    IDC_IPTC_SEPARATOR_KEYWORDS = 1878,
    IDC_IPTC_SEPARATOR_SUPPLEMENTAL = 1879,
    IDC_IPTC_CATEGORY = 1750,
    IDC_IPTC_KEYWORD_ENTRY = 1880,
    IDC_IPTC_KEYWORDS = 1873,
    IDC_IPTC_CATEGORY_ENTRY = 1881,
    IDC_IPTC_CATEGORIES = 1876,
    IDC_IPTC_ADD_KEYWORD = 1870,
    IDC_IPTC_REMOVE_KEYWORD = 1872,
    IDC_IPTC_ADD_CATEGORY = 1874,
    IDC_IPTC_REMOVE_CATEGORY = 1875,
    // origin
    IDC_IPTC_OBJECT_NAME = 1842,
    IDC_IPTC_CITY = 1855,
    IDC_IPTC_SUBLOCATION = 1856,
    IDC_IPTC_PROVINCE = 1857,
    IDC_IPTC_COUNTRY_NAME = 1890,
    IDC_IPTC_COUNTRY_CODE = 1891,
    IDC_IPTC_TRANSMISSION = 1861,
    IDC_IPTC_DATE_CREATED = 1858,
    IDC_IPTC_TIME_CREATED = 1859,
    IDC_IPTC_RELEASE_DATE = 1862,
    IDC_IPTC_RELEASE_TIME = 1863,
    IDC_IPTC_CREATED_MENU = 1864,
    IDC_IPTC_RELEASE_MENU = 1866,
};

// What the pages share: the working record, the record the picture held (for the bold
// labels), and the set of fields still undefined over several pictures (empty for one).
struct IptcPageContext
{
    IptcFields* working = nullptr;
    const IptcFields* loaded = nullptr;
    std::set<int>* undefined = nullptr;  // may be null: nothing is ever undefined
};

// The base of the four pages: binds edits, masked edits and choice lists to fields of the
// working record by dataset number, with the undefined state and the bold labels.
class CIptcPage : public CPropertyPage
{
    Q_OBJECT
public:
    CIptcPage(uint32_t templateId, const IptcPageContext& context, QWidget* parent = nullptr);

    const IptcPageContext& Context() const { return m_context; }

protected:
    // Registers a control for a single field; label may be null. Text edits exchange their
    // whole text, masked edits their symbol text.
    void BindEdit(CAMSAlphanumericEdit* edit, int dataset, QLabel* label);
    void BindMasked(CAMSMaskedEdit* edit, int dataset, QLabel* label);
    // A choice list of entries whose first character is the value they stand for: load
    // selects the first entry after entry 0 (entry 0 last) starting with the value, ignoring
    // case, and leaves the selection as it is when none does; store takes the selected
    // entry's first byte, or keeps the field when nothing is selected.
    void BindChoice(QComboBox* combo, int dataset, QLabel* label);
    // Exchanges every bound control; the undefined fields are shown empty with the hint and
    // are not stored until the user changes them.
    void DoDataExchange(CDataExchange& dx) override;
    // Whether the control of the dataset still shows the undefined state.
    bool IsUndefined(int dataset) const;

private:
    struct Binding;
    void UpdateLabel(int dataset);
    IptcPageContext m_context;
    std::map<int, Binding*> m_bindings;
};

class CIptcDescriptionPage : public CIptcPage
{
    Q_OBJECT
public:
    explicit CIptcDescriptionPage(const IptcPageContext& context, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

class CIptcCreditsPage : public CIptcPage
{
    Q_OBJECT
public:
    explicit CIptcCreditsPage(const IptcPageContext& context, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

// Category, and the keyword and supplemental-category lists with their entry fields. Over
// several pictures the lists show every entry any picture has; entries in some pictures only
// are shown in italics.
class CIptcOrganizationPage : public CIptcPage
{
    Q_OBJECT
public:
    explicit CIptcOrganizationPage(const IptcPageContext& context, QWidget* parent = nullptr);

    // Entries in some of the pictures only, per list dataset (20, 25); the sheet sets them.
    void SetPartialEntries(int dataset, std::set<std::string> entries);

    void OnAddKeyword();
    void OnRemoveKeyword();
    void OnAddCategory();
    void OnRemoveCategory();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(CDataExchange& dx) override;

private:
    std::string m_keywordEntry;
    std::string m_categoryEntry;
    std::map<int, std::set<std::string>> m_partial;
};

class CIptcSheet;

// Object name, places, transmission reference, and the creation and release dates and times
// with their menus.
class CIptcOriginPage : public CIptcPage
{
    Q_OBJECT
public:
    CIptcOriginPage(const IptcPageContext& context, CIptcSheet* sheet, QWidget* parent = nullptr);

    void OnDateCreatedMenu();
    void OnReleaseDateMenu();

protected:
    bool OnInitDialog() override;
    // Opens menu 4013 below the button and fills the pair from the command picked.
    virtual void PickDateTime(int buttonId, int dateDataset, int timeDataset);

private:
    CIptcSheet* m_sheet;
};
