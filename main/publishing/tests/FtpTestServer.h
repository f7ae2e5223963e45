// A real FTP server on loopback for the upload tests: tests/data/FtpTestServer.py (pyftpdlib)
// serving a fresh folder to user "ann" with password "secret", on a free port it reports. With
// TLS it uses a certificate made for 127.0.0.1 at run time by openssl, which the uploads trust
// through CFtpUploader's extra certificate authority variable, set for the rest of the run.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "main/publishing/FtpUploader.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/TestEnvironment.h"

namespace ftptest {

inline constexpr const char* kPython = "/usr/bin/python3";

// One certificate for 127.0.0.1 serves every TLS server of the program (FTP and HTTPS), so that
// several may run at once; made on first use. The uploads and the gallery client trust it
// through the uploader's extra certificate authority variable, set for the rest of the run.
// Empty, with the reason in error, when openssl made none.
inline QString CertificateFolder(std::string& error)
{
    static std::string reason;
    static const QString folder = []() -> QString {
        static QTemporaryDir home(QDir::tempPath() + "/lumbra-ftp-cert-XXXXXX");
        const QString path = home.path();
        QProcess make;
        make.start(QString::fromStdString(testsupport::ToolPath("openssl")),
                   {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                    "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", path + "/key.pem", "-out", path + "/cert.pem"});
        if (!make.waitForFinished(30000) || make.exitCode() != 0) {
            reason = "openssl made no certificate: " + make.readAllStandardError().toStdString();
            return {};
        }
        setenv(CFtpUploader::kExtraCaVariable, (path + "/cert.pem").toUtf8().constData(), 1);
        return path;
    }();
    if (folder.isEmpty() && error.empty())
        error = reason.empty() ? "openssl made no certificate" : reason;
    return folder;
}

// A local file with these bytes, its folders made.
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts a test server script with Python, its error output going to log, and reads the port
// it prints on its first line; 0, with the reason in error, when it gave none.
inline int StartPortServer(QProcess& server, const QStringList& args, const QString& log,
                           std::string& error)
{
    server.setStandardErrorFile(log);
    server.start(kPython, args);
    if (!server.waitForStarted(5000)) {
        error = "cannot start the server: " + server.errorString().toStdString();
        return 0;
    }
    for (int i = 0; i < 100 && !server.canReadLine(); ++i) server.waitForReadyRead(100);
    const int port = server.readLine().trimmed().toInt();
    if (port <= 0) error = "the server gave no port: " + ReadFile(log.toStdString());
    return port;
}

struct ServerOptions
{
    bool tls = false;
    // Every STOR is answered 552 (the server is full).
    bool full = false;
    // Bytes a second the server takes in uploads (0: as fast as it can).
    int slow = 0;
    // The goodbye (QUIT) gets no answer, and the connection stays open.
    bool silentQuit = false;
};

class FtpTestServer
{
public:
    explicit FtpTestServer(ServerOptions options = {})
        : m_folder(QDir::tempPath() + "/lumbra-ftp-XXXXXX")
    {
        QDir(m_folder.path()).mkdir("root");
        QStringList args = {QString::fromStdString(testsupport::SourceDir() +
                                                   "/main/publishing/tests/data/FtpTestServer.py"),
                            "--root", m_folder.filePath("root")};
        if (options.tls) {
            const QString folder = CertificateFolder();
            if (folder.isEmpty()) return;
            args << "--cert" << folder + "/cert.pem"
                 << "--key" << folder + "/key.pem";
        }
        if (options.full) args << "--full";
        if (options.slow > 0) args << "--slow" << QString::number(options.slow);
        if (options.silentQuit) args << "--silent-quit";
        // The server logs every command: into a file, since a pipe nobody reads would fill
        // and stall it after a few hundred files.
        m_port = StartPortServer(m_server, args, m_folder.filePath("server.log"), m_error);
    }

    ~FtpTestServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) m_server.kill();
        m_server.waitForFinished(1000);
        // Qt cannot name the files whose names are not UTF-8: the standard library removes
        // them.
        std::error_code error;
        std::filesystem::remove_all(m_folder.path().toStdString(), error);
    }

    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    bool Running() const { return m_port > 0; }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }
    // The folder the server serves as "/".
    std::string Root() const { return m_folder.filePath("root").toStdString(); }
    // What the server has logged so far.
    std::string Log() const { return ReadFile(m_folder.filePath("server.log").toStdString()); }
    // How many goodbyes the server left unanswered (with silentQuit).
    int QuitsLeftUnanswered() const
    {
        const std::string log = Log();
        int count = 0;
        for (size_t at = 0; (at = log.find("QUIT left unanswered", at)) != std::string::npos; ++at)
            ++count;
        return count;
    }
    // A folder of the test's own beside it, for local files.
    std::string Scratch() const
    {
        QDir(m_folder.path()).mkpath("local");
        return m_folder.filePath("local").toStdString();
    }

private:
    // The certificate folder, with the reason kept when openssl made none.
    QString CertificateFolder() { return ftptest::CertificateFolder(m_error); }

    QTemporaryDir m_folder;
    QProcess m_server;
    int m_port = 0;
    std::string m_error;
};

}  // namespace ftptest
