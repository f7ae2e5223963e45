// The system helper's objects as the program sees them: the machine-wide registrations that
// need administrator rights are written by the helper (the shared library "libsystem.so" in
// lib/lumbra), loaded into a process that has the rights, or run in a process of its own
// started through pkexec. Both the library and the client code through which the program talks
// to a helper in another process implement these interfaces.
//
// Every method reports what happened: kOk, or a failure code with the reason in LastError().
// A key that the program does not own is refused (kRefused) and never touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sysapi {

// Results, numbered as the helper's exported functions return them.
enum HelperResult : int32_t
{
    kOk = 0,
    kFalse = 1,
    kFailed = -1,             // the registry, the service or the hive refused the work
    kRefused = -2,            // the key or value is not one of the program's own
    kInvalidArgument = -3,    // a malformed key path or an unknown mode
    kNullPointer = -4,        // E_POINTER
    kClassNotAvailable = -5,  // CLASS_E_CLASSNOTAVAILABLE
    kNoAggregation = -6,      // CLASS_E_NOAGGREGATION
    kNotConnected = -7,       // the helper's process has ended or never answered
};

// Class identifiers of the helper's objects, in their registry form.
inline constexpr char kSystemHelperClass[] = "{FA3A0368-CB64-4FC7-8A5F-9411BA0D9174}";
inline constexpr char kRegistryHelperClass[] = "{73DE2FCC-B73A-4379-85F0-C3939504AB9C}";
inline constexpr char kStiHelperClass[] = "{F57F3807-DC5B-4112-A3A6-7D353CE06E09}";
inline constexpr char kWiaHelperClass[] = "{B40F308D-FB26-4238-9D0E-4EA17E9EB150}";

class IHelperObject
{
public:
    virtual ~IHelperObject() = default;
    // Why the last failing call failed; empty after a call that succeeded.
    virtual std::string LastError() const = 0;
};

// Works on one key of the machine's hive, opened by Initialize. Key paths begin with a root
// name ("HKLM\", "HKCR\", or the long forms); the empty value name is the key's default value.
class IRegistryHelper : public IHelperObject
{
public:
    // Mode 0 opens for reading, 1 opens an existing key for writing, 2 (or 3) creates it when
    // missing. A failure leaves the helper without a key.
    virtual int32_t Initialize(const std::string& path, int mode) = 0;
    // The value as text; empty (and kOk) when it is missing.
    virtual int32_t GetStringValue(const std::string& name, std::string* data) = 0;
    virtual int32_t SetStringValue(const std::string& name, const std::string& data) = 0;
    // Deleting a value that is not there succeeds.
    virtual int32_t DeleteValue(const std::string& name) = 0;
    // Deletes the key with everything below it, whatever key Initialize opened; a key that is
    // not there succeeds. A key shared with other programs goes only when it is empty.
    virtual int32_t DeleteKey(const std::string& path) = 0;
    // Keeps a password for the value of the opened key in the desktop's Secret Service, never
    // in the hive.
    virtual int32_t SetPasswordValue(const std::string& name, const std::string& data) = 0;
};

// The Still Image service's launch registration of an application.
class IStiHelper : public IHelperObject
{
public:
    virtual int32_t Register(const std::string& commandLine, const std::string& application,
                             const std::string& description, const std::string& icon) = 0;
    virtual int32_t Unregister(const std::string& application) = 0;
    // Refreshes the description and icon of an existing registration; none is no failure.
    virtual int32_t KeepRegistryUpdated(const std::string& application,
                                        const std::string& description,
                                        const std::string& icon) = 0;
};

// The program started when a scanner or camera is connected.
class IWiaHelper : public IHelperObject
{
public:
    virtual int32_t Register(const std::string& commandLine, const std::string& application,
                             const std::string& description, const std::string& icon) = 0;
    virtual int32_t Unregister(const std::string& commandLine, const std::string& application,
                               const std::string& description, const std::string& icon) = 0;
};

// Makes the three working objects inside the helper's process, so that one grant of rights
// covers them all.
class ISystemHelper : public IHelperObject
{
public:
    virtual int32_t GetWiaHelper(std::unique_ptr<IWiaHelper>* helper) = 0;
    virtual int32_t GetStiHelper(std::unique_ptr<IStiHelper>* helper) = 0;
    virtual int32_t GetRegistryHelper(std::unique_ptr<IRegistryHelper>* helper) = 0;
};

// The class factory that DllGetClassObject hands out, one per class, kept by the library.
class IHelperClassFactory
{
public:
    virtual ~IHelperClassFactory() = default;
    // A new object of the factory's class; outer must be null (no aggregation). The object is
    // one of the interfaces above, as the class identifier names it.
    virtual int32_t CreateInstance(const void* outer, IHelperObject** object) = 0;
};

// The library's exported functions.
using DllGetClassObjectFn = int32_t (*)(const char* classId, IHelperClassFactory** factory);
using DllCanUnloadNowFn = int32_t (*)();
using DllRegisterServerFn = int32_t (*)();
using DllUnregisterServerFn = int32_t (*)();

// The library's file name in lib/lumbra, and the program that runs it in a process of its own.
inline constexpr char kHelperLibrary[] = "libsystem.so";
inline constexpr char kHelperProgram[] = "lumbra-system";

}  // namespace sysapi
