// Answers modal dialogs in tests: each step is offered the active modal window in turn until
// it takes it (returns true); then the next step waits for the next modal window.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <vector>

class ModalDialogDriver
{
public:
    using Step = std::function<bool(QWidget*)>;

    explicit ModalDialogDriver(std::vector<Step> steps) : m_steps(std::move(steps))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    // How many steps took their window.
    size_t Done() const { return m_next; }

private:
    void Poll()
    {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || m_next >= m_steps.size() || window == m_last.data()) return;
        // Steps close their window, which starts nested loops; never re-enter.
        if (m_busy) return;
        m_busy = true;
        if (m_steps[m_next](window)) {
            m_last = window;
            ++m_next;
        }
        m_busy = false;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    QPointer<QWidget> m_last;
    bool m_busy = false;
    QTimer m_timer;
};
