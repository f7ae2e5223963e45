// Two general pages of the preferences: the miscellaneous page (what a double click on the tray
// icon opens, menu and control look, exposure times, the update check, the splash window, the
// character set of web pages, and forgetting remembered answers) and the language page (which
// language library of those installed beside the program lumbra uses).
#pragma once

#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/PrefsSheet.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class CqvHyperLink;

// Whether a character set name may go into the web pages lumbra writes: a name of letters,
// digits and ". _ : + -" that the system's converter knows ("iso-8859-1", "UTF-8",
// "windows-1252"). Empty names and anything else are refused.
bool IsKnownCharset(const std::string& name);

// What start-up does once a language library is current, besides loading it: the captions of
// the message boxes' check box and the folder picker's title come from the library.
void ApplyLanguageLibraryTexts();

// Makes the library of that language current at once (as start-up loads the library the
// setting names), so windows opened from then on take their texts from it; windows already
// open keep theirs. When it cannot be loaded the language in use stays, the setting names it
// again and a message says so over the owner. True when the language is in use afterwards.
bool SwitchToLanguage(const std::string& language, QWidget* owner);

class CMiscPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2001,
        IDC_SECTION = 1214,
        IDC_TRAY_LABEL = 1072,
        IDC_TRAY_DOUBLE_CLICK = 1073,
        IDC_XP_MENUS = 1245,
        IDC_FLAT_LOOK = 1246,
        IDC_CLEAN_EXPOSURE = 1564,
        IDC_AUTO_UPDATE = 1009,
        IDC_SPLASH = 1642,
        IDC_CHARSET_LABEL = 1761,
        IDC_HTML_CHARSET = 1762,
        IDC_FORGET_ANSWERS = 1278,
    };

    // Loads the settings of section "General" and builds the page.
    explicit CMiscPage(QWidget* parent = nullptr);
    ~CMiscPage() override;

    // Reads the controls; refuses a character set the system does not know, with a message,
    // the focus on its field.
    bool Validate() override;
    // On an unthemed desktop the menu style and the flat look take the boxes' values (a new
    // menu style says that it comes with the next start); then every setting is written.
    void OnOK() override;

private:
    void BuildControls();
    void OnInitDialog();
    // Moves the values into the controls, or (save) reads them back and checks them.
    bool DoDataExchange(bool save);
    void OnForgetAnswers();

    CqvSerializer m_settings;
    GeneralOptions m_options;

    // What boxes 1245 and 1246 show; on a themed desktop they are fixed and not saved.
    bool m_menusShown = true;
    bool m_flatLookShown = true;
    bool m_menusAtStart = true;
    bool m_themed = false;

    QComboBox* m_trayCombo = nullptr;
    QCheckBox* m_menusBox = nullptr;
    QCheckBox* m_flatLookBox = nullptr;
    QLineEdit* m_charsetEdit = nullptr;
};

class CLanguagePage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2007,
        IDC_SECTION = 1200,
        IDC_NOTE = 1201,
        IDC_LANGUAGES = 1018,
        IDC_DOWNLOAD_LINK = 1182,
    };

    // Lists the language libraries of the installation folder.
    explicit CLanguagePage(QWidget* parent = nullptr);
    // The same with the libraries of another folder (tests).
    CLanguagePage(QWidget* parent, const std::string& folder);
    ~CLanguagePage() override;

    // Writes the checked language to "General"/"Language". When it is not the language in
    // use, its library is loaded once the sheet has closed with OK.
    void OnOK() override;

    // The list position of the checked language (-1 for none) and its name.
    int CheckedPosition() const { return m_checked; }
    std::string ChosenLanguage() const;

    // The language library's entry in the list: name, then the product version.
    static std::string EntryText(const std::string& language, uint16_t major, uint16_t minor,
                                 uint16_t build);

private:
    class LanguageSwitch;

    void BuildControls();
    void OnInitDialog();
    void FillList();
    // Keeps exactly one entry checked after the user touched the list.
    void OnListChanged();
    void OnDoubleClick(QListWidgetItem* item);

    std::string m_folder;
    QListWidget* m_list = nullptr;
    CqvHyperLink* m_link = nullptr;
    std::map<int, std::string> m_names;
    int m_checked = -1;
    bool m_updating = false;
    // Loads the chosen library when the sheet's windows reload after OK.
    std::unique_ptr<LanguageSwitch> m_switch;
};
