/*
 * Builds the album window, a toolbar above the album list, and the dialog that asks which entries
 * a batch command works on. Toolbar clicks travel outward: each button carries its command number
 * and hands it to the browser. The other way, the browser's list operations come in through the
 * window and are passed on to the list, which the constructor creates, so the forwarding methods
 * use it unchecked. The dialog only records an answer, which its caller reads once the dialog has
 * ended.
 */
#include "main/browser/ui/AlbumWnd.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

#include "framework/ResourceUi.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/Separator.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"

namespace {

// Smallest size of the window when it is made.
constexpr int kMinimumSide = 200;
// Serves both as the side of one image in the strip and as the toolbar's icon size, so a strip
// with other dimensions needs this changed too.
constexpr int kButtonImageSize = 16;

// The buttons the album window never shows, whatever its toolbar resource holds.
bool IsLeftOutButton(int command)
{
    return command == ID_BROWSER_ALBUM_SCRAPBOOK || command == ID_BROWSER_ALBUM_PRINT_ORDER;
}

}  // namespace

// Clears the bar before looking at the menu, so a null menu leaves an empty toolbar rather than
// the former buttons.
void FillAlbumToolBar(QToolBar* toolBar, const QMenu* buttons, const QPixmap& images,
                      const std::function<void(int)>& run)
{
    toolBar->clear();
    if (!buttons) return;
    int image = 0;
    for (QAction* source : buttons->actions()) {
        if (source->isSeparator()) {
            toolBar->addSeparator();
            continue;
        }
        // Separators have been dealt with above and use up no image: for button, separator,
        // button, the second button takes image 1.
        const int command = MenuItemCommand(source);
        // Images follow the buttons of the resource in order, left-out buttons included.
        const int imageIndex = image++;
        if (command == 0 || IsLeftOutButton(command)) continue;
        QIcon icon;
        // Image 2 covers the columns 32 to 47, so the strip must be at least 48 wide. With a
        // shorter strip the button is still added, with an empty icon.
        if (!images.isNull() && (imageIndex + 1) * kButtonImageSize <= images.width())
            icon = QIcon(images.copy(imageIndex * kButtonImageSize, 0, kButtonImageSize,
                                     std::min(kButtonImageSize, images.height())));
        QString text = source->text();
        text.remove('&');
        QAction* button = toolBar->addAction(icon, text);
        button->setData(command);
        button->setObjectName(QString::number(command));
        button->setToolTip(text);
        // The callback is captured by value because the reference passed in may be gone by the
        // time of a click. With the toolbar as context, the connection ends with it.
        QObject::connect(button, &QAction::triggered, toolBar, [run, command] { run(command); });
    }
}

CAlbumWnd::CAlbumWnd(IImageBrowser* browser, bool iconView, QWidget* parent)
    : QWidget(parent), m_browser(browser)
{
    setWindowIcon(ResIcon(IDI_ALBUM_WND));
    // Raises only a side that is too short: 100 x 480 becomes 200 x 480. This sets the initial
    // size and is no lasting minimum.
    resize(std::max(width(), kMinimumSide), std::max(height(), kMinimumSide));

    m_toolBar = new QToolBar(this);
    SetControlId(m_toolBar, IDR_ALBUM_TOOLBAR);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(kButtonImageSize, kButtonImageSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    {
        // The menu is needed only while the bar is filled and goes at the end of this block; the
        // buttons are new actions with their own text and command number.
        std::unique_ptr<QMenu> resource(ResMenu(IDR_ALBUM_TOOLBAR, nullptr));
        const QList<QAction*> popups = resource ? resource->actions() : QList<QAction*>();
        // The second popup of the album menu lists the toolbar's buttons.
        const QMenu* buttons = popups.size() > 1 ? popups[1]->menu() : nullptr;
        FillAlbumToolBar(m_toolBar, buttons, ResBitmap(IDB_ALBUM_TOOLBAR), [this](int command) {
            if (m_browser) m_browser->RunCommand(command);
        });
    }

    m_list = new CAlbumCtrl(browser, iconView, this);
    SetControlId(m_list, IDC_ALBUM_LIST_CTRL);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_list, 1);
}

CAlbumWnd::~CAlbumWnd() = default;

void CAlbumWnd::ToggleView() { m_list->ToggleView(); }

