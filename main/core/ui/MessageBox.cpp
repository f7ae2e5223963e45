#include "main/core/ui/MessageBox.h"

#include <QApplication>
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/Separator.h"
#include "platform/Registry.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

bool g_bMessageBoxForeground = true;

namespace {

const char kPromptsKey[] = "Prompts";
// Value names longer than this are skipped, as a name buffer of 1024 characters would.
constexpr size_t kMaxValueName = 1023;

std::map<int, int> g_answers;
const char kDefaultOkCheckText[] = "Do not show again";
const char kDefaultOtherCheckText[] = "Do not ask again";
std::string g_okCheckText = kDefaultOkCheckText;
std::string g_otherCheckText = kDefaultOtherCheckText;
std::unique_ptr<ClumMessageBox> g_shared;
MessageBoxResponder g_responder;

// The settings root below HKEY_CURRENT_USER; empty without an application object, and then
// answers live in memory only.
std::string SettingsRoot()
{
    const CqvApp* app = CqvApp::Current();
    return app ? app->SettingsRoot() : std::string();
}

RegKey CreatePromptsKey()
{
    const std::string root = SettingsRoot();
    if (root.empty()) return {};
    return RegKey::Create(RegRoot::CurrentUser, root + "\\" + kPromptsKey);
}

// The number at the start of a value name, as atoi reads it; 0 when there is none or it does
// not fit an int32.
int LeadingNumber(const std::string& name)
{
    size_t i = 0;
    while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) negative = name[i++] == '-';
    long long value = 0;
    for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
        value = value * 10 + (name[i] - '0');
        if (value > 2147483648LL) return 0;
    }
    if (negative) value = -value;
    if (value > 2147483647LL || value < -2147483648LL) return 0;
    return static_cast<int>(value);
}

void WriteAnswer(RegKey& key, int number, int answer)
{
    key.SetValue(std::to_string(number), RegValue::Dword(static_cast<uint32_t>(answer)));
}

void DestroySharedAtExit() { ClumMessageBox::DestroyShared(); }

// The dialog that stands for the system's message box. Escape and the close button answer
// IDCANCEL when there is a Cancel button, IDOK for a lone OK button and IDNO for a Yes/No
// question (a user who backs out of a question declines it); an Abort/Retry/Ignore box waits for
// one of its buttons.
class MessageBoxDialog : public QDialog
{
public:
    using QDialog::QDialog;
    int escapeAnswer = 0;
    // The answer when the program closes the box as Cancel.
    int cancelAnswer = 0;

    void reject() override
    {
        if (escapeAnswer != 0) done(escapeAnswer);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!PressButtonByAccessKey(this, event)) QDialog::keyPressEvent(event);
    }
};

struct ButtonSpec
{
    int id;
    QDialogButtonBox::StandardButton standard;  // NoButton: a button of our own role
    uint32_t textId;
    // Used when the language library lacks the text.
    const char* fallback;
};

// The buttons of a button set, in the system's order (which MB_DEFBUTTONn counts in). Their
// texts are ours, not the desktop theme's, so that they carry the system's access keys ("&Yes",
// "&No"; none on OK and Cancel) whatever theme runs, and never two of one key.
std::vector<ButtonSpec> ButtonsFor(uint32_t style)
{
    using B = QDialogButtonBox;
    const ButtonSpec ok{IDOK, B::Ok, IDS_MESSAGEBOX_OK, "OK"};
    const ButtonSpec cancel{IDCANCEL, B::Cancel, IDS_MESSAGEBOX_CANCEL, "Cancel"};
    const ButtonSpec yes{IDYES, B::Yes, IDS_MESSAGEBOX_YES, "&Yes"};
    const ButtonSpec no{IDNO, B::No, IDS_MESSAGEBOX_NO, "&No"};
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {ok, cancel};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, B::Abort, IDS_MESSAGEBOX_ABORT, "&Abort"},
                    {IDRETRY, B::Retry, IDS_MESSAGEBOX_RETRY, "&Retry"},
                    {IDIGNORE, B::Ignore, IDS_MESSAGEBOX_IGNORE, "&Ignore"}};
        case MB_YESNOCANCEL:
            return {yes, no, cancel};
        case MB_YESNO:
            return {yes, no};
        case MB_RETRYCANCEL:
            return {{IDRETRY, B::Retry, IDS_MESSAGEBOX_RETRY, "&Retry"}, cancel};
        case MB_CANCELTRYCONTINUE:
            return {cancel,
                    {IDTRYAGAIN, B::NoButton, IDS_MESSAGEBOX_TRY_AGAIN, "&Try Again"},
                    {IDCONTINUE, B::NoButton, IDS_MESSAGEBOX_CONTINUE, "&Continue"}};
        default:
            return {ok};
    }
}

