// The program's start registrations for cameras and cards, and its start at log-on.
#include "main/core/CameraLaunch.h"

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvRegistryHelper.h"
#include "framework/StringUtils.h"
#include "framework/WindowsVersion.h"
#include "main/core/FileHelpers.h"
#include "main/core/SystemHelperClient.h"
#include "platform/Elevation.h"
#include "platform/Registry.h"
#include "platform/ShellIntegration.h"
#include "resources/TextIds.h"

#include <cstdio>
#include <string>
#include <utility>

using platform::RegKey;
using platform::RegRoot;
using platform::RegValue;

namespace {

// The names the registrations are filed under: the product name and the maker word.
constexpr char kProduct[] = "lumbra";
// WriteAutoPlayKeys stores this name as InvokeProgID, and the system then looks for the verb under
// the class key of the same name. It must therefore stay equal to the last part of
// kAutoPlayProgIdKey and to the parent of "shell" in kAutoPlayShellKey.
constexpr char kAutoPlayProgId[] = "dravelux.AutoPlay";

constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kAutoPlayProgIdKey[] = "SOFTWARE\\Classes\\dravelux.AutoPlay";
constexpr char kAutoPlayShellKey[] = "SOFTWARE\\Classes\\dravelux.AutoPlay\\shell";
constexpr char kShowPicturesKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
    "AutoplayHandlers\\EventHandlers\\ShowPicturesOnArrival";
constexpr char kAutoPlayHandlersKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\Handlers";
constexpr char kStillImageAppsKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\StillImage\\Registered Applications";
constexpr char kStillImageEventsKey[] =
    "System\\CurrentControlSet\\Control\\StillImage\\Events\\STIProxyEvent";
constexpr char kWiaConnectedKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\StillImage\\Events\\Connected";
constexpr char kStillImageIcon[] = "sti_ci.dll,0";

// Which registration the user's own handler stands for, so that each kind answers for itself.
constexpr char kUserStateKey[] = "Software\\dravelux.\\lumbra\\Shell Integration";
// A single value holds the name of one kind, so the user's handler belongs to at most one of
// AutoPlay, WIA and Still Image at a time. Registering another kind overwrites it.
constexpr char kUserLauncherValue[] = "Camera Launch";

enum class Launcher
{
    AutoPlay,
    Wia,
    StillImage
};

// One AutoPlay verb. The name makes the handler's key name ("lumbra.Transfer"), commandTail
// follows the quoted program path in the command, and textId is the text stored as the verb's
// description.
struct VerbInfo
{
    const char* name;
    const char* commandTail;
    uint32_t textId;
};

// The verb is used directly as the index, so the rows must stay in the order of the AutoPlayVerb
// values: 0 is Transfer, 1 is Browse. Any other number gives nullptr, which each caller checks
// before it touches a registration.
const VerbInfo* FindVerb(int verb)
{
    static const VerbInfo kVerbs[] = {
        {"Transfer", "/transfer %L", IDS_TRANSFER_VERB},
        {"Browse", "/browse %L", IDS_BROWSE_VERB},
    };
    return verb == AUTOPLAY_TRANSFER || verb == AUTOPLAY_BROWSE ? &kVerbs[verb] : nullptr;
}

CameraLaunchMessenger& Messenger()
{
    static CameraLaunchMessenger messenger;
    return messenger;
}

// Three states: empty means the real rights of the process count, true and false replace them.
std::optional<bool>& RightsOverride()
{
    static std::optional<bool> allowed;
    return allowed;
}

void Say(uint32_t textId, LaunchMessageIcon icon, int rememberNumber = 0)
{
    ShowLaunchMessage(textId, icon, rememberNumber);
}

void SayFailed() { Say(IDS_SYSTEM_HELPER_MISSING, LaunchMessageIcon::Error); }

// A machine-wide step that failed for want of the helper was told by the connection attempt.
void SayFailedUnlessToldAlready(bool machineOk, bool mirrorOk)
{
    // With the helper wanted but not connected, a failed machine-wide step is not reported a
    // second time. A failed user's registration is reported in any case, since the connection
    // attempt said nothing about it.
    const bool helperMissing =
        MachineRegistrationsWanted() && !SystemHelperClient::Instance().IsConnected();
    if (!mirrorOk || (!machineOk && !helperMissing)) SayFailed();
}

// Machine-wide keys are written through the system helper when this process has the rights or
// may ask for them.
bool MachineWritesAllowed() { return MachineRegistrationsWanted(); }

// ElevatedRegistry gets the root as part of the path, whereas RegKey::Open takes it as a separate
// argument. The path constants therefore carry no root, and it is added here for writes only.
std::string MachinePath(const std::string& subKey) { return "HKLM\\" + subKey; }

// Keeps a program path with spaces together as one argument when the command line is split.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Join(const char* folder, const std::string& name)
{
    return std::string(folder) + "\\" + name;
}

bool KeyExists(RegRoot root, const std::string& path) { return RegKey::Open(root, path).IsValid(); }

// A helper's answer; a failure is told on the error output with the helper's reason.
bool Reported(int32_t result, const sysapi::IHelperObject& helper)
{
    if (result == sysapi::kOk) return true;
    std::fprintf(stderr, "lumbra: system helper: %s\n", helper.LastError().c_str());
    return false;
}

// The subkeys of folder whose "Name" is the product name (compared as the system's service
// compares it).
std::vector<std::string> SubKeysNamedForUs(RegRoot root, const char* folder, bool ignoreCase)
{
    std::vector<std::string> found;
    const RegKey key = RegKey::Open(root, folder);
    if (!key.IsValid()) return found;
    for (const std::string& sub : key.SubKeyNames()) {
        // A subkey without a "Name" value belongs to something else or is incomplete, and is
        // passed over.
        const auto name = key.OpenSubKey(sub).QueryValue("Name");
        if (!name) continue;
        const std::string text = name->ToString();
        if (ignoreCase ? EqualsNoCase(text, kProduct) : text == kProduct) found.push_back(sub);
    }
    return found;
}

// These texts are stored in the user's registry and compared on later runs. After a change of
// wording an existing record would match no kind: MirrorRegistered would answer false, and
// MirrorUnregister would leave the handler in place and still report success.
const char* LauncherName(Launcher launcher)
{
    switch (launcher) {
        case Launcher::AutoPlay:
            return "AutoPlay";
        case Launcher::Wia:
            return "WIA";
        case Launcher::StillImage:
            return "Still Image";
    }
    return "";
}

// Empty when the key or the value is missing. No launcher has an empty name, so an empty answer
// means that the handler stands for none of them.
std::string RecordedLauncher()
{
    const RegKey key = RegKey::Open(RegRoot::CurrentUser, kUserStateKey);
    if (!key.IsValid()) return {};
    const auto value = key.QueryValue(kUserLauncherValue);
    return value ? value->ToString() : std::string();
}

// Built anew on each call, so the name, the comment and the program path are the current ones.
// "%f" is the desktop entry code that the desktop replaces with one file or folder path, here that
// of the card.
platform::DesktopEntryText HandlerEntry()
{
    platform::DesktopEntryText entry;
    entry.name = ProductName();
    entry.comment = LoadResString(IDS_TRANSFER_VERB);
    entry.command = {GetInstalledProgramPath(), "/transfer"};
    entry.fieldCode = "%f";
    return entry;
}

// The desktop's "browse" choice for a connected card: the browser opened on the card.
platform::DesktopEntryText BrowseEntry()
{
    platform::DesktopEntryText entry;
    entry.name = ProductName();
    entry.comment = LoadResString(IDS_BROWSE_VERB);
    entry.command = {GetInstalledProgramPath(), "/browse"};
    entry.fieldCode = "%f";
    return entry;
}

// The user's own handler, registered for one of the system's registrations.
bool MirrorRegister(Launcher launcher)
{
    // The handler entry comes first, and the kind is recorded only once that worked, so a failure
    // here leaves the previous record as it was.
    if (!platform::RegisterCardHandler(HandlerEntry())) return false;
    RegKey key = RegKey::Create(RegRoot::CurrentUser, kUserStateKey);
    return key.IsValid() &&
           key.SetValue(kUserLauncherValue, RegValue::String(LauncherName(launcher)));
}

// Removes the handler only when it stands for this kind. If "WIA" is recorded, a call for AutoPlay
// changes nothing and counts as success, which lets UnregisterCameraLaunch go through the kinds
// one after another without false failures.
bool MirrorUnregister(Launcher launcher)
{
    if (RecordedLauncher() != LauncherName(launcher)) return true;
    bool ok = platform::UnregisterCardHandler();
    RegKey key = RegKey::Open(RegRoot::CurrentUser, kUserStateKey, platform::RegAccess::ReadWrite);
    if (!key.IsValid() || !key.DeleteValue(kUserLauncherValue)) ok = false;
    return ok;
}

// Both halves are needed: the record says which kind the handler stands for, and the platform says
// whether it is still registered with the desktop.
bool MirrorRegistered(Launcher launcher)
{
    return RecordedLauncher() == LauncherName(launcher) && platform::IsCardHandlerRegistered();
}

// Writes the two halves of an AutoPlay handler: the verb with its command under the program's
// class, and the handler that points to that verb. For the transfer verb both are called
// "lumbra.Transfer", and the command is the quoted program path followed by /transfer %L. A failed
// step does not undo those before it.
bool WriteAutoPlayKeys(const VerbInfo& verb)
{
    ElevatedRegistry registry;
    if (!registry) return false;
    const std::string handler = std::string(kProduct) + "." + verb.name;
    const std::string action = LoadResString(verb.textId);
    const std::string installed = GetInstalledProgramPath();
    const std::string shell = MachinePath(Join(kAutoPlayShellKey, handler));
    // Initialize chooses the key that the following value calls work on, so each group of values
    // has to come after its own Initialize.
    bool ok = registry.Initialize(shell, 2) && registry.SetStringValue("", action);
    // The earlier result stands last in the condition, so this step is tried even when the one
    // before it failed, while the failure is still kept.
    ok = registry.Initialize(shell + "\\command", 2) &&
         registry.SetStringValue("", Quoted(installed) + " " + verb.commandTail) && ok;
    // Only an existing event joins the handler: the system made that key when it knows the event.
    if (KeyExists(RegRoot::LocalMachine, kShowPicturesKey))
        ok = registry.Initialize(MachinePath(kShowPicturesKey), 1) &&
             registry.SetStringValue(handler, "") && ok;
    ok = registry.Initialize(MachinePath(Join(kAutoPlayHandlersKey, handler)), 2) && ok;
    // From here ok is tested first: the handler's values are written only while everything before
    // them has succeeded.
    ok = ok && registry.SetStringValue("Action", action);
    ok = ok && registry.SetStringValue("Provider", ProductName());
    // InvokeProgID and InvokeVerb together lead the system to the command written above, at the
    // ProgID's shell\lumbra.Transfer\command for the transfer verb. Both must match the key names
    // used there.
    ok = ok && registry.SetStringValue("InvokeProgID", kAutoPlayProgId);
    ok = ok && registry.SetStringValue("InvokeVerb", handler);
    ok = ok && registry.SetStringValue("DefaultIcon", installed + ",0");
    return ok;
}

// Undoes WriteAutoPlayKeys for one verb and leaves the other verb working. Later steps are tried
// even when an earlier one failed, so as much as possible is removed.
bool DeleteAutoPlayKeys(const VerbInfo& verb)
{
    ElevatedRegistry registry;
    if (!registry) return false;
    const std::string handler = std::string(kProduct) + "." + verb.name;
    bool ok = registry.DeleteKey(MachinePath(Join(kAutoPlayShellKey, handler)));
    // The ProgID goes with its last verb.
    const RegKey verbs = RegKey::Open(RegRoot::LocalMachine, kAutoPlayShellKey);
    // This has to be read after the verb's own key is deleted. With Browse still registered,
    // "lumbra.Browse" remains in the list and the ProgID stays; with no verb left, the whole class
    // key goes.
    if (verbs.IsValid() && verbs.SubKeyNames().empty())
        ok = registry.DeleteKey(MachinePath(kAutoPlayProgIdKey)) && ok;
    ok = registry.DeleteKey(MachinePath(Join(kAutoPlayHandlersKey, handler))) && ok;
    const RegKey event = RegKey::Open(RegRoot::LocalMachine, kShowPicturesKey);
    // The event key belongs to the system and is shared with other programs' handlers, so only
    // this handler's value is removed, and only when it is there.
    if (event.IsValid() && event.QueryValue(handler))
        ok = registry.Initialize(MachinePath(kShowPicturesKey), 1) &&
             registry.DeleteValue(handler) && ok;
    return ok;
}

// Either half counts, because this tells UnregisterAutoPlay whether anything is left that it has
// no rights to remove. IsAutoPlayRegistered asks more narrowly and looks at the handler key alone.
bool MachineAutoPlayExists(const VerbInfo& verb)
{
    const std::string handler = std::string(kProduct) + "." + verb.name;
    return KeyExists(RegRoot::LocalMachine, Join(kAutoPlayHandlersKey, handler)) ||
           KeyExists(RegRoot::LocalMachine, Join(kAutoPlayShellKey, handler));
}

// Finds leftovers in either of two places: the value in the list of applications, or an event
// entry with the product's name in any case.
bool MachineStillImageExists()
{
    const RegKey apps = RegKey::Open(RegRoot::LocalMachine, kStillImageAppsKey);
    return (apps.IsValid() && apps.QueryValue(kProduct)) ||
           !SubKeysNamedForUs(RegRoot::LocalMachine, kStillImageEventsKey, true).empty();
}

// The Still Image event entry gets its description and icon.
bool KeepStillImageEntryUpdated()
{
    // Without a helper object the whole expression is false and nothing is printed here; Reported
    // is reached only when a helper gave an answer.
    sysapi::IStiHelper* helper = SystemHelperClient::Instance().GetStiHelper();
    return helper && Reported(helper->KeepRegistryUpdated(
                                  kProduct, LoadResString(IDS_TRANSFER_VERB), kStillImageIcon),
                              *helper);
}

bool WriteStillImageKeys()
{
    sysapi::IStiHelper* helper = SystemHelperClient::Instance().GetStiHelper();
    // The Still Image service starts the program without quotes or switches and adds its own.
    return helper && Reported(helper->Register(GetInstalledProgramPath(), kProduct,
                                               LoadResString(IDS_TRANSFER_VERB), kStillImageIcon),
                              *helper);
}

// The product name alone identifies the registration here, while the WIA helper is given all four
// strings again for a removal.
bool DeleteStillImageKeys()
{
    sysapi::IStiHelper* helper = SystemHelperClient::Instance().GetStiHelper();
    return helper && Reported(helper->Unregister(kProduct), *helper);
}

// What the connected-device registration hands the helper: the command line, the name, the
// description and the icon.
struct WiaRegistration
{
    std::string commandLine, application, description, icon;
};

// Shared by WriteWiaKeys and DeleteWiaKeys, so that a removal passes the same four strings as the
// registration did, provided the program path and the language have not changed in between.
WiaRegistration WiaNames()
{
    const std::string installed = GetInstalledProgramPath();
    return {Quoted(installed) + " /transfer", kProduct, LoadResString(IDS_TRANSFER_VERB),
            installed + ",0"};
}

bool WriteWiaKeys()
{
    sysapi::IWiaHelper* helper = SystemHelperClient::Instance().GetWiaHelper();
    const WiaRegistration names = WiaNames();
    return helper && Reported(helper->Register(names.commandLine, names.application,
                                               names.description, names.icon),
                              *helper);
}

bool DeleteWiaKeys()
{
    sysapi::IWiaHelper* helper = SystemHelperClient::Instance().GetWiaHelper();
    const WiaRegistration names = WiaNames();
    return helper && Reported(helper->Unregister(names.commandLine, names.application,
                                                 names.description, names.icon),
                              *helper);
}

}  // namespace

