/*
 * Builds two preference pages and carries their values between the stored settings and the
 * controls. Each constructor makes the controls first and then fills them, because filling needs
 * them to exist. The miscellaneous page reads its controls through one exchange method, once for
 * validation and again on OK, and only OK saves. The language page turns the library files of a
 * folder into a list and keeps its choice in m_checked, with m_updating silencing the list's
 * signals while code changes the ticks. Its OK writes the chosen name at once but leaves the
 * loading to a watcher, which calls the free function that switches libraries.
 */
#include "main/app/GeneralPages.h"

#include <iconv.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/HyperLink.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"
#include "main/core/OptionsWatcher.h"
#include "playback/UxThemeLoader.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/Separator.h"
#include "resources/TextIds.h"

namespace fs = std::filesystem;

namespace {

// Language libraries are "lumbra.<Language>.res".
constexpr char kLibraryPrefix[] = "lumbra.";
constexpr char kLibrarySuffix[] = ".res";
// Longest name accepted, in bytes: 64 passes, 65 is refused before the converter is asked.
constexpr size_t kLongestCharsetName = 64;

// Cuts white space from both ends: " UTF-8 " gives start 1 and end 6, so five characters from
// position 1. Text of blanks alone ends with start equal to end and gives an empty string.
std::string Trimmed(const std::string& text)
{
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// The program's acceptance test of a language library: the application's own when it has
// one, else the same product version as the program.
bool IsCompatibleLibrary(const std::string& path)
{
    // The two tests differ in strictness: lumbra's own asks for version 4.6 and takes any third
    // number, while the comparison below wants all three numbers equal. A version that cannot be
    // read, the program's or the file's, counts as not compatible.
    if (CqvLocalization* localization = CqvLocalization::Current())
        return localization->IsCompatible(path);
    uint16_t app[3] = {0, 0, 0}, file[3] = {0, 0, 0};
    return GetAppVersion(app[0], app[1], app[2]) &&
           GetFileVersion(path, file[0], file[1], file[2]) && std::equal(app, app + 3, file);
}

// The language the settings name, which need not be the one in use: OnOK writes the setting before
// the library is loaded.
std::string CurrentLanguageSetting() { return ReadOption(GeneralStateOptions::kLanguage); }

}  // namespace

bool IsKnownCharset(const std::string& name)
{
    // The cheap tests come first, so iconv sees only short names of plain characters. A slash is
    // not among them, which also keeps out iconv suffixes such as "//TRANSLIT".
    if (name.empty() || name.size() > kLongestCharsetName) return false;
    // The name goes into the pages' markup: only the characters charset names are made of.
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string_view("._:+-").find(c) == std::string_view::npos)
            return false;
    // The name is the target and UTF-8 the source, so the test is whether text can be converted
    // from UTF-8 into that set.
    const iconv_t converter = iconv_open(name.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // The descriptor was opened only for the test and has to be given back, or each check would
    // leave one open.
    iconv_close(converter);
    return true;
}

void ApplyLanguageLibraryTexts()
{
    ClumMessageBox::SetCheckBoxTexts(IDS_DONT_SHOW_AGAIN, IDS_DONT_ASK_AGAIN);
    // The title is handed over as text already loaded, so this has to run after the new library
    // has become current; earlier it would pass on the title in the previous language.
    SetFolderPickerTitle(LoadResString(IDS_SELECT_FOLDER));
}

bool SwitchToLanguage(const std::string& language, QWidget* owner)
{
    CqvLocalization* localization = CqvLocalization::Current();
    if (!localization) return false;
    // Taken before the switch is tried, because the failure message names both the language wanted
    // and the one in use.
    const std::string inUse = localization->GetLanguage();
    // Nothing is reloaded when the language is already current, and the caller still gets true.
    if (inUse == language) return true;
    if (localization->SwitchLanguage(language)) {
        ApplyLanguageLibraryTexts();
        return true;
    }
    ShowMessageText(owner, FormatResString(IDS_LANGUAGE_NOT_LOADED, language, inUse),
                    MB_ICONEXCLAMATION, MB_OK);
    return false;
}

// ---------------------------------------------------------------------------------------------

CMiscPage::CMiscPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // Bound before loading, since Load fills the members that are bound; Save later writes from
    // the same members.
    m_options.Bind(m_settings);
    m_settings.Load();
    // Kept apart from m_options, which OnOK overwrites, so that OnOK can tell whether the menu
    // style differs from the one loaded.
    m_menusAtStart = m_options.windowsXpMenus;

    BuildControls();
    OnInitDialog();
}

CMiscPage::~CMiscPage() = default;