QString ButtonText(const ButtonSpec& spec)
{
    const std::string text = LoadResString(spec.textId);
    return QString::fromStdString(text.empty() ? std::string(spec.fallback) : text);
}

QStyle::StandardPixmap IconFor(uint32_t style)
{
    switch (style & MB_ICONMASK) {
        case MB_ICONHAND:
            return QStyle::SP_MessageBoxCritical;
        case MB_ICONQUESTION:
            return QStyle::SP_MessageBoxQuestion;
        case MB_ICONEXCLAMATION:
            return QStyle::SP_MessageBoxWarning;
        case MB_ICONASTERISK:
            return QStyle::SP_MessageBoxInformation;
        default:
            return QStyle::SP_CustomBase;
    }
}

// Builds and runs the box; returns the button and the check state.
MessageBoxResponse RunDialog(const CMessageBox& params, bool checkBox,
                             const std::string& checkCaption)
{
    auto* dialog = new MessageBoxDialog(params.owner);
    QPointer<MessageBoxDialog> guard(dialog);
    dialog->setWindowTitle(QString::fromStdString(params.caption));
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::MSWindowsFixedSizeDialogHint;
    if (params.style & MB_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    dialog->setWindowFlags(flags);
    dialog->setWindowModality((params.style & (MB_TASKMODAL | MB_SYSTEMMODAL)) || !params.owner
                                  ? Qt::ApplicationModal
                                  : Qt::WindowModal);

    auto* layout = new QVBoxLayout(dialog);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    const QStyle::StandardPixmap iconKind = IconFor(params.style);
    if (iconKind != QStyle::SP_CustomBase) {
        auto* icon = new QLabel(dialog);
        SetControlId(icon, IDC_MESSAGEBOX_ICON);
        const int size =
            dialog->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dialog);
        icon->setPixmap(
            dialog->style()->standardIcon(iconKind, nullptr, dialog).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* text = new QLabel(QString::fromStdString(params.text), dialog);
    SetControlId(text, IDC_MESSAGEBOX_TEXT);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // As wide as the text needs up to a readable measure, so short texts stay on one line.
    constexpr int kMaxTextWidth = 460;
    const int natural =
        text->fontMetrics()
            .boundingRect(QRect(0, 0, kMaxTextWidth, 100000), Qt::TextWordWrap, text->text())
            .width();
    text->setMinimumWidth(std::clamp(natural, 160, kMaxTextWidth));
    row->addWidget(text, 1);

    auto* buttons = new QDialogButtonBox(dialog);
    buttons->setCenterButtons(true);
    const std::vector<ButtonSpec> specs = ButtonsFor(params.style);
    const size_t defaultIndex = (params.style & MB_DEFMASK) >> 8;
    for (size_t i = 0; i < specs.size(); ++i) {
        const ButtonSpec& spec = specs[i];
        QPushButton* button = spec.standard != QDialogButtonBox::NoButton
                                  ? buttons->addButton(spec.standard)
                                  : buttons->addButton(QString(), QDialogButtonBox::ActionRole);
        button->setText(ButtonText(spec));
        SetControlId(button, spec.id);
        const int id = spec.id;
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, id] { dialog->done(id); });
        if (i == (defaultIndex < specs.size() ? defaultIndex : 0)) {
            button->setDefault(true);
            button->setFocus();
        }
        if (spec.id == IDCANCEL) dialog->escapeAnswer = IDCANCEL;
    }
    if (specs.size() == 1) dialog->escapeAnswer = specs.front().id;
    if ((params.style & MB_TYPEMASK) == MB_YESNO) dialog->escapeAnswer = IDNO;
    dialog->cancelAnswer = dialog->escapeAnswer;
    for (const int refusal : {IDNO, IDABORT}) {
        if (dialog->cancelAnswer != 0) break;
        for (const ButtonSpec& spec : specs)
            if (spec.id == refusal) dialog->cancelAnswer = refusal;
    }
    layout->addWidget(buttons);

    QCheckBox* check = nullptr;
    if (checkBox) {
        auto* separator = new CSeparator(dialog);
        separator->setFixedHeight(3);
        separator->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        SetControlId(separator, IDC_MESSAGEBOX_SEPARATOR);
        layout->addWidget(separator);
        check = new QCheckBox(QString::fromStdString(checkCaption), dialog);
        SetControlId(check, IDC_MESSAGEBOX_CHECK);
        check->setFont(text->font());
        check->setChecked(false);
        layout->addWidget(check);
    }

    dialog->show();
    if (params.style & MB_SETFOREGROUND) {
        dialog->raise();
        dialog->activateWindow();
    }
    MessageBoxResponse response;
    response.button = dialog->exec();
    if (guard) {
        response.checked = check && check->isChecked();
        delete dialog;
    }
    return response;
}

}  // namespace

