// What the print wizard's tests share: pictures made for the test, reading back what a CUPS
// queue received (page count and size with pdfinfo, pixels with pdftoppm), a print server that
// never answers, one that hangs in the middle of a job, and a whole print to a PDF file as the
// user makes it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QColor>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <algorithm>
#include <QStringList>
#include <gtest/gtest.h>
#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QWizard>
#include <QTest>
#include <csignal>

#include "framework/QvLocalization.h"
#include "main/core/ui/MessageBox.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/PrinterLookup.h"
#include "resources/TextIds.h"
#include "testsupport/ChooseFile.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/NoiseBytes.h"
#include "testsupport/ToolOutput.h"

namespace printtest {

// A picture of four coloured quarters: red top left, green top right, blue bottom left,
// yellow bottom right.
inline std::string QuarterPicture(const std::string& folder, const std::string& name, int width,
                                  int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(0, 0, width / 2, height / 2, QColor(255, 0, 0));
    painter.fillRect(width / 2, 0, width - width / 2, height / 2, QColor(0, 255, 0));
    painter.fillRect(0, height / 2, width / 2, height - height / 2, QColor(0, 0, 255));
    painter.fillRect(width / 2, height / 2, width - width / 2, height - height / 2,
                     QColor(255, 255, 0));
    painter.end();
    const std::string path = folder + "/" + name;
    picture.save(QString::fromStdString(path), "PNG");
    return path;
}

inline std::string SolidPicture(const std::string& folder, const std::string& name, int width,
                                int height, const QColor& colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    const std::string path = folder + "/" + name;
    picture.save(QString::fromStdString(path), "PNG");
    return path;
}

struct PdfInfo
{
    int pages = 0;
    double widthPt = 0;
    double heightPt = 0;
};

inline PdfInfo ReadPdfInfo(const std::string& path)
{
    PdfInfo info;
    const std::string text = testsupport::RunTool("pdfinfo", {QString::fromStdString(path)});
    std::smatch match;
    if (std::regex_search(text, match, std::regex("Pages:\\s+(\\d+)")))
        info.pages = std::stoi(match[1]);
    if (std::regex_search(text, match, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))) {
        info.widthPt = std::stod(match[1]);
        info.heightPt = std::stod(match[2]);
    }
    return info;
}

// Page `page` (from 1) of the PDF as a picture at dpi.
inline QImage RenderPdfPage(const std::string& path, int page, int dpi, const std::string& scratch)
{
    const QString prefix = QString::fromStdString(scratch + "/page");
    testsupport::RunTool("pdftoppm", {"-r", QString::number(dpi), "-f", QString::number(page), "-l",
                                      QString::number(page), "-singlefile", "-png",
                                      QString::fromStdString(path), prefix});
    return QImage(prefix + ".png");
}

// The colour at a point given in millimetres from the page's top left corner.
inline QColor ColourAtMm(const QImage& page, int dpi, double xMm, double yMm)
{
    const int x = static_cast<int>(xMm / 25.4 * dpi);
    const int y = static_cast<int>(yMm / 25.4 * dpi);
    return page.valid(x, y) ? page.pixelColor(x, y) : QColor();
}

// The smallest rectangle, in millimetres from the page's top left corner, holding every pixel
// that is not white.
inline QRectF NonWhiteBoundsMm(const QImage& page, int dpi)
{
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor colour = page.pixelColor(x, y);
            if (colour.red() > 235 && colour.green() > 235 && colour.blue() > 235) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    if (right < left) return {};
    const double mm = 25.4 / dpi;
    return QRectF(left * mm, top * mm, (right - left + 1) * mm, (bottom - top + 1) * mm);
}

// A loopback TCP listener that accepts every connection and never says a word, as a print
// server that hangs (or a firewall that swallows the answers) looks to its clients.
class SilentServer
{
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(m_socket, 64) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_address = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd wait{m_socket, POLLIN, 0};
                if (poll(&wait, 1, 50) <= 0) continue;
                const int connection = accept(m_socket, nullptr, nullptr);
                if (connection >= 0) m_held.push_back(connection);
            }
        });
    }
    ~SilentServer()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (int connection : m_held) close(connection);
        if (m_socket >= 0) close(m_socket);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // "127.0.0.1:port", or empty when no listener could be opened.
    const std::string& Address() const { return m_address; }

private:
    int m_socket = -1;
    std::string m_address;
    std::atomic<bool> m_stop{false};
    std::vector<int> m_held;  // only the accepting thread touches it until it is joined
    std::thread m_thread;
};