void CMiscPage::BuildControls()
{
    const auto check = [this](int id) {
        auto* box = MakeControl<QCheckBox>(this, id);
        return box;
    };
    // The buddy takes the focus when the shortcut letter in the label's text is pressed, so the
    // field has to be made before its label.
    const auto label = [this](int id, QWidget* buddy) {
        auto* text = MakeControl<QLabel>(this, id);
        text->setBuddy(buddy);
        return text;
    };
    auto* section = new CStaticSeparator(QString(), this);
    SetControlId(section, IDC_SECTION);

    m_trayCombo = MakeControl<QComboBox>(this, IDC_TRAY_DOUBLE_CLICK);
    // Item 1 opens the image browser, any other value the download window.
    m_trayCombo->addItem(ResText(IDS_TRAY_RUNS_DOWNLOAD));
    m_trayCombo->addItem(ResText(IDS_TRAY_RUNS_BROWSER));
    m_menusBox = check(IDC_XP_MENUS);
    m_flatLookBox = check(IDC_FLAT_LOOK);
    QCheckBox* exposureBox = check(IDC_CLEAN_EXPOSURE);
    QCheckBox* updateBox = check(IDC_AUTO_UPDATE);
    QCheckBox* splashBox = check(IDC_SPLASH);
    m_charsetEdit = MakeControl<QLineEdit>(this, IDC_HTML_CHARSET);
    auto* forget = MakeButton(this, IDC_FORGET_ANSWERS);

    auto* trayRow = new QHBoxLayout;
    trayRow->addWidget(label(IDC_TRAY_LABEL, m_trayCombo));
    trayRow->addWidget(m_trayCombo, 1);
    auto* charsetRow = new QHBoxLayout;
    charsetRow->addWidget(label(IDC_CHARSET_LABEL, m_charsetEdit));
    charsetRow->addWidget(m_charsetEdit, 1);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(forget);
    buttonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(section);
    layout->addLayout(trayRow);
    layout->addWidget(m_menusBox);
    layout->addWidget(m_flatLookBox);
    layout->addWidget(exposureBox);
    layout->addWidget(updateBox);
    layout->addWidget(splashBox);
    layout->addLayout(charsetRow);
    layout->addSpacing(8);
    layout->addLayout(buttonRow);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    connect(forget, &QPushButton::clicked, this, [this] { OnForgetAnswers(); });
}

void CMiscPage::OnInitDialog()
{
    // A themed desktop draws its own menus and controls: the boxes show what it does and are
    // left alone.
    m_themed = CUxThemeLoader::IsAppThemed();
    // The shown values live in their own members so that the fixed ones of a themed desktop never
    // reach m_options; the user's stored choices are then saved back unchanged.
    if (m_themed) {
        m_menusShown = true;
        m_flatLookShown = false;
    } else {
        m_menusShown = m_options.windowsXpMenus;
        m_flatLookShown = m_options.flatLook;
    }
    DoDataExchange(false);
    m_menusBox->setEnabled(!m_themed);
    m_flatLookBox->setEnabled(!m_themed);
}

bool CMiscPage::DoDataExchange(bool save)
{
    CDataExchange dx(this, save);
    // The list shows what a double click does: the browser for 1, the download window else.
    int tray = m_options.trayDoubleClick == 1 ? 1 : 0;
    std::string charset = m_options.htmlCharset;
    DDX_CBIndex(dx, IDC_TRAY_DOUBLE_CLICK, tray);
    DDX_CheckBool(dx, IDC_XP_MENUS, m_menusShown);
    DDX_CheckBool(dx, IDC_FLAT_LOOK, m_flatLookShown);
    DDX_CheckBool(dx, IDC_CLEAN_EXPOSURE, m_options.cleanExposureTime);
    DDX_CheckBool(dx, IDC_AUTO_UPDATE, m_options.autoUpdate);
    DDX_CheckBool(dx, IDC_SPLASH, m_options.showSplashScreen);
    DDX_WindowText(dx, IDC_HTML_CHARSET, charset);
    // Loading ends here. When saving, a field the exchange refused ends it too, before the
    // character set is looked at.
    if (!save || dx.Failed()) return !dx.Failed();

    charset = Trimmed(charset);
    // The web pages carry this name in their markup; a name no converter knows would make
    // them unreadable, so it is refused here rather than stored.
    if (!IsKnownCharset(charset)) {
        ShowMessageText(this, FormatResString(IDS_UNKNOWN_HTML_CHARSET, charset),
                        MB_ICONEXCLAMATION, MB_OK);
        m_charsetEdit->setFocus(Qt::OtherFocusReason);
        m_charsetEdit->selectAll();
        return false;
    }
    // A negative index means no entry is selected; the stored value then stays.
    if (tray >= 0) m_options.trayDoubleClick = tray;
    m_options.htmlCharset = charset;
    return true;
}

