/*
 * Lets the user edit a pair of ratio numbers and stores it. EditCustomAspectRatio loads the pair,
 * puts it into m_x and m_y, runs the dialog and saves the two members after OK. The fields are
 * filled from the members when the dialog is first shown, so these must be set before DoModal. OK
 * passes both fields through the data exchange, and the dialog closes only when neither is
 * refused.
 */
#include "main/editing/ui/CropRatioDialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <charconv>
#include <string>

#include "framework/DialogHelpers.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Separator.h"
#include "main/editing/ui/CropTracker.h"

CCustomAspectRatioDlg::CCustomAspectRatioDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    // The dialog keeps the size its contents ask for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* separator = new CStaticSeparator(this);
    SetControlId(separator, IDC_CUSTOM_RATIO_SEPARATOR);
    separator->setMinimumWidth(240);
    layout->addWidget(separator);

    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    // The ids given here are the ones by which DoDataExchange finds the fields.
    auto addField = [&](int row, int labelId, int editId) {
        auto* label = new QLabel(this);
        SetControlId(label, labelId);
        auto* edit = new QLineEdit(this);
        SetControlId(edit, editId);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_editX = addField(0, IDC_CUSTOM_RATIO_X_LABEL, IDC_CUSTOM_RATIO_X);
    m_editY = addField(1, IDC_CUSTOM_RATIO_Y_LABEL, IDC_CUSTOM_RATIO_Y);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    buttons->addStretch(1);
    auto* ok = new QPushButton(this);
    SetControlId(ok, IDOK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, IDCANCEL);
    buttons->addWidget(cancel);
    connect(ok, &QPushButton::clicked, this, &CCustomAspectRatioDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CCustomAspectRatioDlg::reject);

    (void)ApplyDialogTexts(this, IDD_CUSTOM_ASPECT_RATIO);  // without the template: no texts
}

int CCustomAspectRatioDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CCustomAspectRatioDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event can come more than once; loading again would replace what the user has typed.
    if (!m_loaded) {
        m_loaded = true;
        (void)UpdateData(false);  // loading never fails
        m_editX->setFocus(Qt::OtherFocusReason);
        m_editX->selectAll();
    }
}

void CCustomAspectRatioDlg::accept()
{
    if (UpdateData(true)) QDialog::accept();
}

namespace {

// Decimal text with 15 significant digits, with a '.' whatever the locale.
QString DecimalText(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    // On an error the buffer holds no usable text, so a plain 0 is shown.
    if (result.ec != std::errc()) return QStringLiteral("0");
    // to_chars writes no terminating zero, so the length comes from the end pointer. Two thirds,
    // for example, gives 0.666666666666667.
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

}  // namespace

// The exchange object carries the direction in and the failure out; true as the argument means
// from fields to members.
bool CCustomAspectRatioDlg::UpdateData(bool saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

void CCustomAspectRatioDlg::DoDataExchange(CDataExchange& dx)
{
    if (!dx.SaveAndValidate()) {
        m_editX->setText(DecimalText(m_x));
        m_editY->setText(DecimalText(m_y));
        return;
    }
    // Locals keep the pair together: with 3 in X and 200 in Y, the second check fails and m_x
    // keeps its old value too.
    double x = m_x, y = m_y;
    DDX_TextDouble(dx, IDC_CUSTOM_RATIO_X, x);
    DDV_RangeDouble(dx, x, kCustomRatioMinimum, kCustomRatioMaximum);
    DDX_TextDouble(dx, IDC_CUSTOM_RATIO_Y, y);
    DDV_RangeDouble(dx, y, kCustomRatioMinimum, kCustomRatioMaximum);
    if (dx.Failed()) return;
    m_x = x;
    m_y = y;
}

bool EditCustomAspectRatio(QWidget* parent, int which)
{
    const CustomAspectRatio current = LoadCustomAspectRatio(which);
    CCustomAspectRatioDlg dialog(parent);
    dialog.m_x = current.x;
    dialog.m_y = current.y;
    // Leaving before the save keeps the stored pair as it was.
    if (dialog.DoModal() != IDOK) return false;
    SaveCustomAspectRatio(which, {dialog.m_x, dialog.m_y});
    return true;
}
