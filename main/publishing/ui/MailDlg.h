// The mail composer: sends the pictures chosen in the browser, either by handing them to the
// desktop's mail program or, over SMTP, with recipients, a subject and a formatted (or plain)
// text. The pictures are prepared (measured, converted, resized) and the mail is sent on a
// worker behind a progress window with Cancel; the window itself never waits on the network.
#pragma once

#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/UnsavedWork.h"
#include "main/core/ui/ResizableDlg.h"
#include "main/publishing/MailAttachments.h"
#include "main/publishing/MailMessage.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/SmtpSender.h"

class CRichTextEditor;
class QAbstractButton;
class QLabel;
class QWidget;

class CMailDlg : public CResizableDlg, public IUnsavedWork
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2033,
        IDC_TO = 1225,
        IDC_CC = 1226,
        IDC_SUBJECT = 1227,
        IDC_ADDRESS_TO = 1223,
        IDC_ADDRESS_CC = 1224,
        IDC_CHECK_NAMES = 1231,
        IDC_BODY = 1228,
        IDC_BOLD = 1262,
        IDC_ITALIC = 1263,
        IDC_UNDERLINE = 1264,
        IDC_LEFT = 1265,
        IDC_CENTER = 1266,
        IDC_RIGHT = 1267,
        IDC_FONT = 1574,
        IDC_COLOR = 1270,
        IDC_LARGER = 1271,
        IDC_SMALLER = 1273,
        IDC_PLAIN_TEXT = 1257,
        IDC_ACTION = 1004,
        IDC_RESIZE_TYPE = 1164,
        IDC_IMAGE_SIZE = 1234,
        IDC_JPEG_QUALITY = 1235,
        IDC_SIZE_TEXT = 1238,
        IDC_COMPUTE_SIZE = 1239,
        IDC_PREVIEW = 1240,
        IDC_COUNT = 1246,
        IDC_PICTURES_SEPARATOR = 1232,
        IDC_TO_LABEL = 21920,
        IDC_CC_LABEL = 21921,
        IDC_SUBJECT_LABEL = 21922,
        IDC_ACTION_LABEL = 21923,
        IDC_RESIZE_LABEL = 21924,
        IDC_QUALITY_LABEL = 21925,
        IDC_COUNT_LABEL = 21926,
        IDC_SIZE_LABEL = 21927,
    };

    // Loads the settings; "MAPI Mailer" chooses the layout.
    explicit CMailDlg(QWidget* parent);
    ~CMailDlg() override;

    // The pictures to send, in order; before the dialog runs.
    void SetFiles(const std::vector<std::string>& files);
    const std::vector<std::string>& Files() const { return m_files; }
    int DoModal();

    // The mail leaves through the desktop's mail program (the cut-down layout).
    bool HandsOff() const { return m_options.mapiMailer; }
    CRichTextEditor* Editor() const { return m_editor; }

    // The size button: prepares the pictures to measure them and shows the total.
    void OnComputeSize();
    // The preview button: prepares the pictures and shows them in the viewer.
    void OnPreview();
    // The plain-text check box was clicked.
    void OnPlainText();

    // A mail typed and not sent is work a quit would lose: the quit asks first.
    bool HasUnsavedWork() override;
    bool ConfirmDiscardForQuit() override;

public slots:
    // OK: checks the fields, saves the composer's settings and sends. The window stays open
    // with everything typed when nothing could be sent.
    void accept() override;
    // Cancel, Escape and the close box: a typed mail is thrown away only after a question.
    void reject() override;

private:
    void BuildControls();
    QWidget* BuildComposingPart();
    QWidget* BuildFormatBar();
    QWidget* BuildPictureOptions();
    bool DoDataExchange(bool save);
    void UpdateControls();
    void UpdateFormatButtons();
    void ResetSizeText();

    // Prepares the pictures behind the progress window; false when the user cancelled.
    bool Prepare(MailPrepareMode mode, MailAttachments& result);
    // The same for a mail to go out; false also when no picture of the list could be
    // prepared, which the user is told.
    bool PrepareToSend(MailPrepareMode mode, MailAttachments& result);
    // The mail of the fields, the editor and the prepared pictures.
    MailMessage BuildMessage(const MailAttachments& attachments) const;
    // Each way out; true when the mail left (the composer then closes).
    bool HandOff();
    bool SendOverSmtp();
    void ReportSendFailure(SmtpResult result, const std::string& detail);
    // The question before the mail is thrown away: true to what the last send did.
    uint32_t DiscardQuestion(bool quitting) const;

    CqvSerializer m_composer;
    CqvSerializer m_mailer;
    MailOptions m_options;
    std::string m_subject;
    std::vector<std::string> m_files;
    CRichTextEditor* m_editor = nullptr;
    QWidget* m_composing = nullptr;
    QLabel* m_sizeText = nullptr;
    // The quit has had its answer: the composer closes without asking again.
    bool m_discardConfirmed = false;
    // A send of this mail ended after the server had all of it, without its answer (cancelled
    // or timed out): the mail may have gone, and the questions before closing say so. An edit
    // of the recipients, the subject or the text makes it a mail not sent again.
    bool m_mayHaveBeenSent = false;
    // Last, so that the composer leaves the quit's list before any of it is taken down.
    CUnsavedWorkRegistration m_unsavedWork{this};
};

// Opens the composer over owner with the pictures (the browser's, album's and viewer's mail
// command).
void RunMailComposer(QWidget* owner, const std::vector<std::string>& files);
