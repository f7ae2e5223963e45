// The guard of the browser's file operations and tool commands: while it lives the preview is
// cleared and the view's folder watch stopped, so the watch does not refresh the view in the
// middle of the work; when it ends, the view brings its items in step with the folder on disk,
// restarts its thumbnail pass and the selection's panes follow.
#pragma once

class CImageBrowser;

class CDisableRefresh
{
public:
    explicit CDisableRefresh(CImageBrowser& browser);
    ~CDisableRefresh();
    CDisableRefresh(const CDisableRefresh&) = delete;
    CDisableRefresh& operator=(const CDisableRefresh&) = delete;

private:
    CImageBrowser& m_browser;
};
