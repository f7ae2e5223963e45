// Plays the user in tests of commands that open windows: each modal window that comes up is
// noted and closed, at once or after it has been open for a while.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class WindowCloser
{
public:
    // name: what the window is, for the list of windows seen.
    using Namer = std::function<std::string(QWidget*)>;

    WindowCloser(Namer name, int openMilliseconds = 0)
        : m_name(std::move(name)), m_openMilliseconds(openMilliseconds)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }

    // The windows closed so far, in order.
    const std::vector<std::string>& Seen() const { return m_seen; }

    // The text of one of our message boxes, or empty.
    static std::string MessageText(QWidget* window)
    {
        const auto* text = window->findChild<QLabel*>(QStringLiteral("65535"));
        return text ? text->text().toStdString() : std::string();
    }

private:
    void Poll()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (!window) return;
        if (window != m_current.data()) {
            m_current = window;
            m_open.start();
        }
        // Closing starts nested loops of its own: never re-enter.
        if (m_busy || m_open.elapsed() < m_openMilliseconds) return;
        m_busy = true;
        m_seen.push_back(m_name(window));
        m_current = nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->reject();
        else
            window->close();
        m_busy = false;
    }

    Namer m_name;
    int m_openMilliseconds;
    std::vector<std::string> m_seen;
    QPointer<QWidget> m_current;
    QElapsedTimer m_open;
    bool m_busy = false;
    QTimer m_timer;
};