// Reading for validation already changes m_options in memory, the check boxes even when the
// character set is then refused. Nothing is stored until OnOK saves.
bool CMiscPage::Validate() { return DoDataExchange(true); }

void CMiscPage::OnOK()
{
    // The sheet has validated the page; a value refused now is not written.
    if (!DoDataExchange(true)) return;
    if (!m_themed) {
        m_options.windowsXpMenus = m_menusShown;
        m_options.flatLook = m_flatLookShown;
        // Menus are set up once at start.
        if (m_options.windowsXpMenus != m_menusAtStart)
            ShowMessage(this, IDS_MENU_STYLE_AT_NEXT_START, MB_ICONEXCLAMATION, MB_OK);
        // Windows created from now on follow the new look.
        if (const auto& setFlatLook = GetAppLinks().setFlatLook) setFlatLook(m_options.flatLook);
    }
    m_settings.Save();
}

void CMiscPage::OnForgetAnswers()
{
    // Takes effect at the click and does not wait for OK.
    if (ShowMessage(this, IDS_FORGET_ANSWERS_QUESTION, MB_ICONQUESTION, MB_YESNO) == IDYES)
        ClumMessageBox::ForgetAllAnswers();
}

// ---------------------------------------------------------------------------------------------

// Loads the chosen library when the windows reload their settings, that is after the sheet
// closed with OK, so the sheet itself and every page's OK still speak the language in use.
class CLanguagePage::LanguageSwitch : public COptionsWatcher
{
public:
    LanguageSwitch(std::string language, QWidget* owner)
        : m_language(std::move(language)), m_owner(owner)
    {
    }
    // Acts on the first reload only. The flag is set before the switch because a failed switch
    // shows a message box, and a reload arriving while that is open would otherwise start a second
    // attempt.
    void OnOptionsChanged() override
    {
        if (m_done) return;
        m_done = true;
        SwitchToLanguage(m_language, m_owner.data());
    }
    void OnSaveOptions() override {}

private:
    std::string m_language;
    // Becomes null when the window is destroyed before the reload, so the message then has no
    // owner instead of a dangling one.
    QPointer<QWidget> m_owner;
    bool m_done = false;
};

CLanguagePage::CLanguagePage(QWidget* parent) : CLanguagePage(parent, GetInstallFolder()) {}

CLanguagePage::CLanguagePage(QWidget* parent, const std::string& folder)
    : CSAPrefsSubDlg(parent), m_folder(folder)
{
    // File names are appended directly to the folder, so it must end in a slash. An empty folder
    // stays empty, as adding one would turn it into the root directory.
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
    BuildControls();
    OnInitDialog();
}

// Defined here because the unique_ptr to LanguageSwitch needs the complete class to delete it, and
// that is only declared in the header.
CLanguagePage::~CLanguagePage() = default;

std::string CLanguagePage::EntryText(const std::string& language, uint16_t major, uint16_t minor,
                                     uint16_t build)
{
    // "German" with 4, 6 and 2 gives "German (4.6.2)".
    return FormatString("%s (%d.%d.%d)", language, static_cast<int>(major), static_cast<int>(minor),
                        static_cast<int>(build));
}

void CLanguagePage::BuildControls()
{
    auto* section = new CStaticSeparator(QString(), this);
    SetControlId(section, IDC_SECTION);
    auto* note = MakeControl<QLabel>(this, IDC_NOTE);
    note->setWordWrap(true);
    m_list = MakeControl<QListWidget>(this, IDC_LANGUAGES);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_link = new CqvHyperLink(this);
    SetControlId(m_link, IDC_DOWNLOAD_LINK);

    auto* linkRow = new QHBoxLayout;
    linkRow->addWidget(m_link);
    linkRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(section);
    layout->addWidget(note);
    layout->addWidget(m_list, 1);
    layout->addLayout(linkRow);
    ApplyDialogTexts(this, IDD);
    m_link->PreSubclassWindow();

    // Ticking a box and selecting a row both lead to OnListChanged, but only a tick can change the
    // choice; after a mere selection the previous tick is put back.
    connect(m_list, &QListWidget::itemChanged, this, [this] {
        if (!m_updating) OnListChanged();
    });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_updating) OnListChanged();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnDoubleClick(item); });
}

void CLanguagePage::OnInitDialog()
{
    FillList();
    // The link never changes colour.
    uint32_t link = 0, active = 0, visited = 0, hover = 0;
    m_link->GetColours(link, active, visited, hover);
    // The active and visited colours take the plain link colour, while the hover colour is passed
    // back as it was read.
    m_link->SetColours(link, link, link, hover);
    m_link->SetURL(std::string(kProductWebPage) + "/download.php");
}

