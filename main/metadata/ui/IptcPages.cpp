/*
 * Builds three pages of IPTC fields and moves their values between the controls and one working
 * record. Each simple field gets a binding, keyed by its dataset number, that joins control and
 * label and remembers whether the user has touched the control; the exchange walks these bindings
 * in both directions, and a label is bold while its value differs from the loaded one. A field in
 * the shared undefined set is shown empty with a hint and is left alone on saving until the user
 * changes it. Keywords and supplemental categories bypass the bindings: their lists are read and
 * filled whole by the organization page's own exchange. Pages create and bind their controls first
 * and call the base initialization last.
 */
#include "main/metadata/ui/IptcPages.h"

#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MaskedEdit.h"
#include "main/core/ui/Separator.h"
#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"
#include "resources/TextIds.h"

namespace {

// Labels carry their field's id plus this, so that the dialog resource can give them texts.
constexpr int kIptcPagesLabelIdOffset = 2000;

// Field values are UTF-8 in the records and UTF-16 in Qt's controls; text crosses between them
// through these two functions.
QString ToQt(const std::string& text) { return QString::fromStdString(text); }
std::string ToUtf8(const QString& text) { return text.toStdString(); }

// Turns Return and Enter in an entry field into a call, so that they add the entry rather
// than reach the sheet's default button.
class EnterKeyFilter : public QObject
{
public:
    // The parent owns the filter. The entry field itself is passed as parent, so the filter lives
    // as long as the field it watches.
    EnterKeyFilter(QObject* parent, std::function<void()> onEnter)
        : QObject(parent), m_onEnter(std::move(onEnter))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ShortcutOverride before the key press, to ask whether the focus widget wants
        // the key for itself. Accepting it keeps a shortcut on Return from taking the key, and the
        // ordinary KeyPress then follows.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Runs on the KeyPress alone: acting on the ShortcutOverride too would call it
                // twice for one stroke.
                if (event->type() == QEvent::KeyPress) m_onEnter();
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

QLabel* IptcPagesMakeLabel(QWidget* page, int controlId, QWidget* buddy)
{
    auto* label = new QLabel(page);
    // A control with id 1200 gets a label with id 3200. The id must be set before the page calls
    // ApplyDialogTexts, which fills in the labels' texts.
    SetControlId(label, controlId + kIptcPagesLabelIdOffset);
    label->setBuddy(buddy);
    return label;
}

// A text field of a page: no length limit and the default refused characters at
// construction, then the field's IIM length (bytes of the UTF-8 the file will hold) and no
// refused character at all.
CAMSAlphanumericEdit* MakeTextField(QWidget* page, int controlId, int dataset)
{
    auto* edit = new CAMSAlphanumericEdit(page);
    SetControlId(edit, controlId);
    // The same number limits characters and bytes, and the byte limit is the tighter one outside
    // ASCII: with a length of 32, 32 plain letters fit but only 16 letters of two bytes each.
    edit->SetMaxCharacters(IptcMaxLength(dataset));
    edit->SetMaxBytes(IptcMaxLength(dataset));
    edit->SetInvalidCharacters(std::u32string());
    return edit;
}

// The entries' order does not matter to the record, but their texts do: a choice is matched and
// stored by how its text begins, not by its index.
QComboBox* MakeChoice(QWidget* page, int controlId, std::initializer_list<uint32_t> entries)
{
    auto* combo = new QComboBox(page);
    SetControlId(combo, controlId);
    combo->addItem(QString());  // entry 0: no value
    for (uint32_t id : entries) combo->addItem(ResText(id));
    // Adding the first item makes Qt select it, so the selection is taken back after the items are
    // in. Index -1 means that nothing is chosen, which differs from entry 0, the user's way to
    // choose an empty value.
    combo->setCurrentIndex(-1);
    return combo;
}

// A row of label and field in a two-column grid.
void AddRow(QGridLayout* grid, QLabel* label, QWidget* field)
{
    // The row count is the index of the next free row. Qt counts one row even in an empty grid, so
    // the first pair goes to row 1 and row 0 stays empty.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(field, row, 1);
}

}  // namespace

// One control bound to a single field. Owned by the page through Qt's parent.
struct CIptcPage::Binding : QObject
{
    // Must agree with the control's real class: the exchange and Value choose their static casts
    // by it, without a check at run time.
    enum Kind
    {
        Edit,
        Masked,
        Choice
    };

