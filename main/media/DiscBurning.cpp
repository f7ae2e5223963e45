#include "main/media/DiscBurning.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/ModuleLoader.h"
#include "resources/TextIds.h"

namespace disc {

namespace {

const discmodule::Api* WriterApi()
{
    static const discmodule::Api* const api =
        modules::LoadApi<discmodule::Api>(discmodule::kModuleName, discmodule::kEntryName,
                                          discmodule::kApiVersion, "discs cannot be burnt");
    return api;
}

// UTF-16 units of a UTF-8 text: a character beyond the basic plane takes two. A byte that
// starts no character counts as one, so a damaged name is never counted short.
size_t Utf16Units(const std::string& text)
{
    size_t units = 0;
    for (const unsigned char byte : text) {
        if ((byte & 0xC0) == 0x80) continue;
        units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

size_t LabelLength(const std::string& label)
{
    size_t characters = 0;
    for (const unsigned char byte : label)
        if ((byte & 0xC0) != 0x80) ++characters;
    return characters;
}

RequestFault CheckBurnRequest(const BurnRequest& request)
{
    if (request.files.empty()) return {IDS_BURN_NO_FILES, {}};
    std::set<std::string> names;
    for (const std::string& path : request.files) {
        if (path.size() > kMaxSourcePath) return {IDS_BURN_PATH_TOO_LONG, path};
        if (!IsRegularFile(path)) return {IDS_BURN_FILE_MISSING, path};
        const std::string name = GetFileName(path);
        if (Utf16Units(name) > kMaxNameUnits) return {IDS_BURN_NAME_TOO_LONG, name};
        if (!names.insert(name).second) return {IDS_BURN_DUPLICATE_NAME, name};
    }
    return {};
}

std::vector<DiscDrive> ImageFileDrives(const std::string& value)
{
    std::vector<DiscDrive> drives;
    size_t start = 0;
    while (start <= value.size()) {
        const size_t end = std::min(value.find(':', start), value.size());
        const std::string path = value.substr(start, end - start);
        // Only absolute paths: libburn would take anything else relative to its own folder.
        if (!path.empty() && path[0] == '/')
            drives.push_back(
                {"stdio:" + path, FormatResString(IDS_BURN_IMAGE_DRIVE, path.c_str())});
        start = end + 1;
    }
    return drives;
}

bool DiscWriterAvailable() { return WriterApi() != nullptr; }

bool ScanDrives(std::vector<DiscDrive>& drives, std::string& error)
{
    const discmodule::Api* api = WriterApi();
    if (!api) {
        error = LoadResString(IDS_BURN_NO_LIBRARY);
        return false;
    }
    char reason[512] = {};
    const bool scanned = api->scanDrives(
        [](void* user, const discmodule::DriveEntry* entry) {
            static_cast<std::vector<DiscDrive>*>(user)->push_back({entry->address, entry->name});
        },
        &drives, reason, sizeof reason);
    if (!scanned) error = reason;
    return scanned;
}

int Burn(const BurnRequest& request, discmodule::Listener& listener, std::string& error)
{
    const discmodule::Api* api = WriterApi();
    if (!api) {
        error = LoadResString(IDS_BURN_NO_LIBRARY);
        return discmodule::kResultFailed;
    }
    std::vector<std::string> names;
    std::vector<const char*> sources;
    std::vector<const char*> namePointers;
    for (const std::string& path : request.files) names.push_back(GetFileName(path));
    for (size_t i = 0; i < request.files.size(); ++i) {
        sources.push_back(request.files[i].c_str());
        namePointers.push_back(names[i].c_str());
    }
    const std::string label = request.label.empty() ? kDefaultLabel : request.label;
    discmodule::BurnJob job{};
    job.driveAddress = request.driveAddress.c_str();
    job.sources = sources.data();
    job.names = namePointers.data();
    job.count = static_cast<int>(sources.size());
    job.label = label.c_str();
    job.append = request.append;
    job.finalize = request.finalize;
    char reason[1024] = {};
    const int result = api->burn(&job, &listener, reason, sizeof reason);
    if (result == discmodule::kResultFailed) error = reason;
    return result;
}

int EraseDisc(const std::string& driveAddress, discmodule::Listener& listener, std::string& error)
{
    const discmodule::Api* api = WriterApi();
    if (!api) {
        error = LoadResString(IDS_BURN_NO_LIBRARY);
        return discmodule::kResultFailed;
    }
    char reason[1024] = {};
    const int result = api->erase(driveAddress.c_str(), &listener, reason, sizeof reason);
    if (result == discmodule::kResultFailed) error = reason;
    return result;
}

}  // namespace disc
