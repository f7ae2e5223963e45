// The system helper library as the program loads it, and as its own process serves it.
#include "platform/Paths.h"
#include "platform/Registry.h"
#include "platform/SystemHelperApi.h"
#include "platform/SystemHelperWire.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using platform::RegKey;
using platform::RegRoot;
using namespace sysapi;

namespace {

// Loads the helper library and looks up its four entry points. A failed load leaves the pointers
// null for SetUp to report, and nothing closes the handle, so the library stays loaded between
// tests.
struct HelperLibrary
{
    HelperLibrary()
    {
        // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL
        // keeps the library's symbols from being used to resolve those of libraries loaded later.
        handle = dlopen((platform::ProgramFolder() + "/../lib/lumbra/" + kHelperLibrary).c_str(),
                        RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
        canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
        registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
        unregisterServer =
            reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
    }
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
    DllRegisterServerFn registerServer = nullptr;
    DllUnregisterServerFn unregisterServer = nullptr;
};

const HelperLibrary& Library()
{
    // Loaded on first use and shared by the tests, so the library's count of live objects also
    // runs on from one test to the next.
    static const HelperLibrary library;
    return library;
}

// The cast is unchecked: Interface must be the one that classId stands for. The caller owns the
// object, and a failure of either step gives null.
template <typename Interface>
std::unique_ptr<Interface> Create(const char* classId)
{
    IHelperClassFactory* factory = nullptr;
    IHelperObject* object = nullptr;
    if (Library().getClassObject(classId, &factory) != kOk ||
        factory->CreateInstance(nullptr, &object) != kOk)
        return nullptr;
    return std::unique_ptr<Interface>(static_cast<Interface*>(object));
}

// Opens the key directly, without the helper, so a test sees what is in the hive itself.
// "<missing>" tells an absent key or value from an empty one.
std::string ReadValue(RegRoot root, const std::string& path, const std::string& name)
{
    const RegKey key = RegKey::Open(root, path);
    const auto value = key.IsValid() ? key.QueryValue(name) : std::nullopt;
    return value ? value->ToString() : "<missing>";
}

// Takes the hive file's raw bytes, so two readings can be compared for any difference and searched
// for text that should not be there.
std::string HiveText(RegRoot root)
{
    std::ifstream in(platform::RegHiveFile(root), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a new system helper and, made through it, a registry helper with no key open
// yet.
class SystemHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // pointers without checking them again.
        ASSERT_NE(Library().handle, nullptr) << dlerror();
        ASSERT_TRUE(Library().getClassObject && Library().canUnloadNow &&
                    Library().registerServer && Library().unregisterServer);
        m_system = Create<ISystemHelper>(kSystemHelperClass);
        ASSERT_NE(m_system, nullptr);
        ASSERT_EQ(m_system->GetRegistryHelper(&m_registry), kOk);
        ASSERT_NE(m_registry, nullptr);
    }

    std::unique_ptr<ISystemHelper> m_system;
    std::unique_ptr<IRegistryHelper> m_registry;
};

}  // namespace

TEST_F(SystemHelperTest, FactoriesHandOutTheFourClassesOnlyAndTheLibraryStaysWhileObjectsLive)
{
    // Starts as a non-null dummy, so the check below proves that the failed call set it to null.
    IHelperClassFactory* factory = reinterpret_cast<IHelperClassFactory*>(1);
    EXPECT_EQ(Library().getClassObject("{00000000-0000-0000-0000-000000000000}", &factory),
              kClassNotAvailable);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(Library().getClassObject(kSystemHelperClass, nullptr), kNullPointer);

    for (const char* classId :
         {kSystemHelperClass, kRegistryHelperClass, kStiHelperClass, kWiaHelperClass}) {
        SCOPED_TRACE(classId);
        ASSERT_EQ(Library().getClassObject(classId, &factory), kOk);
        IHelperObject* object = reinterpret_cast<IHelperObject*>(1);
        // A non-null outer object asks for aggregation, which the factories turn down; object must
        // then come back null.
        int outer = 0;
        EXPECT_EQ(factory->CreateInstance(&outer, &object), kNoAggregation);
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(factory->CreateInstance(nullptr, &object), kOk);
        EXPECT_NE(object, nullptr);
        delete object;
    }
    // The fixture's two objects live.
    EXPECT_EQ(Library().canUnloadNow(), kFalse);
    // Once the fixture's objects go the library must be free to unload, which also shows that the
    // loop above left no object behind.
    m_registry.reset();
    m_system.reset();
    EXPECT_EQ(Library().canUnloadNow(), kOk);
}

TEST_F(SystemHelperTest, WritesOnlyTheProgramsOwnKeysAndValues)
{
    // One row opens path with mode and then writes the value named by value; initialized and
    // written are the codes expected from the two calls.
    struct Case
    {
        const char* path;
        int mode;
        const char* value;
        int32_t initialized;
        int32_t written;
    };
    const Case cases[] = {
        // The program's own trees.
        {"HKLM\\SOFTWARE\\Classes\\dravelux.AutoPlay\\shell\\lumbra.Browse", 2, "", kOk, kOk},
        {"HKEY_CLASSES_ROOT\\lumbra.jpg\\shell\\open\\command", 3, "", kOk, kOk},
        {"HKCR\\Folder\\shell\\lumbra", 2, "", kOk, kOk},
        // A picture type's class is shared: only its default value and the remembered owner.
        {"HKCR\\.jpg", 2, "", kOk, kOk},
        {"HKCR\\.JPG", 2, "Previous Type", kOk, kOk},
        {"HKCR\\.jpg", 2, "Content Type", kOk, kRefused},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\"
         "EventHandlers\\ShowPicturesOnArrival",
         2, "lumbra.Transfer", kOk, kOk},
        {"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers\\"
         "EventHandlers\\ShowPicturesOnArrival",
         2, "OtherProgram.Import", kOk, kRefused},
        // Any other key is refused before it is made.
        {"HKCR\\.exe", 2, "", kRefused, kFailed},
        {"HKLM\\SOFTWARE\\Other Maker\\Other", 2, "", kRefused, kFailed},
        {"HKCR\\lumbra.jpgx", 2, "", kRefused, kFailed},
        // A user's own keys are never the helper's.
        {"HKCU\\Software\\dravelux.\\lumbra", 2, "", kRefused, kFailed},
        // Root names are matched exactly.
        {"hklm\\SOFTWARE\\Classes\\dravelux.AutoPlay", 2, "", kInvalidArgument, kFailed},
        {"HKLM\\SOFTWARE\\Classes\\dravelux.AutoPlay", 7, "", kInvalidArgument, kFailed},
        // Reading opens an existing key only; writing through it fails.
        {"HKLM\\SOFTWARE\\Classes\\dravelux.AutoPlay\\missing", 0, "", kFailed, kFailed},
        {"HKLM\\SOFTWARE\\Classes\\dravelux.AutoPlay\\shell\\lumbra.Browse", 0, "", kOk, kFailed},
    };
    // One helper runs through the rows, and the write is tried even after a failed Initialize. It
    // must then give kFailed, which proves that the key of the row before was let go.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode) + " value " + c.value);
        EXPECT_EQ(m_registry->Initialize(c.path, c.mode), c.initialized);
        if (c.initialized != kOk) {
            EXPECT_FALSE(m_registry->LastError().empty());
        }
        const int32_t written = m_registry->SetStringValue(c.value, "written");
        EXPECT_EQ(written, c.written);
        if (written != kOk) {
            EXPECT_FALSE(m_registry->LastError().empty());
        }
    }
    // The hive is read directly: a refused mode 2 must not leave a created key behind.
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, ".exe").IsValid());
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, "SOFTWARE\\Other Maker").IsValid());
    // Written through ".JPG" and read through ".jpg": key names ignore case.
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, ".jpg", "Previous Type"), "written");
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, ".jpg", "Content Type"), "<missing>");

    // A missing value reads as empty text; deleting one that is not there succeeds.
    ASSERT_EQ(m_registry->Initialize("HKCR\\.jpg", 1), kOk);
    // Filled beforehand, so the empty text below must come from the call.
    std::string text = "x";
    EXPECT_EQ(m_registry->GetStringValue("Nothing", &text), kOk);
    EXPECT_EQ(text, "");
    EXPECT_EQ(m_registry->DeleteValue("Previous Type"), kOk);
    EXPECT_EQ(m_registry->DeleteValue("Previous Type"), kOk);
    // Refused though the value is absent, since ownership is checked before existence.
    EXPECT_EQ(m_registry->DeleteValue("Content Type"), kRefused);

    // Whole keys go only where the whole tree is the program's, whatever key is open.
    EXPECT_EQ(m_registry->DeleteKey("HKCR\\.jpg"), kRefused);
    // The default value written above still fills ".jpg", so it does not count as an emptied
    // shared key.
    EXPECT_TRUE(RegKey::Open(RegRoot::ClassesRoot, ".jpg").IsValid());
    EXPECT_EQ(m_registry->DeleteKey("HKCR\\lumbra.jpg"), kOk);
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, "lumbra.jpg").IsValid());
    // An emptied shared key may go.
    ASSERT_EQ(m_registry->Initialize("HKCR\\.png", 2), kOk);
    // Nothing was written to the key after it was opened with mode 2, so it holds no value and no
    // subkey and may be deleted although it is shared.
    EXPECT_EQ(m_registry->DeleteKey("HKCR\\.png"), kOk);
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, ".png").IsValid());
    // Already deleted above: deleting an owned key a second time succeeds.
    EXPECT_EQ(m_registry->DeleteKey("HKCR\\lumbra.jpg"), kOk);
    for (const char* key : {"HKCR\\.jpg", "HKCR\\Folder\\shell\\lumbra",
                            "HKLM\\SOFTWARE\\Classes\\dravelux.AutoPlay"})
        (void)m_registry->DeleteKey(key);
}