void SetCameraLaunchMessenger(CameraLaunchMessenger messenger)
{
    // Replaces any earlier messenger. Passing an empty one turns the messages off again.
    Messenger() = std::move(messenger);
}

void ShowLaunchMessage(uint32_t textId, LaunchMessageIcon icon, int rememberNumber)
{
    // Calling an empty std::function throws, so registrations made before a messenger is set must
    // stop here.
    if (Messenger()) Messenger()(textId, icon, rememberNumber);
}

void OverrideMachineWideRights(std::optional<bool> allowed) { RightsOverride() = allowed; }

bool MachineWideWritesAllowed()
{
    // The first test asks whether an override is present, not what it holds: an override of false
    // gives false even in an elevated process.
    return RightsOverride() ? *RightsOverride() : platform::IsProcessElevated();
}

// Makes the machine-wide registration when it is allowed and the user's own one in any case, even
// after the first has failed. An unknown verb or a system that is too old returns without a
// message.
void RegisterAutoPlay(int verb)
{
    const VerbInfo* info = FindVerb(verb);
    if (!info || !IsWindowsXPOrLater()) return;
    // Doing without the machine-wide part counts as success, since the user's own registration is
    // enough for the user's desktop.
    const bool machineOk = !MachineWritesAllowed() || WriteAutoPlayKeys(*info);
    // The transfer verb becomes what the desktop runs for a connected camera or card; the
    // browse verb one more choice the desktop offers for it.
    const bool mirrorOk = verb == AUTOPLAY_TRANSFER
                              ? MirrorRegister(Launcher::AutoPlay)
                              : platform::RegisterMediaBrowseHandler(BrowseEntry());
    SayFailedUnlessToldAlready(machineOk, mirrorOk);
}

