// The mail tests' helpers: a real SMTP server on loopback (tests/data/SmtpTestServer.py, aiosmtpd)
// that writes every message it accepts into a folder, and Python's email package reading a
// message back (tests/data/ParseMail.py) the way a mail program would.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "main/publishing/tests/FtpTestServer.h"
#include "testsupport/BuildPaths.h"

namespace mailtest {

inline std::string DataScript(const char* name)
{
    return testsupport::SourceDir() + "/main/publishing/tests/data/" + name;
}

// The message in the file as Python's email package reads it (see ParseMail.py); an object
// with "error" when it could not be read.
inline QJsonObject ParseMailFile(const std::string& path)
{
    QProcess parse;
    parse.start(ftptest::kPython,
                {QString::fromStdString(DataScript("ParseMail.py")), QString::fromStdString(path)});
    if (!parse.waitForFinished(30000) || parse.exitCode() != 0)
        return {{"error", QString::fromUtf8(parse.readAllStandardError())}};
    return QJsonDocument::fromJson(parse.readAllStandardOutput()).object();
}

// The parts of a parsed message that carry a file name, in message order.
inline std::vector<QJsonObject> FileParts(const QJsonObject& mail)
{
    std::vector<QJsonObject> files;
    for (const QJsonValue& part : mail["parts"].toArray())
        if (part.toObject().contains("filename")) files.push_back(part.toObject());
    return files;
}

inline std::string PartBytes(const QJsonObject& part)
{
    return QByteArray::fromBase64(part["bytes"].toString().toLatin1()).toStdString();
}

struct SmtpServerOptions
{
    // STARTTLS offered and required before the login and the mail.
    bool startTls = true;
    // TLS from the first byte instead (smtps).
    bool implicitTls = false;
    // The login the server requires; none when empty.
    std::string user = "ann";
    std::string password = "s3cret";
    std::string mechanisms = "PLAIN,LOGIN";
    std::string refuseRecipient;
    int dropInData = 0;
    int slowBytesPerSecond = 0;
    // Seconds the server waits before it answers the end of a mail.
    double delayEndAnswer = 0;
};

class SmtpTestServer
{
public:
    explicit SmtpTestServer(SmtpServerOptions options = {})
        : m_folder(QDir::tempPath() + "/lumbra-smtp-XXXXXX")
    {
        QStringList args = {QString::fromStdString(DataScript("SmtpTestServer.py")), "--folder",
                            m_folder.filePath("mail")};
        if (options.startTls || options.implicitTls) {
            const QString certificates = ftptest::CertificateFolder(m_error);
            if (certificates.isEmpty()) return;
            args << "--cert" << certificates + "/cert.pem"
                 << "--key" << certificates + "/key.pem";
            if (options.implicitTls) args << "--implicit-tls";
        }
        if (!options.user.empty())
            args << "--user" << QString::fromStdString(options.user) << "--password"
                 << QString::fromStdString(options.password);
        args << "--mechanisms" << QString::fromStdString(options.mechanisms);
        if (!options.refuseRecipient.empty())
            args << "--refuse-rcpt" << QString::fromStdString(options.refuseRecipient);
        if (options.dropInData > 0) args << "--drop-in-data" << QString::number(options.dropInData);
        if (options.delayEndAnswer > 0)
            args << "--delay-end-answer" << QString::number(options.delayEndAnswer);
        if (options.slowBytesPerSecond > 0)
            args << "--slow" << QString::number(options.slowBytesPerSecond);
        m_port = ftptest::StartPortServer(m_server, args, m_folder.filePath("server.log"), m_error);
    }

    ~SmtpTestServer()
    {
        m_server.terminate();
        if (!m_server.waitForFinished(3000)) m_server.kill();
        m_server.waitForFinished(1000);
    }

    SmtpTestServer(const SmtpTestServer&) = delete;
    SmtpTestServer& operator=(const SmtpTestServer&) = delete;

    bool Running() const { return m_port > 0; }
    const std::string& Error() const { return m_error; }
    int Port() const { return m_port; }

    // The messages the server accepted, in the order they came.
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> files;
        const QDir folder(m_folder.filePath("mail"));
        for (int n = 1;; ++n) {
            const QString name = QString("message-%1.eml").arg(n);
            if (!folder.exists(name)) break;
            files.push_back(folder.filePath(name).toStdString());
        }
        return files;
    }
    // How many mails the server has had whole so far (with delayEndAnswer: counted as they come,
    // before it answers).
    int MailsReceived() const
    {
        const std::string marks =
            ftptest::ReadFile(m_folder.filePath("mail/data-received").toStdString());
        return static_cast<int>(std::count(marks.begin(), marks.end(), '\n'));
    }
    // One line per login attempt: mechanism, user, "accepted" or "refused".
    std::string Logins() const
    {
        return ftptest::ReadFile(m_folder.filePath("mail/logins.txt").toStdString());
    }
    std::string Log() const
    {
        return ftptest::ReadFile(m_folder.filePath("server.log").toStdString());
    }
    // A folder of the test's own beside it, for local files.
    std::string Scratch() const
    {
        QDir(m_folder.path()).mkpath("local");
        return m_folder.filePath("local").toStdString();
    }

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    int m_port = 0;
    std::string m_error;
};

}  // namespace mailtest
