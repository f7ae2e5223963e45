// Hands the drags that reach one of the browser's windows to the browser's file drops, so that
// the windows only say what lies under a point and one place decides what a drop does.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class IFileDropSite;
class IFileDrops;
class QWidget;

class CFileDropForwarder : public QObject
{
    Q_OBJECT
public:
    // Takes the drags of widget (and of its viewport when it scrolls one) for the site, whose
    // points are in the coordinates of siteWidget; drops gives where they go (null: refused).
    CFileDropForwarder(QWidget* widget, QWidget* siteWidget, IFileDropSite& site,
                       std::function<IFileDrops*()> drops);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_siteWidget;
    IFileDropSite& m_site;
    std::function<IFileDrops*()> m_drops;
};