// The system version is not asked here, unlike in RegisterAutoPlay, so a registration can be
// removed wherever it is found.
void UnregisterAutoPlay(int verb)
{
    const VerbInfo* info = FindVerb(verb);
    if (!info) return;
    // Without rights a machine-wide registration cannot go: the user must be told.
    const bool machineOk =
        MachineWritesAllowed() ? DeleteAutoPlayKeys(*info) : !MachineAutoPlayExists(*info);
    const bool mirrorOk = verb == AUTOPLAY_TRANSFER ? MirrorUnregister(Launcher::AutoPlay)
                                                    : platform::UnregisterMediaBrowseHandler();
    SayFailedUnlessToldAlready(machineOk, mirrorOk);
}

// One of the two registrations is enough: the machine-wide handler key, or else the user's own
// entry for that verb.
bool IsAutoPlayRegistered(int verb)
{
    const VerbInfo* info = FindVerb(verb);
    if (!info || !IsWindowsXPOrLater()) return false;
    if (KeyExists(RegRoot::LocalMachine,
                  Join(kAutoPlayHandlersKey, std::string(kProduct) + "." + info->name)))
        return true;
    return verb == AUTOPLAY_TRANSFER ? MirrorRegistered(Launcher::AutoPlay)
                                     : platform::IsMediaBrowseHandlerRegistered();
}