TEST_F(SystemHelperTest, StillImageAndConnectedDeviceRegistrationsComeAndGo)
{
    std::unique_ptr<IStiHelper> sti;
    std::unique_ptr<IWiaHelper> wia;
    ASSERT_EQ(m_system->GetStiHelper(&sti), kOk);
    ASSERT_EQ(m_system->GetWiaHelper(&wia), kOk);
    const std::string events = "System\\CurrentControlSet\\Control\\StillImage\\Events\\";

    ASSERT_EQ(sti->Register("/opt/lumbra/bin/lumbra", "lumbra", "Download", "sti_ci.dll,0"), kOk);
    // Description and icon are written by KeepRegistryUpdated, which Register calls at its end, so
    // these two checks cover that step.
    EXPECT_EQ(ReadValue(RegRoot::LocalMachine, events + "STIProxyEvent\\lumbra", "Desc"),
              "Download");
    EXPECT_EQ(ReadValue(RegRoot::LocalMachine, events + "STIProxyEvent\\lumbra", "Icon"),
              "sti_ci.dll,0");
    EXPECT_EQ(sti->KeepRegistryUpdated("lumbra", "Fetch", "other.dll,1"), kOk);
    EXPECT_EQ(ReadValue(RegRoot::LocalMachine, events + "STIProxyEvent\\lumbra", "Desc"), "Fetch");
    // The tag is found whatever its case.
    EXPECT_EQ(sti->Unregister("LUMBRA"), kOk);
    // The entry is found by its "Name" value ignoring case, so "LUMBRA" removes the one filed as
    // "lumbra".
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, events + "STIProxyEvent\\lumbra").IsValid());
    // Another application's registration is not the helper's to make.
    EXPECT_EQ(sti->Register("/bin/sh", "other", "Other", "x,0"), kRefused);
    EXPECT_NE(sti->LastError().find("other"), std::string::npos);

    ASSERT_EQ(wia->Register("\"/opt/lumbra\" /transfer", "lumbra", "Download", "/opt/lumbra,0"),
              kOk);
    EXPECT_EQ(ReadValue(RegRoot::LocalMachine, events + "Connected\\lumbra", "Cmdline"),
              "\"/opt/lumbra\" /transfer");
    EXPECT_EQ(wia->Unregister("", "lumbra", "", ""), kOk);
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, events + "Connected\\lumbra").IsValid());
    EXPECT_EQ(wia->Unregister("", "someone", "", ""), kRefused);
}