ClumMessageBox::ClumMessageBox() = default;

ClumMessageBox::~ClumMessageBox() = default;

void ClumMessageBox::LoadAnswers()
{
    RegKey key = CreatePromptsKey();
    if (!key.IsValid()) return;
    for (const std::string& name : key.ValueNames()) {
        if (name.size() > kMaxValueName) continue;
        const std::optional<RegValue> value = key.QueryValue(name);
        if (!value || value->type != platform::REG_DWORD) continue;
        const std::optional<uint32_t> data = value->ToDword();
        if (!data) continue;
        const int number = LeadingNumber(name);
        const int answer = static_cast<int>(*data);
        if (number != 0 && answer != 0) g_answers[number] = answer;
    }
}

void ClumMessageBox::SaveAnswers() const
{
    if (g_answers.empty()) return;
    RegKey key = CreatePromptsKey();
    if (!key.IsValid()) return;
    for (const auto& [number, answer] : g_answers) WriteAnswer(key, number, answer);
}

ClumMessageBox& ClumMessageBox::Shared()
{
    if (!g_shared) {
        g_shared.reset(new ClumMessageBox);
        g_shared->LoadAnswers();
        // Registered after the registry has been used, so that this runs before the
        // registry's own statics go away.
        static const bool registered = std::atexit(DestroySharedAtExit) == 0;
        (void)registered;
    }
    return *g_shared;
}

void ClumMessageBox::DestroyShared()
{
    if (!g_shared) return;
    g_shared->SaveAnswers();
    g_shared.reset();
    // The answers belong to the shared box's life: the next one reads them from "Prompts".
    g_answers.clear();
}

void ClumMessageBox::SetCheckBoxTexts(uint32_t okTextId, uint32_t otherTextId)
{
    const auto module = platform::CurrentResources();
    if (!module) return;
    if (const auto text = module->String(okTextId)) g_okCheckText = *text;
    if (const auto text = module->String(otherTextId)) g_otherCheckText = *text;
}

void ClumMessageBox::ResetCheckBoxTexts()
{
    g_okCheckText = kDefaultOkCheckText;
    g_otherCheckText = kDefaultOtherCheckText;
}

const std::string& ClumMessageBox::CheckBoxText(bool okOnly)
{
    return okOnly ? g_okCheckText : g_otherCheckText;
}

int ClumMessageBox::GetRememberedAnswer(int number)
{
    const auto it = g_answers.find(number);
    return it == g_answers.end() ? 0 : it->second;
}

void ClumMessageBox::SetRememberedAnswer(int number, int answer)
{
    if (number == 0 || answer == 0) return;
    g_answers[number] = answer;
    // Written at once as well as at exit: a process that ends without exit handlers (the
    // quit thread) would otherwise lose the answer.
    RegKey key = CreatePromptsKey();
    if (key.IsValid()) WriteAnswer(key, number, answer);
}

void ClumMessageBox::ForgetAnswer(int number)
{
    g_answers.erase(number);
    const std::string root = SettingsRoot();
    if (root.empty()) return;
    RegKey key =
        RegKey::Open(RegRoot::CurrentUser, root + "\\" + kPromptsKey, RegAccess::ReadWrite);
    if (key.IsValid()) key.DeleteValue(std::to_string(number));
}

void ClumMessageBox::ForgetAllAnswers()
{
    g_answers.clear();
    const std::string root = SettingsRoot();
    if (root.empty()) return;
    RegKey key = RegKey::Open(RegRoot::CurrentUser, root, RegAccess::ReadWrite);
    if (key.IsValid()) key.DeleteSubKeyTree(kPromptsKey);
}

const std::map<int, int>& ClumMessageBox::RememberedAnswers() { return g_answers; }

