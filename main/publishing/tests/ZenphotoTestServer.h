// A gallery administration page on loopback for the Zenphoto tests:
// tests/data/ZenphotoTestServer.py over HTTPS with the certificate the FTP test server makes
// (start a TLS FtpTestServer first), recording every request it gets.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

#include "main/publishing/tests/FtpTestServer.h"

namespace zenphototest {

// One request the server got.
struct Request
{
    std::string path;
    std::string query;
    std::string body;
    bool cookie = false;
};

class ZenphotoTestServer
{
public:
    // albums: the folder whose sub-folders are the gallery's albums.
    // failSave: saving an album gets 500. stall: every request is taken (after TLS) and never
    // answered.
    ZenphotoTestServer(const std::string& albums, const std::string& log, bool failSave = false,
                       bool stall = false)
        : m_log(log)
    {
        const QString certs = ftptest::CertificateFolder(m_error);
        if (certs.isEmpty()) return;
        QStringList args = {
            QString::fromStdString(testsupport::SourceDir() +
                                   "/main/publishing/tests/data/ZenphotoTestServer.py"),
            "--cert",
            certs + "/cert.pem",
            "--key",
            certs + "/key.pem",
            "--albums",
            QString::fromStdString(albums),
            "--log",
            QString::fromStdString(log)};
        if (failSave) args << "--fail-save";
        if (stall) args << "--stall";
        m_server.start(ftptest::kPython, args);
        if (!m_server.waitForStarted(5000)) return;
        for (int i = 0; i < 100 && !m_server.canReadLine(); ++i) m_server.waitForReadyRead(100);
        m_port = m_server.readLine().trimmed().toInt();
    }
    ~ZenphotoTestServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) m_server.kill();
    }
    ZenphotoTestServer(const ZenphotoTestServer&) = delete;
    ZenphotoTestServer& operator=(const ZenphotoTestServer&) = delete;

    bool Running() const { return m_port > 0; }
    std::string Error() { return m_error + m_server.readAllStandardError().toStdString(); }
    int Port() const { return m_port; }
    // The web address of the account whose root holds the gallery.
    std::string Address() const { return "https://127.0.0.1:" + std::to_string(m_port); }

    std::vector<Request> Requests() const
    {
        std::vector<Request> requests;
        QFile file(QString::fromStdString(m_log));
        if (!file.open(QIODevice::ReadOnly)) return requests;
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            requests.push_back({line["path"].toString().toStdString(),
                                line["query"].toString().toStdString(),
                                line["body"].toString().toStdString(), line["cookie"].toBool()});
        }
        return requests;
    }

private:
    std::string m_log;
    QProcess m_server;
    int m_port = 0;
    std::string m_error;
};

}  // namespace zenphototest
