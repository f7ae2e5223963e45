// The window in which a search shows what it finds while it runs: the matching files with check
// boxes (each name first, then its folder, in the order of the names whatever order they were
// found in), the counts of examined and found files, a moving progress bar (full once the
// search has ended), a stop button and a preview of the selected file. Afterwards the ticked
// results go into an album, or one result is shown in the browser. The search form creates it on
// its first search, keeps it hidden between searches and destroys it with itself.
#pragma once

#include <QPointer>
#include <QTimer>
#include <atomic>
#include <string>

#include "main/catalogue/SearchEngine.h"
#include "main/core/ui/ResizableDlg.h"
#include "resources/CommandIds.h"

class CImagePreview;
class IAlbumBrowser;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

enum : int
{
    IDD_FIND_RESULT = 2106,
    IDC_FIND_RESULT_LIST = 1018,
    IDC_FIND_RESULT_PROGRESS = 1013,
    IDC_FIND_RESULT_EXAMINED = 1909,
    IDC_FIND_RESULT_FOUND = 1907,
    IDC_FIND_RESULT_PREVIEW = 1240,
    IDC_FIND_RESULT_CHECK_ALL = 1054,
    IDC_FIND_RESULT_UNCHECK_ALL = 1055,
    IDC_FIND_RESULT_SHOW = 1109,
    IDC_FIND_RESULT_ALBUM = 1911,
    IDR_FIND_RESULT_ALBUM_MENU = 4014,
    // Separators of the window.
    IDC_FIND_RESULT_PROGRESS_CAPTION = 1687,
    IDC_FIND_RESULT_LIST_CAPTION = 1650,
    IDC_FIND_RESULT_PREVIEW_CAPTION = 1531,
    IDC_FIND_RESULT_ACTIONS_CAPTION = 1908,
    // The album name prompt: the language library's one-line prompt template and its line.
    IDD_FIND_RESULT_NAME_PROMPT = 2011,
    IDC_FIND_RESULT_NAME = 1033,
    // Small window icon.
    IDI_FIND_RESULT_SMALL = 573,
};

class CFindResultDlg : public CResizableDlg, public ISearchResults
{
    Q_OBJECT
public:
    // parent: the search form (disabled while a search runs and until this window closes).
    CFindResultDlg(QWidget* parent, IAlbumBrowser* browser);
    ~CFindResultDlg() override;

    // ISearchResults
    void BeginSearch() override;
    void AddResult(const std::string& path) override;
    void AddExamined(int n) override;
    void EndSearch() override;
    bool IsStopRequested() const override { return m_bStop; }

    // Begins a search and runs it as a job of the window's worker; the window fills while the
    // job runs and EndSearch arrives when it has ended. search must stay unchanged until then
    // (the form is disabled meanwhile).
    void StartSearch(CImageSearch& search, SearchPlace place, const std::string& root);
    // Whether a search job is still queued or running.
    bool IsSearchJobBusy() const { return m_worker.IsBusy(); }

    void UpdateCounters();
    bool IsSearching() const { return m_bSearching; }
    int ExaminedCount() const { return m_nExamined; }
    int ResultCount() const;
    // The list's columns: the name (with the check box) and the folder it is in.
    static constexpr int kNameColumn = 0;
    static constexpr int kFolderColumn = 1;
    // The exact path or key of result index, in list order (empty when there is none).
    std::string ResultPath(int index) const;
    bool IsResultChecked(int index) const;
    void SetResultChecked(int index, bool checked);

    // Runs an album command of menu 4014 on the ticked results (the menu's handler calls it).
    void RunAlbumCommand(int command);

    QTreeWidget* List() const { return m_list; }
    CImagePreview* Preview() const { return m_preview; }

    void reject() override;

    // The progress bar's range and its advance per tick of its 50 ms timer.
    static constexpr int kProgressRange = 40960;
    static constexpr int kProgressStep = 2;

private:
    void OnStop();
    void OnDblClk();
    void OnProgressTick();
    void OnCheckAll();
    void OnUncheckAll();
    void OnShowInBrowser();
    void OnAlbumMenu();
    void OnItemChanged();
    void AddCheckedToCurrentAlbum();
    // The first selected item's index, -1 when none is selected.
    int FirstSelected() const;
    // Asks for a new album's name; false when the user cancelled.
    bool PromptAlbumName(std::string& name);
    // Lets the user choose an album of the browser; empty when cancelled or none was chosen.
    std::string ChooseAlbum();
    void SetSearchingState(bool searching);
    // Widens a column to show text whole (with room for the check box in the name column);
    // columns never narrow.
    void FitColumn(int column, const QString& text);

    IAlbumBrowser* m_browser;
    QPointer<QWidget> m_form;
    QTreeWidget* m_list = nullptr;
    QProgressBar* m_progress = nullptr;
    QTimer m_progressTimer;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_checkAll = nullptr;
    QPushButton* m_uncheckAll = nullptr;
    QPushButton* m_show = nullptr;
    QPushButton* m_album = nullptr;
    CImagePreview* m_preview = nullptr;
    QLabel* m_examinedLabel = nullptr;
    QLabel* m_foundLabel = nullptr;
    QString m_examinedFormat;
    QString m_foundFormat;
    int m_nExamined = 0;
    // Read by the search's job.
    std::atomic<bool> m_bStop{false};
    bool m_bSearching = false;
    // The result shown in the preview (results move as others are sorted in before them).
    const QTreeWidgetItem* m_previewed = nullptr;
    // The window was closed while its search ran: the form is enabled again when it ends.
    bool m_bClosedWhileSearching = false;
    // Declared last: destroyed first, it stops and joins a search before the controls go.
    CWorker m_worker;
};