bool CAlbumWnd::IsIconView() const { return m_list->IsIconView(); }

// A false result matters to the browser: AddAlbumWindowItem then erases the entry from the current
// album.
bool CAlbumWnd::SetThumbnail(const std::string& path, const QImage* picture, int position)
{
    return m_list->SetThumbnail(path, picture, position);
}

// The refresh worker's finished thumbnails arrive here, on the UI thread.
bool CAlbumWnd::AddFile(const std::string& path, const QImage* picture)
{
    return m_list->AddFile(path, picture);
}

void CAlbumWnd::RemoveFile(const std::string& path) { m_list->RemoveFile(path); }

void CAlbumWnd::RemoveAll()
{
    // Deleting the items empties the list's thumbnails as well.
    m_list->clear();
    m_list->RemoveAll();
}

void CAlbumWnd::SelectAll() { m_list->SelectAll(); }

void CAlbumWnd::SortAlbum(int mode) { m_list->Sort(mode); }

std::vector<std::string> CAlbumWnd::GetSelectedImages() const { return m_list->GetSelectedFiles(); }

// A plain switch, not a counter: one call with true ends the pause however many calls with false
// came before. The list is switched separately because, once disabled itself, it would stay so
// when only its parent is enabled.
void CAlbumWnd::SetRedraw(bool on)
{
    setUpdatesEnabled(on);
    m_list->setUpdatesEnabled(on);
    if (on) m_list->viewport()->update();
}

void CAlbumWnd::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window: the browser shows it again with its contents.
    event->ignore();
    hide();
}

// --- the question: selected entries or the whole album ---

CAlbumSelectionDlg::CAlbumSelectionDlg(QWidget* parent) : QDialog(parent)
{
    setWindowIcon(ResIcon(IDI_ALBUM_WND));

    auto* icon = new QLabel(this);
    SetControlId(icon, IDC_ALBUM_SELECTION_ICON);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this)
                        .pixmap(iconSize, iconSize));
    icon->setAlignment(Qt::AlignTop);

    auto* question = new QLabel(this);
    SetControlId(question, IDC_ALBUM_SELECTION_TEXT);
    question->setWordWrap(true);
    question->setTextFormat(Qt::PlainText);
    question->setMinimumWidth(300);

    auto* remember = new QCheckBox(this);
    SetControlId(remember, IDC_ALBUM_SELECTION_REMEMBER);

    auto* separator = new CSeparator(this);
    SetControlId(separator, IDC_ALBUM_SELECTION_SEPARATOR);
    separator->setFixedHeight(2);

    auto* selected = new QPushButton(this);
    SetControlId(selected, 1);
    // Enter therefore answers with the selected entries.
    selected->setDefault(true);
    auto* whole = new QPushButton(this);
    SetControlId(whole, IDC_ALBUM_SELECTION_WHOLE);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, 2);

    // Runs before the two texts below are set, so those win over whatever it gives these controls.
    ApplyDialogTexts(this, IDD_ALBUM_SELECTION);
    question->setText(ResText(IDS_ALBUM_SELECTION_QUESTION));
    remember->setText(ResText(IDS_DONT_ASK_AGAIN));

    auto* text = new QVBoxLayout;
    text->addWidget(question);
    text->addWidget(remember);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(selected);
    buttons->addWidget(whole);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(separator);
    layout->addLayout(buttons);

    // Flips the flag instead of reading the box. Both start off and stay in step as long as the
    // box changes by clicks only; setChecked from code would not emit this signal.
    connect(remember, &QCheckBox::clicked, this, [this] { m_bRemember = !m_bRemember; });
    // The choice is stored before accept ends the dialog, since the caller goes by Choice() and
    // not by the result of exec.
    connect(selected, &QPushButton::clicked, this, [this] {
        m_choice = AlbumChoiceSelection;
        accept();
    });
    connect(whole, &QPushButton::clicked, this, [this] {
        m_choice = AlbumChoiceWholeAlbum;
        accept();
    });
    // The slot is virtual, so this reaches the override below.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Leaves the remember flag as it is; GetAlbumFilesForCommand stores no answer when the choice is
// cancel, even with the box ticked.
void CAlbumSelectionDlg::reject()
{
    // Cancel, Escape and the close box.
    m_choice = AlbumChoiceCancel;
    QDialog::reject();
}