// Asks for the value in the list of applications and for the user's handler. An event entry alone
// does not count here, though MachineStillImageExists would find it.
bool IsStillImageRegistered()
{
    if (!IsSupportedWindows()) return false;
    const RegKey apps = RegKey::Open(RegRoot::LocalMachine, kStillImageAppsKey);
    if (apps.IsValid() && apps.QueryValue(kProduct)) return true;
    return MirrorRegistered(Launcher::StillImage);
}

void RegisterStillImage()
{
    // An existing registration is left untouched, and the user does not see the message about a
    // changed launch again.
    if (!IsSupportedWindows() || IsStillImageRegistered()) return;
    bool ok = !MachineWritesAllowed() || WriteStillImageKeys();
    // MirrorRegister stands first so that it runs even when the machine-wide part failed. The same
    // order is used for the user's half in the other functions below.
    ok = MirrorRegister(Launcher::StillImage) && ok;
    if (ok)
        Say(IDS_CAMERA_LAUNCH_CHANGED, LaunchMessageIcon::Warning, IDS_CAMERA_LAUNCH_CHANGED);
    else
        SayFailed();
}

// Does nothing and shows nothing when there is no registration, so it may be called repeatedly.
void UnregisterStillImage()
{
    if (!IsSupportedWindows() || !IsStillImageRegistered()) return;
    // Without the rights to delete, this step succeeds only if there is nothing machine-wide to
    // delete. Otherwise the user is told that the removal failed.
    bool ok = MachineWritesAllowed() ? DeleteStillImageKeys() : !MachineStillImageExists();
    ok = MirrorUnregister(Launcher::StillImage) && ok;
    if (ok)
        Say(IDS_CAMERA_LAUNCH_CHANGED, LaunchMessageIcon::Warning, IDS_CAMERA_LAUNCH_CHANGED);
    else
        SayFailed();
}

