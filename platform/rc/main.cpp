// lumbra-rc: compiles a folder of resource sources into a container file, or attaches
// resources (a source folder or a compiled container) to a built program; it can also write a
// C++ header that names the folder's texts and one that names its commands.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/ResourceCompiler.h"
#include "platform/Resources.h"

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: lumbra-rc [--version 4.6.0] [-o OUT.res] [--header OUT.h]\n"
                 "                 [--command-header OUT.h] SOURCE_FOLDER\n"
                 "       lumbra-rc [--version 4.6.0] --attach PROGRAM SOURCE_FOLDER_OR_RES\n");
    return 2;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "lumbra-rc: %s\n", message.c_str());
    return 1;
}

// Writes the header unless the file already holds exactly this text: an unchanged header keeps
// its time, so that editing a text's wording rebuilds nothing that includes it. A changed one
// replaces the old as a whole, so a compiler never reads half of it.
bool WriteHeader(const std::string& path, const std::string& text, std::string& error)
{
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        if (in && (old << in.rdbuf()) && old.str() == text) return true;
    }
    if (platform::WriteFileAtomically(path, text, platform::Links::Replace)) return true;
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string output, attachTo, header, commandHeader, version, source;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "-o" && hasValue) {
            output = argv[++i];
        } else if (arg == "--header" && hasValue) {
            header = argv[++i];
        } else if (arg == "--command-header" && hasValue) {
            commandHeader = argv[++i];
        } else if (arg == "--attach" && hasValue) {
            attachTo = argv[++i];
        } else if (arg == "--version" && hasValue) {
            version = argv[++i];
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (!arg.starts_with("-") && source.empty()) {
            source = arg;
        } else {
            return Usage();
        }
    }
    if (source.empty() || (!output.empty() && !attachTo.empty()) ||
        (output.empty() && attachTo.empty() && header.empty() && commandHeader.empty())) {
        return Usage();
    }

    std::optional<std::array<uint16_t, 4>> versionNumbers;
    if (!version.empty()) {
        versionNumbers = platform::ParseVersionNumbers(version);
        if (!versionNumbers) return Fail("bad version '" + version + "'");
    }

    platform::ResourceBuilder builder;
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec)) {
        platform::ResourceCompiler compiler(builder);
        if (versionNumbers) compiler.SetVersionOverride(*versionNumbers);
        if (!compiler.CompileFolder(source)) return Fail(compiler.Error());
        std::string error;
        if (!header.empty() &&
            !WriteHeader(header, platform::TextIdsHeader(compiler.TextNames()), error)) {
            return Fail(error);
        }
        if (!commandHeader.empty() &&
            !WriteHeader(commandHeader, platform::CommandIdsHeader(compiler.CommandNames()),
                         error)) {
            return Fail(error);
        }
    } else if (!header.empty() || !commandHeader.empty()) {
        return Fail(source + ": names come only from a source folder");
    } else {
        std::string error;
        auto module = platform::ResourceModule::Load(source, &error);
        if (!module) return Fail(source + ": " + error);
        builder = platform::ResourceBuilder(*module);
        if (versionNumbers) {
            platform::ResVersion v = module->Version().value_or(platform::ResVersion{});
            std::copy(versionNumbers->begin(), versionNumbers->end(), v.product);
            std::copy(versionNumbers->begin(), versionNumbers->end(), v.file);
            builder.SetVersion(v);
        }
    }

    if (output.empty() && attachTo.empty()) return 0;
    std::string error;
    bool ok =
        output.empty() ? builder.AttachTo(attachTo, &error) : builder.WriteFile(output, &error);
    return ok ? 0 : Fail(error);
}