inline bool Near(const QColor& a, const QColor& b, int tolerance = 40)
{
    return a.isValid() && std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// How long the window's thread went without handling its events: a timer ticks on it every
// 20 ms from Start, and the longest time between two ticks is kept.
class EventLoopWatch
{
public:
    EventLoopWatch()
    {
        QObject::connect(&m_ticker, &QTimer::timeout,
                         [this] { m_longestGap = std::max(m_longestGap, m_tick.restart()); });
    }
    void Start()
    {
        m_longestGap = 0;
        m_tick.start();
        m_ticker.start(20);
    }
    void Stop() { m_ticker.stop(); }
    qint64 LongestGap() const { return m_longestGap; }

private:
    QTimer m_ticker;
    QElapsedTimer m_tick;
    qint64 m_longestGap = 0;
};

// A step for a ModalDialogDriver: the texts of the box are added to message, and it closes.
inline auto KeepTextsAndClose(QString& message)
{
    return [&message](QWidget* box) {
        for (QLabel* label : box->findChildren<QLabel*>()) message += label->text();
        box->close();
        return true;
    };
}

// A picture of noise, name in folder: its page makes a PDF document of a megabyte or more, far
// larger than a small disk's room.
inline std::string NoisePicture(const std::string& folder, const std::string& name, int width,
                                int height)
{
    const std::string bytes = testsupport::NoiseBytes(size_t(width) * size_t(height) * 3);
    const QImage noise(reinterpret_cast<const uchar*>(bytes.data()), width, height, width * 3,
                       QImage::Format_RGB888);
    const std::string path = folder + "/" + name;
    noise.save(QString::fromStdString(path), "PNG");
    return path;
}

// What a print to a PDF file showed the user.
struct PdfPrintRun
{
    // RunPrintWizard's result: Accepted after a print that was written, Rejected when the wizard
    // was closed after a failed one.
    int result = -1;
    // The wizard, the file dialog and, after a failed print, the wizard again.
    unsigned windows = 0;
    // The messages in order: the question whether to replace a file at target (answered Yes),
    // then what went wrong, if anything.
    std::vector<std::string> messages;
};

// Prints pictures to the PDF file target as the user does, through the wizard's widgets:
// RunPrintWizard (as File > Print), the PDF file chosen on the start page when a queue is
// selected, Next to one picture per page, Finish, target typed into the file dialog, Yes to
// replacing a file there; a wizard that stays open after a failed print (one that ended with a
// message) is closed.
inline PdfPrintRun PrintToPdfFile(const std::string& target,
                                  const std::vector<std::string>& pictures)
{
    PdfPrintRun run;
    const std::string replaceQuestion = FormatResString(IDS_PRINT_PDF_REPLACE, target);
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        run.messages.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    QWizard* shown = nullptr;
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             auto* wizard = qobject_cast<CPrintWizard*>(window);
             if (!wizard) return false;
             shown = wizard;
             CPrintWizStartPage* start = wizard->StartPage();
             if (!start->SelectedIsPdfFile())
                 start->SelectPrinter(int(start->Printers().indexOf(PdfFilePrinterName())));
             QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
             // Finish once this step has returned: it opens nested windows.
             QTimer::singleShot(0, wizard, [wizard] {
                 QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
             });
             return true;
         },
         testsupport::ChooseFile(target),
         [&](QWidget* window) {
             // Once the print has ended with a message: the wizard stays after a failed print.
             const bool told =
                 std::any_of(run.messages.begin(), run.messages.end(),
                             [&](const std::string& text) { return text != replaceQuestion; });
             if (window != shown || !told) return false;
             shown->reject();
             return true;
         }});
    run.result = RunPrintWizard(nullptr, pictures, false);
    run.windows = unsigned(driver.Done());
    return run;
}

// lpstat as the wizard runs it goes through a stand-in first in PATH that runs the real one and
// then stops the scheduler (SIGSTOP): the print server hangs in the middle of the job, after it
// has said that the queue takes jobs and before the document is sent. The scheduler goes on and
// PATH is restored when the object dies.
class HangAfterTheQueueAnswers
{
public:
    HangAfterTheQueueAnswers(const QString& folder, qint64 scheduler) : m_scheduler(scheduler)
    {
        const QString lpstat = QStandardPaths::findExecutable("lpstat");
        QDir().mkpath(folder + "/bin");
        QFile script(folder + "/bin/lpstat");
        if (lpstat.isEmpty() || scheduler <= 0 || !script.open(QIODevice::WriteOnly)) return;
        script.write(QString("#!/bin/sh\n\"%1\" \"$@\"\nstatus=$?\nkill -STOP %2\nexit $status\n")
                         .arg(lpstat)
                         .arg(scheduler)
                         .toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(folder + "/bin") + ":" + m_path);
        m_ready = true;
    }
    ~HangAfterTheQueueAnswers()
    {
        if (!m_ready) return;
        qputenv("PATH", m_path);
        Resume();
    }
    HangAfterTheQueueAnswers(const HangAfterTheQueueAnswers&) = delete;
    HangAfterTheQueueAnswers& operator=(const HangAfterTheQueueAnswers&) = delete;

    bool Ready() const { return m_ready; }
    void Resume() { ::kill(pid_t(m_scheduler), SIGCONT); }
    // Whether the scheduler is stopped now (its state in /proc is "T").
    bool Stopped() const
    {
        QFile stat(QString("/proc/%1/stat").arg(m_scheduler));
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray text = stat.readAll();
        const int end = int(text.lastIndexOf(')'));
        return end > 0 && text.mid(end + 2, 1) == "T";
    }

private:
    qint64 m_scheduler;
    QByteArray m_path;
    bool m_ready = false;
};

}  // namespace printtest