void CLanguagePage::FillList()
{
    const std::string current = CurrentLanguageSetting();
    std::vector<std::string> files;
    std::error_code error;
    // A folder that cannot be opened yields an empty list instead of an exception, and an error on
    // the way ends the scan with the files found so far.
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string file = it->path().filename().string();
        // std::size counts the terminating null, so the lengths are 7 and 4. A name must be longer
        // than 11 characters, which leaves at least one for the language.
        const size_t prefix = std::size(kLibraryPrefix) - 1;
        const size_t suffix = std::size(kLibrarySuffix) - 1;
        if (file.size() <= prefix + suffix || file.compare(0, prefix, kLibraryPrefix) != 0 ||
            file.compare(file.size() - suffix, suffix, kLibrarySuffix) != 0)
            continue;
        // Separate from the scan's error, so an entry that cannot be examined is skipped and the
        // scan goes on.
        std::error_code kind;
        if (fs::is_regular_file(it->path(), kind)) files.push_back(file);
    }
    // The folder lists in no particular order; the list shows the libraries by name.
    std::sort(files.begin(), files.end());

    // The signals are already connected, and setting a tick or flags raises itemChanged; without
    // the flag OnListChanged would run on a half-filled list.
    m_updating = true;
    int english = -1;
    for (const std::string& file : files) {
        const std::string path = m_folder + file;
        // "lumbra.German.res" has 17 characters: 6 from position 7 give "German".
        const std::string language = file.substr(
            std::size(kLibraryPrefix) - 1,
            file.size() - (std::size(kLibraryPrefix) - 1) - (std::size(kLibrarySuffix) - 1));
        uint16_t major = 0, minor = 0, build = 0;
        (void)GetFileVersion(path, major, minor, build);
        auto* item = new QListWidgetItem(
            QString::fromStdString(EntryText(language, major, minor, build)), m_list);
        const int position = m_list->row(item);
        // Keyed by row, the same number m_checked holds, so rows must not be moved or sorted after
        // filling.
        m_names[position] = language;
        item->setCheckState(Qt::Unchecked);
        if (IsCompatibleLibrary(path)) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            if (language == current) {
                item->setCheckState(Qt::Checked);
                m_checked = position;
            }
        } else {
            // Shown, so the user sees it is there, but it can never be chosen.
            item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
        }
        if (language == "English") english = position;
    }
    // Nothing was ticked when the setting names no listed library or one that is not compatible;
    // the English entry then stands in. Without such an entry m_checked stays -1 and OnOK writes
    // nothing.
    if (m_checked < 0 && english >= 0) {
        m_list->item(english)->setCheckState(Qt::Checked);
        m_checked = english;
    }
    m_updating = false;
}

void CLanguagePage::OnListChanged()
{
    m_updating = true;
    const int previous = m_checked;
    // The old tick is cleared first, so that a tick found by the scan is a new one. With row 1
    // chosen and row 3 just ticked, 1 is cleared, the scan stops at 3, and 3 becomes the choice.
    if (previous >= 0) m_list->item(previous)->setCheckState(Qt::Unchecked);
    int first = -1;
    for (int row = 0; row < m_list->count() && first < 0; ++row)
        if (m_list->item(row)->checkState() == Qt::Checked) first = row;
    // No other tick was found: the user cleared the chosen entry or only selected a row, so the
    // old choice is restored.
    if (first < 0 && previous >= 0) {
        m_list->item(previous)->setCheckState(Qt::Checked);
        first = previous;
    }
    m_checked = first;
    m_updating = false;
}

void CLanguagePage::OnDoubleClick(QListWidgetItem* item)
{
    // A double click chooses the entry, when it can be chosen.
    if (item && (item->flags() & Qt::ItemIsUserCheckable) && (item->flags() & Qt::ItemIsEnabled) &&
        item->checkState() != Qt::Checked) {
        // Guarded so that the tick does not run OnListChanged by signal; the call at the end does
        // it once, for entries that cannot be chosen too.
        m_updating = true;
        item->setCheckState(Qt::Checked);
        m_updating = false;
    }
    OnListChanged();
}

std::string CLanguagePage::ChosenLanguage() const
{
    // With no choice m_checked is -1, which is never a row, so the search fails and the name is
    // empty.
    const auto found = m_names.find(m_checked);
    return found == m_names.end() ? std::string() : found->second;
}

void CLanguagePage::OnOK()
{
    const std::string language = ChosenLanguage();
    if (language.empty()) return;
    WriteOption(GeneralStateOptions::kLanguage, language);
    const CqvLocalization* localization = CqvLocalization::Current();
    // Compared with the language in use, not with the old setting. The owner is the window behind
    // the sheet, since the sheet itself has closed by the time a message could appear.
    if (localization && localization->GetLanguage() != language)
        m_switch = std::make_unique<LanguageSwitch>(language, window()->parentWidget());
}