// Without machine-wide rights, an existing event entry cannot be refreshed and counts as a
// failure; when there is no such entry, nothing is reported for it.
void UpdateStillImageRegistration()
{
    bool ok = true;
    if (MachineWritesAllowed())
        ok = KeepStillImageEntryUpdated();
    else if (!SubKeysNamedForUs(RegRoot::LocalMachine, kStillImageEventsKey, true).empty())
        ok = false;
    // The user's handler entry gets the description in the current language.
    if (MirrorRegistered(Launcher::StillImage))
        ok = platform::RegisterCardHandler(HandlerEntry()) && ok;
    if (!ok) SayFailed();
}

bool IsWiaHandlerRegistered()
{
    // Systems without this event answer for Still Image instead, so callers that mean WIA alone
    // must check the version themselves, as RegisterWiaHandler does.
    if (!IsWindowsMeOrXPOrLater()) return IsStillImageRegistered();
    // The name is compared with its case here, while the Still Image entries are compared without
    // it.
    if (!SubKeysNamedForUs(RegRoot::LocalMachine, kWiaConnectedKey, false).empty()) return true;
    return MirrorRegistered(Launcher::Wia);
}

void RegisterWiaHandler(bool registerHandler)
{
    // A removal goes on only when there is a registration to remove. The version is tested first
    // because on older systems IsWiaHandlerRegistered would answer for Still Image, and the WIA
    // removal would then run for a registration of another kind.
    if (!registerHandler && !(IsWindowsMeOrXPOrLater() && IsWiaHandlerRegistered())) return;
    bool ok = true;
    if (registerHandler) {
        if (MachineWritesAllowed()) ok = WriteWiaKeys();
        ok = MirrorRegister(Launcher::Wia) && ok;
    } else {
        // Without rights, an entry left under the machine-wide event makes the removal a failure,
        // though the user's own handler is still removed below.
        ok = MachineWritesAllowed()
                 ? DeleteWiaKeys()
                 : SubKeysNamedForUs(RegRoot::LocalMachine, kWiaConnectedKey, false).empty();
        ok = MirrorUnregister(Launcher::Wia) && ok;
    }
    if (!ok) SayFailed();
}