int ClumMessageBox::Show(const CMessageBox& params, uint32_t callerStyle, uint32_t icon,
                         bool checkBox)
{
    m_params = params;
    m_styleCopy = callerStyle;
    m_checkState = false;
    const std::string& checkCaption = CheckBoxText((m_styleCopy & MB_TYPEMASK) == MB_OK);

    MessageBoxResponse response{0, false};
    if (g_responder) {
        MessageBoxRequest request;
        request.owner = m_params.owner;
        request.text = m_params.text;
        request.caption = m_params.caption;
        request.style = m_params.style;
        request.icon = icon;
        request.checkBox = checkBox;
        if (checkBox) request.checkBoxCaption = checkCaption;
        // Copied so that a responder may replace itself.
        const MessageBoxResponder responder = g_responder;
        response = responder(request);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        response = RunDialog(m_params, checkBox, checkCaption);
    } else {
        // No widget application (a headless helper run): the message goes to the error output
        // and the box counts as failed, as a box that cannot be created does.
        std::fprintf(stderr, "%s: %s\n", m_params.caption.c_str(), m_params.text.c_str());
    }
    m_checkState = checkBox && response.checked;
    return response.button;
}

void SetMessageBoxResponder(MessageBoxResponder responder) { g_responder = std::move(responder); }

ScopedMessageBoxResponder::ScopedMessageBoxResponder(MessageBoxResponder responder)
    : m_previous(std::move(g_responder))
{
    g_responder = std::move(responder);
}

ScopedMessageBoxResponder::~ScopedMessageBoxResponder() { g_responder = std::move(m_previous); }

int ShowMessageBox(QWidget* owner, const std::string& text, uint32_t icon, uint32_t style,
                   int rememberNumber, bool rememberNo)
{
    // Widgets live on the UI thread only: a message from a worker (the update check) is shown
    // there while the worker waits for the answer.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        int result = 0;
        QMetaObject::invokeMethod(
            app,
            [&] { result = ShowMessageBox(owner, text, icon, style, rememberNumber, rememberNo); },
            Qt::BlockingQueuedConnection);
        return result;
    }

    ClumMessageBox& box = ClumMessageBox::Shared();
    if (rememberNumber != 0) {
        if (const int answer = ClumMessageBox::GetRememberedAnswer(rememberNumber)) return answer;
    }

    CMessageBox params;
    const bool ownerGiven = owner != nullptr;
    params.owner = owner ? owner->window() : QApplication::activeWindow();
    params.caption = LoadResString(IDS_PRODUCT_NAME);
    params.text = text;
    params.style = style;
    if (!params.owner) params.style |= MB_TASKMODAL;
    // The version stand-in reports a system with its own message-box icons, so the system's
    // icons are used rather than the program's.
    params.style |= icon;
    if (g_bMessageBoxForeground) {
        params.style |= MB_SETFOREGROUND | MB_TOPMOST;
        if (ownerGiven && params.owner != QApplication::activeWindow()) {
            params.owner->raise();
            params.owner->activateWindow();
        }
    }

    const int result = box.Show(params, style, icon, rememberNumber != 0);
    if (rememberNumber != 0 && box.CheckState() && !(result == IDNO && !rememberNo))
        ClumMessageBox::SetRememberedAnswer(rememberNumber, result);
    return result;
}

int ShowMessageText(QWidget* owner, const std::string& text, uint32_t icon, uint32_t style,
                    int rememberNumber, bool rememberNo)
{
    return ShowMessageBox(owner, text, icon, style, rememberNumber, rememberNo);
}

int ShowMessage(QWidget* owner, uint32_t textId, uint32_t icon, uint32_t style, int rememberNumber,
                bool rememberNo)
{
    return ShowMessageBox(owner, LoadResString(textId), icon, style, rememberNumber, rememberNo);
}

bool PressButtonByAccessKey(QWidget* box, const QKeyEvent* key)
{
    if (!box || !key ||
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString typed = key->text();
    if (typed.size() != 1 || !typed[0].isLetterOrNumber()) return false;
    const QChar wanted = typed[0].toLower();
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (button->window() != box || !button->isVisible() || !button->isEnabled()) continue;
        if (AccessKey(button->text()) != wanted) continue;
        button->click();
        return true;
    }
    return false;
}

bool CloseDialogsAsCancel()
{
    bool open = false;
    // Guarded: closing one may close or delete others (its own children, a box it asked).
    QList<QPointer<QDialog>> dialogs;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialogs.append(dialog);
    // The boxes first: a box a dialog asked answers before that dialog closes.
    for (const bool boxes : {true, false}) {
        for (const QPointer<QDialog>& guarded : dialogs) {
            QDialog* dialog = guarded.data();
            if (!dialog || !dialog->isVisible()) continue;
            auto* box = dynamic_cast<MessageBoxDialog*>(dialog);
            if ((box != nullptr) != boxes) continue;
            open = true;
            if (box && box->cancelAnswer != 0)
                box->done(box->cancelAnswer);
            else
                dialog->reject();
        }
    }
    return open;
}
