// Qt's classic ("Windows") style for one test, for pictures of controls that must not depend on
// the desktop's style; the style before comes back when it goes.
#pragma once

#include <QApplication>
#include <QString>
#include <QStyle>

namespace testsupport {

class ClassicStyle
{
public:
    ClassicStyle() : m_previous(QApplication::style()->name())
    {
        QApplication::setStyle("Windows");
    }
    ~ClassicStyle() { QApplication::setStyle(m_previous); }

private:
    QString m_previous;
};

}  // namespace testsupport
