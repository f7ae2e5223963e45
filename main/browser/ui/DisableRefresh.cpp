#include "main/browser/ui/DisableRefresh.h"

#include <QApplication>
#include <QCursor>

#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"

CDisableRefresh::CDisableRefresh(CImageBrowser& browser) : m_browser(browser)
{
    m_browser.ClearPreview();
    if (CImageView* view = m_browser.CurrentView()) view->StopMonitoring();
}

CDisableRefresh::~CDisableRefresh()
{
    // The browser may have been closed by the tool; a hidden browser lists nothing.
    if (m_browser.IsClosing()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_browser.RefreshView();
    m_browser.OnSelectionChanged();
    QApplication::restoreOverrideCursor();
}
