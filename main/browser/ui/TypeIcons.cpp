/*
 * Finds a desktop icon for a folder or file extension, trying the icon theme before Qt's file icon
 * provider, and registers that lookup once as the maker of type icons.
 */
#include "main/browser/ui/TypeIcons.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>
#include <QPixmap>
#include <QStyle>

#include "main/catalogue/ThumbnailItem.h"

QImage MakeDesktopTypeIcon(bool folder, const std::string& ext, bool small, bool selected)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
    QFileIconProvider provider;
    QIcon icon;
    if (folder) {
        icon = QIcon::fromTheme(QStringLiteral("folder"));
        if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::Folder);
    } else {
        // MatchExtension goes by the name alone, so the made-up name "*.jpg" is enough and no file
        // is opened.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString("*" + ext),
                                                               QMimeDatabase::MatchExtension);
        // The type's own icon comes first, then the generic one of its family.
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull()) icon = provider.icon(QAbstractFileIconProvider::File);
    }
    if (icon.isNull()) return {};
    const int side = QApplication::style()->pixelMetric(small ? QStyle::PM_SmallIconSize
                                                              : QStyle::PM_LargeIconSize);
    // The pixmap can be smaller than the side asked for, as QIcon does not enlarge.
    return icon.pixmap(QSize(side, side), selected ? QIcon::Selected : QIcon::Normal).toImage();
}

void UseDesktopTypeIcons()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    SetTypeIconMaker(&MakeDesktopTypeIcon);
}