    Binding(QObject* parent, Kind kind_, QWidget* control_, QLabel* label_)
        : QObject(parent), kind(kind_), control(control_), label(label_)
    {
    }

    Kind kind;
    // Neither pointer is owned here; control and label are children of the page. The label may be
    // null, in which case there is nothing to embolden.
    QWidget* control;
    QLabel* label;
    // The user changed the control since it was last loaded.
    bool userChanged = false;
    // The field was shown undefined once (its pictures differ): once defined by the user it
    // counts as changed whatever its value.
    bool everUndefined = false;
    // The page is putting a value into the control: its change signals are not the user's.
    bool loading = false;

    // The value the control stands for, given the field it was loaded from.
    std::string Value(const std::string& field) const;

    // The user has changed the control: a field that was undefined is defined from now on, so
    // the "(several values)" hint goes; an emptied field reads as empty, which it now is.
    void MarkUserChanged()
    {
        // Stays set through any number of saves and is cleared only when the control is loaded
        // again. The first cast below covers plain and masked fields alike, as both are line
        // edits.
        userChanged = true;
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setPlaceholderText(QString());
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->setPlaceholderText(QString());
    }
};

CIptcPage::CIptcPage(uint32_t templateId, const IptcPageContext& context, QWidget* parent)
    : CPropertyPage(templateId, parent), m_context(context)
{
}

void CIptcPage::BindEdit(CAMSAlphanumericEdit* edit, int dataset, QLabel* label)
{
    // Keyed by dataset, so a page can bind a dataset to one control only: a second binding would
    // take the first one's place in the exchange.
    auto* binding = new Binding(this, Binding::Edit, edit, label);
    m_bindings[dataset] = binding;
    // Every change but the page's own loading is the user's: typing, pasting, undo, or what
    // the field itself does while the user types.
    connect(edit, &QLineEdit::textChanged, this, [this, binding, dataset] {
        // textChanged also fires for setText. Without this test, loading would mark every field
        // whose text it changes as edited, wipe the hint just given to it and turn an undefined
        // field into a defined one.
        if (binding->loading) return;
        binding->MarkUserChanged();
        UpdateLabel(dataset);
    });
}

void CIptcPage::BindMasked(CAMSMaskedEdit* edit, int dataset, QLabel* label)
{
    auto* binding = new Binding(this, Binding::Masked, edit, label);
    m_bindings[dataset] = binding;
    connect(edit, &QLineEdit::textChanged, this, [this, binding, dataset] {
        if (binding->loading) return;
        binding->MarkUserChanged();
        UpdateLabel(dataset);
    });
}

void CIptcPage::BindChoice(QComboBox* combo, int dataset, QLabel* label)
{
    auto* binding = new Binding(this, Binding::Choice, combo, label);
    m_bindings[dataset] = binding;
    // Qt emits activated for the user's choice only, not for setCurrentIndex, so no loading test
    // is needed. It also fires when the user picks the entry already selected, which therefore
    // counts as an edit.
    connect(combo, &QComboBox::activated, this, [this, binding, dataset] {
        binding->MarkUserChanged();
        UpdateLabel(dataset);
    });
}

namespace {

// Selects the first entry after entry 0, entry 0 searched last, that starts with the value,
// ignoring case. An empty value stands for the entry without text. False when none matches.
bool SelectChoice(QComboBox* combo, const std::string& value)
{
    const QString text = ToQt(value);
    const int count = combo->count();
    // With four entries the indexes run 1, 2, 3, 0. A combo box without entries skips the loop, so
    // the remainder is never taken by zero.
    for (int step = 1; step <= count; ++step) {
        const int index = step % count;
        const QString entry = combo->itemText(index);
        // Every string starts with the empty string, so without the separate test an empty value
        // would select entry 1 instead of the entry without text.
        const bool match =
            text.isEmpty() ? entry.isEmpty() : entry.startsWith(text, Qt::CaseInsensitive);
        if (match) {
            combo->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// The value a choice stands for: the first byte of the selected entry.
std::string ChoiceValue(const QComboBox* combo, const std::string& kept)
{
    // With nothing selected there is no text to read, so the field's present value is handed back
    // unchanged.
    if (combo->currentIndex() < 0) return kept;
    const std::string entry = ToUtf8(combo->currentText());
    // An entry shown as "5 normal" would be stored as "5", and entry 0 as an empty value. One byte
    // is a whole character only in ASCII, so the entry texts have to begin with the code to be
    // stored, in translations too.
    return entry.substr(0, entry.empty() ? 0 : 1);
}

}  // namespace

std::string CIptcPage::Binding::Value(const std::string& field) const
{
    // A control the user has not changed since it was loaded stands for the field as it is,
    // so that a value the control cannot show exactly (longer than the field's limit, not a
    // choice of the list, not fitting the mask) is kept rather than rewritten.
    if (!userChanged) return field;
    // From here on the control's content replaces the field. A masked date shown as 2026/12/15 is
    // stored without its separators, as 20261215, the form in which the origin page picks out
    // year, month and day.
    switch (kind) {
        case Edit:
            return ToUtf8(static_cast<const QLineEdit*>(control)->text());
        case Masked:
            return static_cast<const CAMSMaskedEdit*>(control)->GetSymbolText();
        case Choice:
            return ChoiceValue(static_cast<const QComboBox*>(control), field);
    }
    return field;
}

// Saving copies controls into the working record, loading does the reverse, and both bring the
// label up to date. Without a working record neither happens; a dataset for which the record has
// no string is skipped.
void CIptcPage::DoDataExchange(CDataExchange& dx)
{
    CPropertyPage::DoDataExchange(dx);
    IptcFields* working = m_context.working;
    if (!working) return;
    const bool save = dx.SaveAndValidate();
    for (auto& [dataset, binding] : m_bindings) {
        std::string* field = working->Field(dataset);
        if (!field) continue;
        const bool undefined = m_context.undefined && m_context.undefined->count(dataset) != 0;
        if (save) {
            if (undefined) {
                // An untouched undefined field keeps its place in the set, and the record's string
                // is not written. Storing the control's empty text here would pass for a value the
                // user had chosen.
                if (!binding->userChanged) continue;
                m_context.undefined->erase(dataset);
            }
            *field = binding->Value(*field);
        } else {
            // Raised before the first call that changes the control and lowered after the last,
            // since the change signals arrive inside those calls.
            binding->loading = true;
            // Once loaded, the control stands for the field again: a save straight after a load
            // writes each defined field back as it was, even where the control shows it cut or not
            // at all.
            binding->userChanged = false;
            if (undefined) binding->everUndefined = true;
            const QString hint = undefined ? ResText(IDS_IPTC_SEVERAL_VALUES) : QString();
            switch (binding->kind) {
                case Binding::Edit: {
                    auto* edit = static_cast<QLineEdit*>(binding->control);
                    edit->setText(undefined ? QString() : ToQt(*field));
                    edit->setPlaceholderText(hint);
                    break;
                }
                case Binding::Masked: {
                    auto* edit = static_cast<CAMSMaskedEdit*>(binding->control);
                    if (undefined)
                        edit->clear();
                    else
                        edit->SetSymbolText(*field);
                    edit->setPlaceholderText(hint);
                    break;
                }
                case Binding::Choice: {
                    auto* combo = static_cast<QComboBox*>(binding->control);
                    // Qt shows the placeholder only while no entry is selected, so an undefined
                    // choice needs both the hint and index -1.
                    combo->setPlaceholderText(hint);
                    if (undefined)
                        combo->setCurrentIndex(-1);
                    else
                        (void)SelectChoice(combo, *field);  // no match: the selection stays
                    break;
                }
            }
            binding->loading = false;
        }
        UpdateLabel(dataset);
    }
}

// The set is updated only on saving. Between the user's first change and that save, the binding's
// flag already makes the field count as defined. A dataset without a binding is judged by the set
// alone.
bool CIptcPage::IsUndefined(int dataset) const
{
    const auto found = m_bindings.find(dataset);
    const bool userChanged = found != m_bindings.end() && found->second->userChanged;
    return m_context.undefined && m_context.undefined->count(dataset) != 0 && !userChanged;
}

void CIptcPage::UpdateLabel(int dataset)
{
    const auto found = m_bindings.find(dataset);
    if (found == m_bindings.end() || !found->second->label) return;
    const Binding& binding = *found->second;
    bool bold = false;
    if (!IsUndefined(dataset)) {
        // The comparison uses the control's live value, not the last saved one. If "Paris" was
        // loaded, typing "Rome" makes the label bold at once, and typing "Paris" again makes it
        // plain, with no save between.
        const std::string* loaded = m_context.loaded ? m_context.loaded->Field(dataset) : nullptr;
        const std::string* field = m_context.working ? m_context.working->Field(dataset) : nullptr;
        // No single loaded value exists to compare with here. The flag also outlasts a reload:
        // when the origin page's date menu defines the pair and loads the page again, userChanged
        // is cleared, yet the label still turns bold.
        if (binding.everUndefined)
            bold = true;
        else if (loaded && field)
            bold = binding.Value(*field) != *loaded;
    }
    QFont font = binding.label->font();
    // Setting a font makes Qt lay out and paint the label again, so it is done only when the
    // weight changes, not on each keystroke.
    if (font.bold() != bold) {
        font.setBold(bold);
        binding.label->setFont(font);
    }
}

// ---------------------------------------------------------------------------------------------

CIptcDescriptionPage::CIptcDescriptionPage(const IptcPageContext& context, QWidget* parent)
    : CIptcPage(IDD_IPTC_DESCRIPTION, context, parent)
{
}

bool CIptcDescriptionPage::OnInitDialog()
{
    auto* grid = new QGridLayout;
    const std::pair<int, int> fields[] = {
        {IDC_IPTC_CAPTION, kIptcCaption},
        {IDC_IPTC_CAPTION_WRITER, kIptcCaptionWriter},
        {IDC_IPTC_HEADLINE, kIptcHeadline},
        {IDC_IPTC_SPECIAL_INSTRUCTIONS, kIptcSpecialInstructions},
    };
    // The array's order is the order of the rows on the page. The label has to exist before the
    // field is bound, because the binding keeps its pointer.
    for (const auto& [id, dataset] : fields) {
        CAMSAlphanumericEdit* edit = MakeTextField(this, id, dataset);
        QLabel* label = IptcPagesMakeLabel(this, id, edit);
        AddRow(grid, label, edit);
        BindEdit(edit, dataset, label);
    }
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    (void)ApplyDialogTexts(this, IDD_IPTC_DESCRIPTION);
    // Called last, when the controls, their bindings and their texts are all in place for whatever
    // the base class does with them.
    return CIptcPage::OnInitDialog();
}

// ---------------------------------------------------------------------------------------------

CIptcCreditsPage::CIptcCreditsPage(const IptcPageContext& context, QWidget* parent)
    : CIptcPage(IDD_IPTC_CREDITS, context, parent)
{
}

bool CIptcCreditsPage::OnInitDialog()
{
    auto* grid = new QGridLayout;
    const std::pair<int, int> fields[] = {
        {IDC_IPTC_COPYRIGHT, kIptcCopyrightNotice},
        {IDC_IPTC_BYLINE, kIptcByLine},
        {IDC_IPTC_BYLINE_TITLE, kIptcByLineTitle},
        {IDC_IPTC_CREDIT, kIptcCredit},
        {IDC_IPTC_SOURCE, kIptcSource},
        {IDC_IPTC_EDIT_STATUS, kIptcEditStatus},
        {IDC_IPTC_FIXTURE, kIptcFixtureIdentifier},
        {IDC_IPTC_PROGRAM, kIptcOriginatingProgram},
    };
    for (const auto& [id, dataset] : fields) {
        CAMSAlphanumericEdit* edit = MakeTextField(this, id, dataset);
        QLabel* label = IptcPagesMakeLabel(this, id, edit);
        AddRow(grid, label, edit);
        BindEdit(edit, dataset, label);
    }
    // Ten entries in all, the empty one and nine levels. The record receives the first byte of the
    // chosen text, not its index, so each text must begin with its level's code.
    QComboBox* urgency = MakeChoice(this, IDC_IPTC_URGENCY,
                                    {IDS_IPTC_URGENCY_1, IDS_IPTC_URGENCY_2, IDS_IPTC_URGENCY_3,
                                     IDS_IPTC_URGENCY_4, IDS_IPTC_URGENCY_5, IDS_IPTC_URGENCY_6,
                                     IDS_IPTC_URGENCY_7, IDS_IPTC_URGENCY_8, IDS_IPTC_URGENCY_9});
    QLabel* urgencyLabel = IptcPagesMakeLabel(this, IDC_IPTC_URGENCY, urgency);
    AddRow(grid, urgencyLabel, urgency);
    BindChoice(urgency, kIptcUrgency, urgencyLabel);
    QComboBox* cycle =
        MakeChoice(this, IDC_IPTC_OBJECT_CYCLE,
                   {IDS_IPTC_CYCLE_MORNING, IDS_IPTC_CYCLE_EVENING, IDS_IPTC_CYCLE_BOTH});
    QLabel* cycleLabel = IptcPagesMakeLabel(this, IDC_IPTC_OBJECT_CYCLE, cycle);
    AddRow(grid, cycleLabel, cycle);
    BindChoice(cycle, kIptcObjectCycle, cycleLabel);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    (void)ApplyDialogTexts(this, IDD_IPTC_CREDITS);
    return CIptcPage::OnInitDialog();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Any dataset other than keywords yields the category list. The result can be null, and the
// callers test for it.
QListWidget* ListOf(const QWidget* page, int dataset)
{
    return FindControl<QListWidget>(
        page, dataset == kIptcKeywords ? IDC_IPTC_KEYWORDS : IDC_IPTC_CATEGORIES);
}

// Clearing deletes the old items and the selection with them. An entry turns italic when the
// partial set holds exactly the same text, letter case included.
void LoadList(QListWidget* list, const std::vector<std::string>& entries,
              const std::set<std::string>& partial)
{
    list->clear();
    for (const std::string& entry : entries) {
        auto* item = new QListWidgetItem(ToQt(entry), list);
        QFont font = item->font();
        font.setItalic(partial.count(entry) != 0);
        item->setFont(font);
    }
}

// Takes the texts in the order shown. Italics are display only, so partial entries are stored like
// the others.
std::vector<std::string> StoreList(const QListWidget* list)
{
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(list->count()));
    for (int i = 0; i < list->count(); ++i) entries.push_back(ToUtf8(list->item(i)->text()));
    return entries;
}

// Adds the entry unless it is empty or the list holds it already, ignoring case.
void AddEntry(QListWidget* list, const std::string& entry)
{
    if (!list || entry.empty()) return;
    const QString text = ToQt(entry);
    // With "Sea" in the list, "sea" is not added and the first spelling stays. Blanks are not
    // trimmed, so " sea" counts as another entry.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) return;
    list->addItem(text);
}

void RemoveSelected(QListWidget* list)
{
    if (!list) return;
    // The list allows a single selection, so the first item is the only one. takeItem hands the
    // item over to the caller, which is why it is deleted here.
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    delete list->takeItem(list->row(selected.front()));
    // After a removal Qt selects a neighbour of the removed item. Without this call, a second
    // click on Remove would delete an entry the user never picked.
    list->clearSelection();
}

}  // namespace

CIptcOrganizationPage::CIptcOrganizationPage(const IptcPageContext& context, QWidget* parent)
    : CIptcPage(IDD_IPTC_ORGANIZATION, context, parent)
{
}

void CIptcOrganizationPage::SetPartialEntries(int dataset, std::set<std::string> entries)
{
    // Kept even when the page has no controls yet: the first load then reads it from here. On a
    // page already created, the loop below changes only the fonts, so entries not yet saved stay
    // in the list.
    m_partial[dataset] = std::move(entries);
    QListWidget* list = IsCreated() ? ListOf(this, dataset) : nullptr;
    if (!list) return;
    const std::set<std::string>& partial = m_partial[dataset];
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        QFont font = item->font();
        font.setItalic(partial.count(ToUtf8(item->text())) != 0);
        item->setFont(font);
    }
}

bool CIptcOrganizationPage::OnInitDialog()
{
    auto* categorySeparator = new CStaticSeparator(this);
    SetControlId(categorySeparator, IDC_IPTC_SEPARATOR_CATEGORY);
    auto* keywordSeparator = new CStaticSeparator(this);
    SetControlId(keywordSeparator, IDC_IPTC_SEPARATOR_KEYWORDS);
    auto* supplementalSeparator = new CStaticSeparator(this);
    SetControlId(supplementalSeparator, IDC_IPTC_SEPARATOR_SUPPLEMENTAL);

    CAMSAlphanumericEdit* category = MakeTextField(this, IDC_IPTC_CATEGORY, kIptcCategory);
    QLabel* categoryLabel = IptcPagesMakeLabel(this, IDC_IPTC_CATEGORY, category);
    BindEdit(category, kIptcCategory, categoryLabel);

    // One entry field, its Add and Remove buttons and its list.
    const auto makeListBlock = [this](int entryId, int dataset, int listId, int addId, int removeId,
                                      void (CIptcOrganizationPage::*onAdd)(),
                                      void (CIptcOrganizationPage::*onRemove)()) {
        // The dataset serves only for the length limit. The entry field is not bound, since its
        // text is a candidate for the list and not a field of the record.
        CAMSAlphanumericEdit* entry = MakeTextField(this, entryId, dataset);
        entry->installEventFilter(new EnterKeyFilter(entry, [this, onAdd] { (this->*onAdd)(); }));
        auto* list = new QListWidget(this);
        SetControlId(list, listId);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        auto* add = new QPushButton(this);
        SetControlId(add, addId);
        // In a dialog Qt makes push buttons auto-default, so Return could press one that has the
        // focus; this turns that off.
        add->setAutoDefault(false);
        auto* remove = new QPushButton(this);
        SetControlId(remove, removeId);
        remove->setAutoDefault(false);
        connect(add, &QPushButton::clicked, this, [this, onAdd] { (this->*onAdd)(); });
        connect(remove, &QPushButton::clicked, this, [this, onRemove] { (this->*onRemove)(); });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(add);
        buttons->addWidget(remove);
        auto* left = new QVBoxLayout;
        left->addWidget(entry);
        left->addLayout(buttons);
        left->addStretch();
        auto* row = new QHBoxLayout;
        row->addLayout(left, 1);
        row->addWidget(list, 1);
        return row;
    };

    auto* categoryRow = new QHBoxLayout;
    categoryRow->addWidget(categoryLabel);
    categoryRow->addWidget(category);
    categoryRow->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(categorySeparator);
    layout->addLayout(categoryRow);
    layout->addWidget(keywordSeparator);
    layout->addLayout(makeListBlock(IDC_IPTC_KEYWORD_ENTRY, kIptcKeywords, IDC_IPTC_KEYWORDS,
                                    IDC_IPTC_ADD_KEYWORD, IDC_IPTC_REMOVE_KEYWORD,
                                    &CIptcOrganizationPage::OnAddKeyword,
                                    &CIptcOrganizationPage::OnRemoveKeyword));
    layout->addWidget(supplementalSeparator);
    layout->addLayout(makeListBlock(IDC_IPTC_CATEGORY_ENTRY, kIptcSupplementalCategory,
                                    IDC_IPTC_CATEGORIES, IDC_IPTC_ADD_CATEGORY,
                                    IDC_IPTC_REMOVE_CATEGORY, &CIptcOrganizationPage::OnAddCategory,
                                    &CIptcOrganizationPage::OnRemoveCategory));
    (void)ApplyDialogTexts(this, IDD_IPTC_ORGANIZATION);
    return CIptcPage::OnInitDialog();
}

void CIptcOrganizationPage::DoDataExchange(CDataExchange& dx)
{
    // Handles the bound category field; the lists and the entry fields follow here.
    CIptcPage::DoDataExchange(dx);
    auto* keywordEntry = FindControl<QLineEdit>(this, IDC_IPTC_KEYWORD_ENTRY);
    auto* categoryEntry = FindControl<QLineEdit>(this, IDC_IPTC_CATEGORY_ENTRY);
    QListWidget* keywords = ListOf(this, kIptcKeywords);
    QListWidget* categories = ListOf(this, kIptcSupplementalCategory);
    IptcFields* working = Context().working;
    if (dx.SaveAndValidate()) {
        // Text typed but not added is kept in the page alone, so that a later load can put it back
        // into the field. It does not enter the record.
        if (keywordEntry) m_keywordEntry = ToUtf8(keywordEntry->text());
        if (categoryEntry) m_categoryEntry = ToUtf8(categoryEntry->text());
        // The whole list replaces the record's entries, whether or not the user changed it; the
        // undefined set plays no part here.
        if (working && keywords) working->keywords = StoreList(keywords);
        if (working && categories) working->supplementalCategories = StoreList(categories);
    } else {
        if (keywordEntry) keywordEntry->setText(ToQt(m_keywordEntry));
        if (categoryEntry) categoryEntry->setText(ToQt(m_categoryEntry));
        // Indexing the map creates an empty set when none was given, and then no entry is italic.
        if (working && keywords) LoadList(keywords, working->keywords, m_partial[kIptcKeywords]);
        if (working && categories)
            LoadList(categories, working->supplementalCategories,
                     m_partial[kIptcSupplementalCategory]);
    }
}

void CIptcOrganizationPage::OnAddKeyword()
{
    // The save brings the typed text into m_keywordEntry, which is what gets added. The new entry
    // comes after that save, so it is in the list control only and reaches the record with the
    // next one; a load before then would rebuild the list without it. The entry field keeps its
    // text.
    if (!UpdateData(true)) return;
    AddEntry(ListOf(this, kIptcKeywords), m_keywordEntry);
}

// Changes the list control alone; the record drops the keyword at the next save.
void CIptcOrganizationPage::OnRemoveKeyword() { RemoveSelected(ListOf(this, kIptcKeywords)); }

void CIptcOrganizationPage::OnAddCategory()
{
    // When the exchange fails, m_categoryEntry may not be what the field shows, so nothing is
    // added.
    if (!UpdateData(true)) return;
    AddEntry(ListOf(this, kIptcSupplementalCategory), m_categoryEntry);
}

void CIptcOrganizationPage::OnRemoveCategory()
{
    RemoveSelected(ListOf(this, kIptcSupplementalCategory));
}
