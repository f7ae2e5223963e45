/*
 * Plays the movie over an OK and a Cancel button and turns the playing position at OK into a
 * picture. DoModal starts the movie before the event loop, so an unreadable one ends without the
 * dialog being run.
 */
#include "main/media/ui/SetVideoThumbnailDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/FrameGrabber.h"
#include "resources/TextIds.h"

CSetVideoThumbnailDlg::CSetVideoThumbnailDlg(QWidget* parent)
    : CMovieClipDlg(IDD_SET_VIDEO_THUMBNAIL, parent)
{
    auto* ok = new QPushButton(this);
    SetControlId(ok, IDOK);
    auto* cancel = new QPushButton(this);
    SetControlId(cancel, IDCANCEL);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MovieArea(), 1);
    layout->addLayout(buttons);
    (void)ApplyDialogTexts(this, IDD_SET_VIDEO_THUMBNAIL);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

CSetVideoThumbnailDlg::~CSetVideoThumbnailDlg() { Player().Close(); }

int CSetVideoThumbnailDlg::DoModal()
{
    adjustSize();
    if (!StartMovie()) return IDCANCEL;
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSetVideoThumbnailDlg::OnOK()
{
    // The frame on screen now, taken again from the file by its number once playing stopped.
    m_grabbedFrame = Player().GetPosition();
    // The position is read before this call, while the player is still open. A failed grab still
    // accepts the dialog, and RunSetVideoThumbnail then finds a null Picture and stores nothing.
    Player().Close();
    m_picture = grabbers::GrabVideoFrame(m_moviePath, m_grabbedFrame);
    accept();
}