// Registering the helper as a server that may run with administrator rights, and removing the
// registration again, leaves the classes' hive as it was, the other servers' entries included.
TEST_F(SystemHelperTest, RegistrationAndUnregistrationLeaveTheHiveAsBefore)
{
    // Plants a foreign entry under each of four folders, so an unregistration that removed such a
    // folder whole would change the text compared below.
    ASSERT_TRUE(platform::SetRegValues(
        RegRoot::ClassesRoot,
        {{"CLSID\\{11111111-2222-3333-4444-555555555555}", "", platform::RegValue::String("Other")},
         {"AppID\\{11111111-2222-3333-4444-555555555555}", "", platform::RegValue::String("Other")},
         {"TypeLib\\{11111111-2222-3333-4444-555555555555}", "", platform::RegValue::String("x")},
         {"Interface\\{11111111-2222-3333-4444-555555555555}", "",
          platform::RegValue::String("IOther")}}));
    // Taken after the foreign entries are in place, so it is the state both rounds must return to.
    const std::string before = HiveText(RegRoot::ClassesRoot);

    ASSERT_EQ(Library().registerServer(), kOk);
    const std::string appId = "AppID\\{5CC9FA6E-D943-406B-B6C8-56E3FB2684E8}";
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, appId, ""), "CanElevate");
    // Empty text here means that the value exists: ReadValue would give "<missing>" for an absent
    // one.
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, appId, "DllSurrogate"), "");
    const std::string clsid = "CLSID\\{FA3A0368-CB64-4FC7-8A5F-9411BA0D9174}";
    const std::string module = ReadValue(RegRoot::ClassesRoot, clsid + "\\InprocServer32", "");
    EXPECT_NE(module.find(kHelperLibrary), std::string::npos) << module;
    // The display text must point into the very module that InprocServer32 names.
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, clsid, "LocalizedString"), "@" + module + ",-104");
    const RegKey elevation = RegKey::Open(RegRoot::ClassesRoot, clsid + "\\Elevation");
    ASSERT_TRUE(elevation.IsValid());
    EXPECT_EQ(elevation.QueryValue("Enabled")->ToDword(), 1u);
    EXPECT_TRUE(RegKey::Open(RegRoot::ClassesRoot, clsid + "\\Programmable").IsValid());
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, "system.SystemHelper\\CurVer", ""),
              "system.SystemHelper.1");
    // Registering again writes the classes afresh.
    ASSERT_EQ(Library().registerServer(), kOk);

    // One unregistration must undo two registrations in a row.
    ASSERT_EQ(Library().unregisterServer(), kOk);
    EXPECT_EQ(HiveText(RegRoot::ClassesRoot), before);

    // The same through the helper's program, as a setup runs it.
    const std::string program = "'" + platform::ProgramFolder() + "/" + kHelperProgram + "' ";
    // The single quotes around the path let the shell take a folder with spaces; the result is 0
    // only when the program ended with exit code 0.
    ASSERT_EQ(std::system((program + "/regserver").c_str()), 0);
    EXPECT_EQ(ReadValue(RegRoot::ClassesRoot, appId, ""), "CanElevate");
    ASSERT_EQ(std::system((program + "/unregserver").c_str()), 0);
    EXPECT_EQ(HiveText(RegRoot::ClassesRoot), before);
}

