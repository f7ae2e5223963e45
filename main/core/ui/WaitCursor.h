// The busy cursor over the whole program while a long step runs on the interface thread.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class CWaitCursor
{
public:
    CWaitCursor()
    {
        // Without a GUI application (command-line tools, some tests) there is no cursor.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_set = true;
        }
    }
    ~CWaitCursor()
    {
        if (m_set) QGuiApplication::restoreOverrideCursor();
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // Shows the busy cursor again after a dialog put its own cursor in place.
    void Restore()
    {
        if (m_set) QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
    }

private:
    bool m_set = false;
};
