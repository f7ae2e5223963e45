// Plays the user of the image browser in tests of commands that open it: whenever the browser
// window has been up for a while, it notes the folder shown and closes the window as the
// user's close button does, which ends the opening command's loop.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <string>
#include <vector>

#include "main/browser/ui/ImageBrowser.h"

class BrowserCloser
{
public:
    explicit BrowserCloser(int openMilliseconds = 0) : m_openMilliseconds(openMilliseconds)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }
    ~BrowserCloser() { CloseImageBrowser(); }
    BrowserCloser(const BrowserCloser&) = delete;
    BrowserCloser& operator=(const BrowserCloser&) = delete;

    // The folders the browser showed when it was closed, in order.
    const std::vector<std::string>& Seen() const { return m_seen; }

private:
    void Poll()
    {
        CImageBrowser* browser = GetImageBrowser();
        if (!browser || !browser->isVisible()) {
            m_open.invalidate();
            return;
        }
        if (!m_open.isValid()) m_open.start();
        if (m_open.elapsed() < m_openMilliseconds) return;
        m_open.invalidate();
        m_seen.push_back(browser->GetCurrentFolder());
        browser->close();
    }

    int m_openMilliseconds;
    QTimer m_timer;
    QElapsedTimer m_open;
    std::vector<std::string> m_seen;
};
