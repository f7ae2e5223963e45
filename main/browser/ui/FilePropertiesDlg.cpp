/*
 * Builds the properties window in one pass inside the constructor: the path loses its trailing
 * separator, lstat reads the entry's data, and each value becomes one labelled, selectable row of
 * a form. When lstat fails, the constructor stops early with only the title set, so a caller
 * checks IsValid before showing the window. Nothing is read again later; the values are those of
 * the moment of construction.
 */
#include "main/browser/ui/FilePropertiesDlg.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "resources/TextIds.h"

namespace {

QString DateText(const struct timespec& time)
{
    // Seconds are widened before the multiplication, so that a 32-bit time cannot overflow. 5 s
    // and 250000000 ns give 5250 ms.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(time.tv_sec) * 1000 +
                                                          time.tv_nsec / 1000000);
    return QLocale().toString(when, QLocale::LongFormat);
}

}  // namespace

std::string CFilePropertiesDlg::PermissionText(unsigned mode)
{
    static const char letters[] = "rwxrwxrwx";
    std::string text(9, '-');
    // The mask starts at the owner's read bit and moves right once per letter: 0640 sets places 0,
    // 1 and 3, giving "rw-r-----". File type, set-id and sticky bits are ignored.
    for (int bit = 0; bit < 9; ++bit)
        if (mode & (0400u >> bit)) text[static_cast<size_t>(bit)] = letters[bit];
    return text;
}

CFilePropertiesDlg::CFilePropertiesDlg(const std::string& path, QWidget* parent) : QDialog(parent)
{
    // With a trailing '/', lstat would follow a link to a folder instead of describing the link.
    const std::string bare = WithoutTrailingSeparator(path);
    const std::string name = GetFileName(bare);
    setWindowTitle(QString::fromStdString(FormatResString(IDS_BROWSER_PROPERTIES_TITLE, name)));

    // The link itself is described, as the file manager does; its target's kind shows as type.
    struct stat status
    {
    };
    if (::lstat(bare.c_str(), &status) != 0) {
        // errno is read at once, before another call can change it.
        m_error = std::strerror(errno);
        return;
    }
    m_valid = true;

    auto* form = new QFormLayout;
    auto add = [this, form](uint32_t labelId, const QString& value) {
        auto* shown = new QLabel(this);
        // Names come from disks and cards: shown as they are, never read as markup.
        shown->setTextFormat(Qt::PlainText);
        shown->setText(value);
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SetControlId(shown, static_cast<int>(labelId));
        form->addRow(ResText(labelId), shown);
    };
    add(IDS_BROWSER_PROPERTIES_NAME, QString::fromStdString(name));
    add(IDS_BROWSER_PROPERTIES_FOLDER, QString::fromStdString(GetFileFolder(bare)));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(bare));
    add(IDS_BROWSER_PROPERTIES_TYPE, type.comment().isEmpty() ? type.name() : type.comment());
    // A folder's st_size does not count its contents, so it gets no size row. For a link the size
    // is the link's own.
    if (!S_ISDIR(status.st_mode)) {
        const QLocale locale;
        const auto bytes = static_cast<qint64>(status.st_size);
        add(IDS_BROWSER_PROPERTIES_SIZE,
            QString::fromStdString(FormatResString(IDS_BROWSER_PROPERTIES_SIZE_VALUE,
                                                   locale.formattedDataSize(bytes).toStdString(),
                                                   locale.toString(bytes).toStdString())));
    }
    add(IDS_BROWSER_PROPERTIES_MODIFIED, DateText(status.st_mtim));
    add(IDS_BROWSER_PROPERTIES_ACCESSED, DateText(status.st_atim));
    add(IDS_BROWSER_PROPERTIES_PERMISSIONS,
        QString::fromStdString(PermissionText(static_cast<unsigned>(status.st_mode))));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}
