// The image browser's item list seen from the frame: selection tests, the selection commands,
// the status line with the thumbnail pass's progress, and renaming an item.
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/VolumeKeys.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/StatusTexts.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"
#include "main/core/EditorList.h"
#include "main/core/FileThumbnails.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"

namespace {

// The day a file was shot, read the way the download names files; without the application's
// reader (tests of the browser alone) the file's modification day stands in.
ShootingDay ReadShootingDay(const std::string& path)
{
    if (path == kParentItemPath || IsVolumeKey(path)) return {};
    OleDate date;
    const AppLinks& links = GetAppLinks();
    if (links.readShootingDate) {
        if (!links.readShootingDate(path, date)) return {};
        return ShootingDayOf(date);
    }
    const std::optional<FileFacts> facts = GetFileFacts(path);
    if (!facts) return {};
    return ShootingDayOf(OleDate::FromLocalTime(std::time_t(facts->modifiedSeconds)));
}

}  // namespace

bool IsNameUnchanged(const std::string& name, const std::string& typed)
{
    // A name that is not valid UTF-8 is edited as its readable form, in which the bytes that
    // are no text stand as replacement characters: that form left as it was is the old name,
    // not a new one.
    return typed == name || typed == QString::fromStdString(name).toStdString();
}

namespace {

// Anything at the path, a dangling symbolic link included.
bool AnythingAt(const std::string& path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace

int CImageBrowser::GetSelectedCount() const { return CountSelected(m_thumbnails); }

bool CImageBrowser::IsParentItemSelected() const { return ::IsParentItemSelected(m_thumbnails); }

bool CImageBrowser::IsPlainSelection() const
{
    return !IsOfflineFolder() && GetSelectedCount() > 0 && !IsParentItemSelected();
}

bool CImageBrowser::IsImageSelection(bool single, bool allowOffline) const
{
    if (!allowOffline && IsOfflineFolder()) return false;
    return ::IsImageSelection(m_thumbnails, single);
}

bool CImageBrowser::IsSelectionOf(bool (*test)(const std::string&), bool single,
                                  bool allowOffline) const
{
    if (!allowOffline && IsOfflineFolder()) return false;
    return ::IsSelectionOf(m_thumbnails, test, single);
}

bool CImageBrowser::IsVideoSelection(bool single, bool allowOffline) const
{
    return IsSelectionOf(IsVideoFile, single, allowOffline);
}

bool CImageBrowser::IsFileSelection(bool single, bool allowOffline) const
{
    if (!allowOffline && IsOfflineFolder()) return false;
    return ::IsFileSelection(m_thumbnails, single);
}

bool CImageBrowser::IsOpenableSelection(bool single, bool allowOffline) const
{
    if (!allowOffline && IsOfflineFolder()) return false;
    return ::IsOpenableSelection(m_thumbnails, single, IsPlayMoviesOn());
}

bool CImageBrowser::HasOpenableItem() const
{
    return ::HasOpenableItem(m_thumbnails, IsPlayMoviesOn());
}

std::string CImageBrowser::GetFirstSelectedFile() const
{
    return GetFirstSelectedPath(m_thumbnails);
}

std::vector<std::string> CImageBrowser::GetSelectedFiles() const
{
    return GetSelectedPaths(m_thumbnails);
}

void CImageBrowser::ClearSelection(bool update)
{
    std::vector<CThumbnailList::Item> changed;
    {
        const auto lock = m_thumbnails.Hold();
        for (const auto& item : m_thumbnails.ItemsLocked()) {
            if (!item->m_selected) continue;
            item->m_selected = false;
            changed.push_back(item);
        }
    }
    if (m_pView)
        for (const auto& item : changed) m_pView->RedrawItem(item);
    if (update) OnSelectionChanged();
}

void CImageBrowser::OnSelectionChanged()
{
    // Any other selection than the browser's own first picture is the user's choice.
    if (!m_automaticSelection.empty() &&
        (GetSelectedCount() != 1 || GetFirstSelectedFile() != m_automaticSelection))
        m_automaticSelection.clear();
    if (m_pPreview) {
        // One picture or movie of a folder on disk is previewed; anything else empties the pane.
        if (IsImageSelection(true, false) || IsVideoSelection(true, false))
            m_pPreview->SetFile(GetFirstSelectedFile());
        else
            m_pPreview->Clear();
    }
    FillExifBar();
    UpdateStatus(true);
}

void CImageBrowser::SelectFirstPicture()
{
    if (GetSelectedCount() > 0) return;
    CThumbnailList::Item first;
    {
        const auto lock = m_thumbnails.Hold();
        for (const auto& item : m_thumbnails.ItemsLocked()) {
            if (item->m_kind == CThumbnail::kImage || item->m_kind == CThumbnail::kVideo) {
                item->m_selected = true;
                first = item;
                break;
            }
        }
    }
    if (!first) return;
    m_automaticSelection = first->m_path;
    if (m_pView) m_pView->RedrawItem(first);
    if (m_pStrip) m_pStrip->SetFocusItem(first->m_path);
}

void CImageBrowser::OnItemsReordered()
{
    if (!m_pView) return;
    if (!m_automaticSelection.empty()) {
        // Nothing chosen yet: the first picture of the new order takes the place of the one
        // that was first before.
        std::string first;
        {
            const auto lock = m_thumbnails.Hold();
            for (const auto& item : m_thumbnails.ItemsLocked())
                if (item->m_kind == CThumbnail::kImage || item->m_kind == CThumbnail::kVideo) {
                    first = item->m_path;
                    break;
                }
        }
        if (first == m_automaticSelection) return;
        ClearSelection(false);
        SelectFirstPicture();
        OnSelectionChanged();
        return;
    }
    // The user's choice stays selected wherever the new order put it, and in view.
    if (GetSelectedCount() == 0) return;
    if (const CThumbnailList::Item item = m_thumbnails.Find(GetFirstSelectedFile()))
        m_pView->EnsureVisible(item);
}

void CImageBrowser::OnInputTo(QObject* target)
{
    if (m_automaticSelection.empty() || !m_pView) return;
    const QWidget* view = m_pView->Window();
    const auto* widget = qobject_cast<const QWidget*>(target);
    if (view && widget && (widget == view || view->isAncestorOf(widget)))
        m_automaticSelection.clear();
}

void CImageBrowser::SelectSameDay()
{
    const std::vector<CThumbnailList::Item> selected =
        ::SelectSameDay(m_thumbnails, ReadShootingDay);
    if (m_pView)
        for (const auto& item : selected) m_pView->RedrawItem(item);
}

void CImageBrowser::SetStatusTexts(int count, double size, bool selected, bool showNow)
{
    m_statusTexts[0] = QString::fromStdString(FormatItemCountText(count, selected));
    m_statusTexts[1] = QString::fromStdString(FormatItemSizeText(size));
    // The count's pane never carries the progress bar, so it follows the items at once; the
    // size's pane may be showing a pass's progress and then waits for its end.
    SetStatusPane0(QString());
    if (!showNow) return;
    SetStatusPane1(QString());
}

void CImageBrowser::UpdateStatus(bool showNow)
{
    if (m_strCurrentFolder.empty()) return;
    int count = 0;
    // Summed as a double: totals of 2 GiB and more must not wrap.
    double size = 0;
    {
        const auto lock = m_thumbnails.Hold();
        for (const auto& item : m_thumbnails.ItemsLocked()) {
            if (!item->m_selected) continue;
            ++count;
            size += static_cast<double>(item->m_fileSize);
        }
    }
    if (count == 0)
        UpdateStatusForAll(showNow);
    else
        SetStatusTexts(count, size, true, showNow);
}

void CImageBrowser::UpdateStatusForAll(bool showNow)
{
    int count = 0;
    double size = 0;
    {
        const auto lock = m_thumbnails.Hold();
        for (const auto& item : m_thumbnails.ItemsLocked()) {
            if (!item->IsParentItem()) ++count;
            size += static_cast<double>(item->m_fileSize);
        }
    }
    SetStatusTexts(count, size, false, showNow);
}

void CImageBrowser::ShowProgress(int percent)
{
    if (!m_statusPane1) return;
    if (!m_progress) {
        m_progress = new QProgressBar(m_statusPane1);
        m_progress->setRange(0, 100);
        m_progress->setTextVisible(false);
    }
    if (!m_bProgressShown) {
        // The bar lies over the size pane for the time of the pass.
        m_progress->setGeometry(m_statusPane1->rect());
        m_progress->show();
        m_bProgressShown = true;
    }
    // setValue repaints the bar when the event loop next turns: the pass reports every item,
    // and a synchronous repaint per report would be most of the UI thread's work.
    m_progress->setValue(std::clamp(percent, 0, 100));
}

void CImageBrowser::EndProgress() { SetStatusPane1(QString()); }

void CImageBrowser::SetStatusPane0(const QString& text)
{
    if (!m_statusPane0) return;
    m_statusPane0->setText(text.isEmpty() ? m_statusTexts[0] : text);
}

void CImageBrowser::SetStatusPane1(const QString& text)
{
    if (!m_statusPane1) return;
    if (m_bProgressShown) {
        if (m_progress) m_progress->hide();
        m_bProgressShown = false;
    }
    m_statusPane1->setText(text.isEmpty() ? m_statusTexts[1] : text);
    if (QStatusBar* bar = statusBar()) bar->repaint();
}

void CImageBrowser::RenamePath(const std::string& oldPath, const std::string& newName)
{
    if (!IsValidTypedName(newName)) {
        ShowMessage(this, IDS_BROWSER_BAD_ITEM_NAME, MB_ICONERROR, MB_OK);
        return;
    }
    const CThumbnailList::Item item = m_thumbnails.Find(oldPath);
    const bool isFolder = item ? item->IsFolder() : DirectoryExists(oldPath);
    const std::string source = WithoutTrailingSeparator(oldPath);
    const std::string target = GetFileFolder(source) + newName;
    if (target == source) return;
    if (AnythingAt(target)) {
        ShowMessage(this, IDS_BROWSER_NAME_TAKEN, MB_ICONERROR, MB_OK);
        return;
    }
    // The disk first: the catalogue and the list follow only a move that happened, so a
    // refused move leaves everything as it was.
    const int error = platform::RenameInto(source, target, false);
    if (error == EEXIST) {
        ShowMessage(this, IDS_BROWSER_NAME_TAKEN, MB_ICONERROR, MB_OK);
        return;
    }
    if (error != 0) {
        ShowMessageText(this,
                        FormatResString(IDS_BROWSER_RENAME_FAILED, GetFileName(source),
                                        std::string(std::strerror(error))),
                        MB_ICONERROR, MB_OK);
        return;
    }
    if (isFolder)
        GetCatalogue().RenameDir(GetThumbnailKey(source), GetThumbnailKey(target));
    else
        GetCatalogue().RenameFile(GetThumbnailKey(source), GetThumbnailKey(target));

    std::string newItemPath = target;
    if (EndsWithSeparator(oldPath)) AppendBackslash(newItemPath);
    if (item) {
        if (m_pView) m_pView->OnItemRemoved(item);
        m_thumbnails.Remove(item);
    }
    // The folder watch may have taken the new name in already.
    CThumbnailList::Item added = m_thumbnails.Find(newItemPath);
    if (!added) added = m_thumbnails.Add(newItemPath, isFolder);
    {
        const auto lock = m_thumbnails.Hold();
        added->m_selected = true;
    }
    if (m_pView) {
        if (!isFolder) m_pView->LoadThumbnail(newItemPath, nullptr, false);
        m_pView->Arrange(true);
        m_pView->RedrawItem(added);
    }
    OnSelectionChanged();
}

void CImageBrowser::OnRenameTyped(const std::string& newName)
{
    const std::string path = GetFirstSelectedFile();
    if (path.empty() || path == kParentItemPath) return;
    if (!IsNameUnchanged(GetFileName(WithoutTrailingSeparator(path)), newName))
        RenamePath(path, newName);
}

bool CImageBrowser::IsCommonImageSelection(bool single, bool allowOffline) const
{
    return IsSelectionOf(IsCommonImageFile, single, allowOffline);
}

bool CImageBrowser::IsExtractableSelection(bool single, bool allowOffline) const
{
    return IsSelectionOf(CanExtractThumbnail, single, allowOffline);
}

bool CImageBrowser::IsQuickThumbnailSelection(bool single, bool allowOffline) const
{
    return IsSelectionOf(HasQuickThumbnail, single, allowOffline);
}

bool CImageBrowser::IsAlbumSelection(bool single, bool allowOffline) const
{
    if (!allowOffline && IsOfflineFolder()) return false;
    return ::IsAlbumSelection(m_thumbnails, single);
}
