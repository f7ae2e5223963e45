// The system libraries opened on first use: nothing opens them before a call into them, and a
// library that cannot be loaded gives a message naming what cannot be done and why, while every
// call into it answers failure instead of crashing.
#include "platform/ondemand/OnDemandLibrary.h"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Secrets.h"

extern char** environ;

namespace fs = std::filesystem;

TEST(OnDemandLibrary, AMissingLibrarySaysWhatCannotBeDoneAndWhy)
{
    platform::COnDemandLibrary missing("liblumbra-not-there.so.0", "nothing can be done");
    // Capturing has to start before the first Find, which is where loading is tried and the
    // message is written.
    testing::internal::CaptureStderr();
    EXPECT_EQ(missing.Find("anything"), nullptr);
    EXPECT_EQ(missing.Find("anything"), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    // Position 0 means nothing was printed ahead of the message. What follows the library name is
    // left unchecked.
    EXPECT_EQ(said.find("lumbra: nothing can be done: liblumbra-not-there.so.0"), 0u) << said;
    // Said once, not at every call.
    EXPECT_EQ(said.find("lumbra:", 1), std::string::npos) << said;
    EXPECT_FALSE(missing.IsLoaded());
}

// Runs in a process of its own that finds broken copies of the four libraries first (see the
// test below); disabled in the ordinary run.
TEST(OnDemandLibrary, DISABLED_BrokenLibrariesAnswerFailure)
{
    // A non-null start value shows that the failing open itself resets the handle; starting from
    // nullptr, the check on db below would pass even if it were never touched.
    sqlite3* db = reinterpret_cast<sqlite3*>(1);
    EXPECT_EQ(sqlite3_open_v2("/tmp/x.db", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_CANTOPEN);
    EXPECT_EQ(db, nullptr);
    // db is null here, yet the call must still return a real string: building std::string from a
    // null pointer is undefined.
    EXPECT_NE(std::string(sqlite3_errmsg(db)), "");
    EXPECT_EQ(curl_easy_init(), nullptr);
    EXPECT_EQ(curl_easy_setopt(nullptr, CURLOPT_URL, "ftp://localhost/"), CURLE_FAILED_INIT);
    Camera* camera = nullptr;
    // libgphoto2 reports errors as negative numbers and GP_OK is 0, so any error code passes.
    EXPECT_LT(gp_camera_new(&camera), GP_OK);
    EXPECT_EQ(gp_context_new(), nullptr);
    std::string secret;
    EXPECT_EQ(platform::LookupSecret("ftp", "me", secret), platform::SecretResult::NoService);
    EXPECT_FALSE(platform::SecretServiceAvailable());
}

TEST(OnDemandLibrary, BrokenLibrariesGiveMessagesAndFailuresNotACrash)
{
    const fs::path folder =
        fs::temp_directory_path() / ("lumbra-broken-libs-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Each text file bears the name its library gives as SoName, so the loader's search can meet
    // it before the installed one.
    for (platform::COnDemandLibrary* library :
         {&platform::CameraLibrary(), &platform::DatabaseLibrary(), &platform::TransferLibrary(),
          &platform::SecretLibrary()})
        std::ofstream(folder / library->SoName()) << "not a library";

    const fs::path errors = folder / "errors.txt";
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) env.emplace_back(*entry);
    // The loader reads this variable when a program starts, so setting it in the running test
    // would come too late; hence the spawned child.
    env.push_back("LD_LIBRARY_PATH=" + folder.string());
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must be complete by now: a later
    // push_back could move the strings and leave the pointers dangling.
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=OnDemandLibrary.DISABLED_BrokenLibrariesAnswerFailure";
    // Without this flag the child would skip the DISABLED_ test and still exit with 0.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::stringstream said;
    said << std::ifstream(errors).rdbuf();
    // A child killed by a signal fails WIFEXITED, and one with a failed expectation exits with 1,
    // so both a crash and a wrong answer show here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said.str();
    for (const char* message :
         {"lumbra: the catalogue cannot be opened: ", "lumbra: cameras cannot be reached: ",
          "lumbra: uploads, mail and web transfers cannot be made: ",
          "lumbra: passwords cannot be kept in the keyring: "})
        EXPECT_NE(said.str().find(message), std::string::npos) << message << "\n" << said.str();
    fs::remove_all(folder);
}
