// The FTP upload of a gallery-sized folder against curl: 500 pictures of a camera's size go to
// the tests' loopback FTP server (pyftpdlib over explicit TLS) through CFtpUploader, and the
// same files through "curl -T" in the same moment. Prints both times and their ratio, and fails
// when the uploader takes more than 1.3 times as long as curl. Both work in /dev/shm (3 GB at
// most) unless TMPDIR names another folder. Each side runs twice; the faster
// run of each counts, since the machine is shared.
//
//   FtpUploadBench [picture count] [picture size in bytes] [plain]
//
// With "plain" both sides speak plain FTP, which shows the cost of the transfers alone.
#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/tests/FtpTestServer.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoalRatio = 1.3;

class NoProgress : public IFtpUploadProgress
{
public:
    void Begin(uint64_t) override {}
    void File(const std::string&) override { ++files; }
    void Sent(uint64_t) override {}
    bool Cancelled() override { return false; }
    int files = 0;
};

// Pictures of camera size: a JPEG start and noise that does not compress.
std::vector<std::string> MakePictures(const std::string& folder, int count, size_t size)
{
    fs::create_directories(folder);
    std::vector<std::string> files;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    std::string bytes(size, '\0');
    for (int i = 0; i < count; ++i) {
        for (size_t at = 0; at < size; ++at) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            bytes[at] = static_cast<char>(state >> 56);
        }
        bytes[0] = '\xFF';
        bytes[1] = '\xD8';
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        files.push_back(folder + "/" + name);
        std::ofstream(files.back(), std::ios::binary) << bytes;
    }
    return files;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv)
{
    // The files and the server's copies live in memory: on a shared machine the disk's write-back
    // stalls the single-threaded server for seconds, which measures neither side.
    if (!std::getenv("TMPDIR") && fs::is_directory("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 500;
    const size_t size = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3'000'000;

    const bool plain = argc > 3 && std::string(argv[3]) == "plain";
    ftptest::FtpTestServer server(ftptest::ServerOptions{.tls = !plain});
    if (!server.Running()) {
        std::fprintf(stderr, "no FTP server: %s\n", server.Error().c_str());
        return 1;
    }
    const std::string base = server.Scratch() + "/gallery";
    const std::vector<std::string> files = MakePictures(base + "/pictures", count, size);
    const char* ca = std::getenv(CFtpUploader::kExtraCaVariable);

    const auto ours = [&] {
        fs::remove_all(server.Root() + "/ours");
        CFtpUploader uploader;
        uploader.SetProxy(2, "");
        uploader.SetServer("127.0.0.1", server.Port(), "ann", "secret", "/ours");
        uploader.SetPassive(true);
        uploader.SetAllowPlain(plain);
        uploader.SetFiles(files, base, kFtpTransferByExtension);
        NoProgress progress;
        const auto start = std::chrono::steady_clock::now();
        const int result = uploader.Upload(progress);
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        if (result != kFtpDone) {
            std::fprintf(stderr, "upload failed (%d) at file %d: %s\n", result, progress.files,
                         uploader.LastError().c_str());
            return -1.0;
        }
        return seconds;
    };
    const auto reference = [&] {
        fs::remove_all(server.Root() + "/curl");
        QString list = "{";
        for (size_t i = 0; i < files.size(); ++i)
            list += (i ? "," : "") + QString::fromStdString(files[i]);
        list += "}";
        QProcess curl;
        const auto start = std::chrono::steady_clock::now();
        QStringList args = {
            "-sS",
            "--ftp-create-dirs",
            "--noproxy",
            "*",
            "-u",
            "ann:secret",
            "-T",
            list,
            QString("ftp://127.0.0.1:%1/%2curl/pictures/").arg(server.Port()).arg("%2F")};
        if (!plain)
            args << "--ssl-reqd"
                 << "--cacert" << ca;
        curl.start("curl", args);
        curl.waitForFinished(-1);
        const double seconds = Seconds(std::chrono::steady_clock::now() - start);
        if (curl.exitCode() != 0) {
            std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
            return -1.0;
        }
        return seconds;
    };

    double best = 1e9;
    double bestCurl = 1e9;
    for (int run = 0; run < 2; ++run) {
        const double o = ours();
        const double c = reference();
        if (o < 0 || c < 0) return 1;
        std::printf("run %d: uploader %.2f s, curl -T %.2f s, ratio %.2f\n", run + 1, o, c, o / c);
        best = std::min(best, o);
        bestCurl = std::min(bestCurl, c);
    }
    const double megabytes = static_cast<double>(size) * count / 1e6;
    const double ratio = best / bestCurl;
    std::printf(
        "%d pictures, %.0f MB: uploader %.2f s (%.0f MB/s), curl -T %.2f s (%.0f MB/s), "
        "ratio %.2f (goal at most %.1f)\n",
        count, megabytes, best, megabytes / best, bestCurl, megabytes / bestCurl, ratio,
        kGoalRatio);
    bench::Goals goals;
    goals.Check(ratio <= kGoalRatio, "upload time at most 1.3 times curl's");
    return goals.ExitStatus();
}