// The kinds are the stored numbers 0 for AutoPlay, 1 for WIA and 4 for Still Image.
// IsCameraLaunchRegistered and RegisterCameraLaunch use the same numbers, so the three have to be
// changed together.
bool IsDeviceKindSupported(int kind)
{
    switch (kind) {
        case 0:
            return IsWindowsXPOrLater();
        case 1:
            return IsWindowsMeOrXPOrLater();
        case 4:
            return IsSupportedWindows();
        default:
            return false;
    }
}

bool IsCameraLaunchRegistered(int kind)
{
    switch (kind) {
        case 0:
            return IsAutoPlayRegistered(AUTOPLAY_TRANSFER);
        case 1:
            return IsWiaHandlerRegistered();
        case 4:
            return IsStillImageRegistered();
        default:
            return false;
    }
}

// Removes the transfer registrations and leaves the AutoPlay browse verb alone. The user's handler
// is recorded for one kind only, so at most one of these steps removes it and the others pass it
// by.
void UnregisterCameraLaunch()
{
    UnregisterAutoPlay(AUTOPLAY_TRANSFER);
    UnregisterStillImage();
    if (IsWindowsMeOrXPOrLater())
        RegisterWiaHandler(false);
    else
        UnregisterStillImage();
}

void RegisterCameraLaunch(int kind)
{
    // The clearing has to come first: the user's handler has room for one kind, and
    // RegisterStillImage returns early when it finds a registration. It also happens when the
    // system does not support the new kind, in which case nothing is registered afterwards.
    UnregisterCameraLaunch();
    if (kind == 0) {
        if (IsWindowsXPOrLater()) RegisterAutoPlay(AUTOPLAY_TRANSFER);
    } else if (kind == 1) {
        if (IsWindowsMeOrXPOrLater()) RegisterWiaHandler(true);
    } else if (IsSupportedWindows()) {
        RegisterStillImage();
    }
}

