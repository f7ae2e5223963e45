// The preferences: one modal sheet with the list of pages on the left and the chosen page on
// the right, under a header picture. Subsystems give their pages to the application, which
// registers them here by key; a page is built the first time it is shown and writes its
// settings only on OK.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// The base of every preferences page. A page loads its settings when it is built and writes
// them in OnOK; Cancel writes nothing.
class CSAPrefsSubDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CSAPrefsSubDlg(QWidget* parent = nullptr);

    // Reads and checks the controls before any page writes; false keeps the sheet open on
    // this page (the page has told the user why and put the focus on the refused control).
    // The sheet shows the page before it asks, so the refusal is read over its own page.
    virtual bool Validate() { return true; }
    // Writes the page's settings; the sheet is closing with OK.
    virtual void OnOK() = 0;
    // The sheet is closing without OK.
    virtual void OnCancel() {}
};

using PreferencePageFactory = std::function<std::unique_ptr<CSAPrefsSubDlg>()>;

// The pages of the program's sheet. Two pages share a title (the download extras and the
// general page), so a page is known by this key, not by its title.
enum class PrefsPage : uint32_t
{
    None = 0,
    Camera,
    Mask,
    Files,
    MiscDownload,
    Browser,
    Editors,
    Viewer,
    ViewerOsd,
    Slideshow,
    Wallpaper,
    Mail,
    Ftp,
    ShellIntegration,
    Language,
    Misc,
};

// The page a start code of ShowPreferences opens: 1 browser, 2 editors, 3 viewer, 4 slideshow,
// 5 desktop integration, 6 mail, 7 FTP; None for any other code (the sheet then opens at its
// first page, the camera page).
PrefsPage PrefsPageForStartCode(int startPage);

// Adds a page to the preferences under its title text, after the pages added before it.
// startPage is a further code ShowPreferences may be given to open the sheet at this page
// (0: only the code of the table above); a page with a parent is shown below that page in the
// list. Registering a key again replaces the page it had.
void RegisterPreferencePage(PrefsPage page, uint32_t titleId, PreferencePageFactory factory,
                            int startPage = 0, PrefsPage parent = PrefsPage::None);
// The same for pages known by their title alone (the title is the key).
void RegisterPreferencePage(uint32_t titleId, PreferencePageFactory factory, int startPage = 0,
                            uint32_t parentTitleId = 0);
// Forgets every page (tests).
void ClearPreferencePages();
bool HasPreferencePages();

// A one-line field of a page that takes Enter itself, as a multi-line field does: Enter there
// goes to the field and does not close the sheet.
void SetWantReturn(QLineEdit* edit, bool wantReturn = true);
bool WantsReturn(const QWidget* control);

// While a sheet is open: whether one is, and its page of that title when the page has been
// built (null otherwise), so code that runs meanwhile can read the page's controls.
bool IsPreferencesOpen();
CSAPrefsSubDlg* OpenPreferencePage(uint32_t key);
inline CSAPrefsSubDlg* OpenPreferencePage(PrefsPage page)
{
    return OpenPreferencePage(static_cast<uint32_t>(page));
}

// Runs the sheet with the registered pages, modally over the parent (or over a window of the
// program when null), at the page of the start code. On OK every page that was shown writes
// its settings and the option watchers reload. Returns true on OK; when the wizard button
// closed the sheet, the wizard's result. False without pages or while a sheet is open. The
// caller has let the option watchers save first.
bool RunPreferencesSheet(int startPage, QWidget* parent);

// The sheet itself: the header picture, the registered pages in a tree (every page with pages
// below it opened out), the page frame, OK, Cancel and the button that leaves the sheet for
// the camera set-up wizard. Escape closes the sheet as Cancel does, in a page, in the tree and
// on the sheet's buttons alike.
class CSAPrefsDialog : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDD = 10029,
        IDC_PAGE_FRAME = 10001,
        IDC_PAGE_TREE = 10003,
        IDC_HEADER = 10004,
        IDC_WIZARD = 10008,
        IDB_HEADER = 3045,
    };

    // One page of the sheet as registered; key is a PrefsPage, or the title for pages known
    // by their title alone.
    struct Page
    {
        uint32_t key = 0;
        uint32_t titleId = 0;
        PreferencePageFactory factory;
        int startPage = 0;
        uint32_t parentKey = 0;
    };

    CSAPrefsDialog(QWidget* parent, std::vector<Page> pages);
    ~CSAPrefsDialog() override;

    // Shows that page first: the page registered for the start code, else the page of the
    // code's table (PrefsPageForStartCode), else the first page.
    void SetStartPage(int startPage);
    // Shows the page of that key, building it on first use; false when there is none or it
    // could not be built.
    bool SelectPage(uint32_t key);
    bool SelectPage(PrefsPage page) { return SelectPage(static_cast<uint32_t>(page)); }
    // The page of that key when it has been built, else null.
    CSAPrefsSubDlg* BuiltPage(uint32_t key) const;
    CSAPrefsSubDlg* BuiltPage(PrefsPage page) const
    {
        return BuiltPage(static_cast<uint32_t>(page));
    }
    CSAPrefsSubDlg* CurrentPage() const;
    // Whether the wizard button closed the sheet.
    bool WizardChosen() const { return m_wizardChosen; }

    int DoModal();
    // Checks every built page in list order, each shown while it is checked, and stays on the
    // first that refuses without any page writing; when all pass every built page writes its
    // settings and the sheet closes.
    void accept() override;
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Entry
    {
        Page page;
        QTreeWidgetItem* item = nullptr;
        std::unique_ptr<CSAPrefsSubDlg> built;
    };

    Entry* Find(uint32_t key);
    const Entry* Find(uint32_t key) const;
    void OnTreeSelection();
    void OnWizard();

    std::vector<Entry> m_entries;
    // Keys of the built pages in the order they were built; they go in the reverse order.
    std::vector<uint32_t> m_buildOrder;
    QLabel* m_header = nullptr;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_frame = nullptr;
    bool m_wizardChosen = false;
};
