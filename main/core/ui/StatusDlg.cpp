/*
 * Keeps a modeless status window up while work runs, with the parent window disabled. The
 * constructor builds the window hidden; OfferCancel, if wanted, comes next, then ShowWindow, and
 * SetText as the work proceeds. Cancelling only sets m_cancelled. Close, or else the destructor,
 * enables the parent and deletes the window, and the guarded pointers turn null if either widget
 * is destroyed earlier.
 */
#include "main/core/ui/StatusDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

// The dialog window: the work decides when it ends, so Escape and the close box never close
// it; when Cancel is offered they press it.
class StatusWindow : public QDialog
{
public:
    using QDialog::QDialog;
    // Empty until OfferCancel sets it; reject does nothing until then.
    std::function<void()> onCancel;

    // QDialog sends both Escape and the close box here. The base reject is left out on purpose, as
    // it would hide the window.
    void reject() override
    {
        if (onCancel) onCancel();
    }
};

}  // namespace

CStatusDlg::CStatusDlg(QWidget* parent) : m_parent(parent)
{
    auto* window = new StatusWindow(parent);
    m_window = window;
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    window->setWindowTitle(ResText(IDS_PRODUCT_NAME));
    window->setWindowIcon(ResIcon(500));

    auto* layout = new QVBoxLayout(window);
    // The window follows its layout, so a longer text or the added Cancel row resizes it and the
    // user cannot.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* text = new QLabel(window);
    SetControlId(text, IDC_STATUS_TEXT);
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(320);
    QFont bold = text->font();
    bold.setWeight(QFont::Bold);
    text->setFont(bold);
    layout->addWidget(text);
    // A bar without a range is the toolkit's moving block: it runs on its own timer.
    auto* bar = new QProgressBar(window);
    SetControlId(bar, IDC_STATUS_BAR);
    bar->setTextVisible(false);
    bar->setRange(0, 0);
    layout->addWidget(bar);

    ApplyDialogTexts(window, IDD_STATUS);

    if (parent && parent->isEnabled()) parent->setEnabled(false);
    // Disabling the parent also disables its children, this window among them. Being a window, it
    // can be enabled again on its own.
    window->setEnabled(true);
    window->raise();
    window->activateWindow();
}

CStatusDlg::~CStatusDlg()
{
    // After an explicit Close m_window is null, so the parent is not enabled a second time.
    if (m_window) Close();
}

QWidget* CStatusDlg::GetWindow() const { return m_window.data(); }

void CStatusDlg::ShowWindow()
{
    if (!m_window) return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void CStatusDlg::SetText(const std::string& text)
{
    if (auto* label = FindControl<QLabel>(m_window, IDC_STATUS_TEXT))
        label->setText(QString::fromStdString(text));
    // repaint draws immediately, without waiting for the event loop.
    if (m_window && m_window->isVisible()) m_window->repaint();
}

void CStatusDlg::SetTextId(uint32_t textId)
{
    SetText(textId == 0 ? std::string() : LoadResString(textId));
}

void CStatusDlg::OfferCancel()
{
    auto* window = static_cast<StatusWindow*>(m_window.data());
    // A second call finds the button and adds no other.
    if (!window || FindControl<QPushButton>(window, IDCANCEL)) return;
    // Changing the flags hides a window that is already visible, hence the call before ShowWindow.
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->onCancel = [this] { OnCancel(); };
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), window);
    SetControlId(cancel, IDCANCEL);
    cancel->setAutoDefault(false);
    QObject::connect(cancel, &QPushButton::clicked, window, [this] { OnCancel(); });
    row->addWidget(cancel);
    static_cast<QVBoxLayout*>(window->layout())->addLayout(row);
    ApplyDialogTexts(window, IDD_STATUS);
}

void CStatusDlg::OnCancel()
{
    auto* cancel = FindControl<QPushButton>(m_window, IDCANCEL);
    // The disabled button marks a cancel already made, which also stops repeats from Escape and
    // the close box.
    if (!cancel || !cancel->isEnabled()) return;
    m_cancelled = true;
    cancel->setEnabled(false);
}

void CStatusDlg::Close()
{
    if (m_parent && !m_parent->isEnabled()) m_parent->setEnabled(true);
    if (QDialog* window = m_window.data()) {
        // Cleared before the window is hidden and deleted, so calls arriving meanwhile find no
        // window.
        m_window = nullptr;
        window->hide();
        delete window;
    }
}