// A password the helper is given never reaches the hive, scrambled or not: it goes to the
// Secret Service, and without one the helper says that it could not keep it.
TEST_F(SystemHelperTest, PasswordsNeverReachTheHive)
{
    ASSERT_EQ(m_registry->Initialize("HKLM\\Software\\dravelux.\\lumbra\\FTP", 2), kOk);
    const int32_t result = m_registry->SetPasswordValue("Password", "s3cret-in-the-clear");
    // Both outcomes are accepted, because a Secret Service may or may not run where the test does;
    // a failure must name it.
    if (result != kOk) {
        EXPECT_EQ(result, kFailed);
        EXPECT_NE(m_registry->LastError().find("Secret Service"), std::string::npos);
    }
    // Looks for the value's name rather than its content, so even a scrambled password stored
    // under that name would be found.
    EXPECT_EQ(HiveText(RegRoot::LocalMachine).find("Password"), std::string::npos);
    ASSERT_EQ(m_registry->Initialize("HKCR\\.jpg", 2), kOk);
    // ".jpg" is a shared key and "Password" is not one of its owned values, so the refusal comes
    // before the Secret Service is asked.
    EXPECT_EQ(m_registry->SetPasswordValue("Password", "x"), kRefused);
    (void)m_registry->DeleteKey("HKLM\\Software\\dravelux.\\lumbra");
}