// Puts the start in two places, the Run key and the desktop's autostart entry, and tries the
// second even when the first failed. One message covers either failure.
void SetRunAtStartup()
{
    CqvRegistryHelper run(RegRoot::CurrentUser, kRunKey, CqvRegistryHelper::Create);
    // The Run value is a single command line, so the path is quoted; the desktop entry below takes
    // the program and its switch as separate items.
    bool ok = run.SetString(kProduct, Quoted(GetModulePath()) + " /tray");
    platform::DesktopEntryText entry;
    entry.name = ProductName();
    entry.command = {GetModulePath(), "/tray"};
    ok = platform::WriteAutostartEntry(entry) && ok;
    if (!ok) SayFailed();
}

void RemoveRunAtStartup()
{
    CqvRegistryHelper run(RegRoot::CurrentUser, kRunKey, CqvRegistryHelper::Create);
    bool ok = run.IsOpen();
    // A missing value is no failure, so removing a start that was never set passes this step
    // without a message.
    if (ok && run.Key().QueryValue(kProduct)) ok = run.DeleteValue(kProduct);
    ok = platform::RemoveAutostartEntry() && ok;
    if (!ok) SayFailed();
}

// Only the Run key is asked, not the autostart entry. The stored command has quotes and a switch
// around the path, hence the search inside it instead of a comparison: "/opt/app/prog" is found in
// "\"/opt/app/prog\" /tray". A command for a copy of the program in another folder does not count.
bool IsRunAtStartup()
{
    const CqvRegistryHelper run(RegRoot::CurrentUser, kRunKey, CqvRegistryHelper::ReadOnly);
    const std::string command = run.GetString(kProduct);
    const std::string program = GetModulePath();
    // An empty path would be found in every command, so it is ruled out before the search.
    return !command.empty() && !program.empty() && ContainsNoCase(command, program);
}