// The helper's own process answers the requests it reads, one per line, with the same rules.
TEST(SystemHelperProcessTest, ServesRequestsLineByLine)
{
    const std::string requests = platform::ProgramFolder() + "/../helper-requests.txt";
    {
        // The inner block closes the stream, so the requests are fully written before the program
        // reads them.
        std::ofstream out(requests, std::ios::binary | std::ios::trunc);
        for (const std::vector<std::string>& request : std::vector<std::vector<std::string>>{
                 {"system", "Hello"},
                 {"reg", "Initialize", "HKCR\\lumbra.gif", "2"},  // not asked for yet
                 {"system", "GetRegistryHelper"},
                 {"reg", "Initialize", "HKCR\\lumbra.gif", "2"},
                 {"reg", "SetStringValue", "", "two\tlines\nand 100%"},
                 {"reg", "GetStringValue", ""},
                 {"reg", "Initialize", "HKLM\\SOFTWARE\\Elsewhere", "2"},
                 {"reg", "DeleteKey", "HKCR\\lumbra.gif"},
                 {"sti", "Unregister", "lumbra"},
             })
            out << platform::EncodeHelperLine(request) << "\n";
    }
    const std::string command =
        "'" + platform::ProgramFolder() + "/" + kHelperProgram + "' < '" + requests + "'";
    // The pipe is opened for reading only, so the requests come from the file and the replies
    // through the pipe.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::vector<std::string>> replies;
    std::string line;
    // Splits on newlines as the server does; a newline inside a field is encoded, so a raw one
    // ends a reply.
    for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        replies.push_back(platform::DecodeHelperLine(line));
        line.clear();
    }
    // End of input makes ServeRequests return, and main then ends with 0.
    EXPECT_EQ(::pclose(pipe), 0);
    // Nine requests give nine replies, failed ones included; the check is fatal because those
    // below index into the list.
    ASSERT_EQ(replies.size(), 9u);
    // Counted from 0, reply 1 is kNotConnected because the registry helper is asked for only in
    // request 2, and reply 8 because the still-image helper is not asked for at all. Request 7
    // succeeds although request 6 was refused: DeleteKey needs no open key.
    const std::vector<int32_t> codes = {kOk, kNotConnected, kOk, kOk,          kOk,
                                        kOk, kRefused,      kOk, kNotConnected};
    for (size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(replies[i].at(0), std::to_string(codes[i])) << "reply " << i;
    // Field 0 is the code, 1 the data, 2 the error text. Tab, newline and percent sign must
    // survive the encoding in both directions.
    EXPECT_EQ(replies[5].at(1), "two\tlines\nand 100%");
    EXPECT_NE(replies[6].at(2).find("Elsewhere"), std::string::npos);
    EXPECT_FALSE(RegKey::Open(RegRoot::ClassesRoot, "lumbra.gif").IsValid());
    EXPECT_FALSE(RegKey::Open(RegRoot::LocalMachine, "SOFTWARE\\Elsewhere").IsValid());
}
