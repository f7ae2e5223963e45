/*
 * Starts programs, writes resources out, copies byte ranges between C files and Qt devices, runs
 * file operations behind Qt dialogs and steps a shared pseudo-random sequence. Both file operation
 * functions meet in RunWithUi, which turns the flags into options, runs the operation it was
 * handed as a callable and reports errors. On the application's own thread it first attaches
 * progress and question callbacks that lead into one FileOperationUi, which lives for that call
 * and keeps the owner window disabled. On other threads no dialog is made and only the result
 * comes back. The random state is the one thing kept between calls.
 */
#include "framework/SystemUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIODevice>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "framework/DialogHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/Elevation.h"
#include "platform/FileOps.h"
#include "platform/Process.h"

bool IsElevated() { return platform::IsProcessElevated(); }

std::pair<std::string, std::string> SplitCommandLine(const std::string& commandLine)
{
    // Only the first space counts, and a tab does not split: "viewer  a b" gives "viewer" and " a
    // b". The extra blank stays in the second half, where SplitParameters skips it.
    const size_t blank = commandLine.find(' ');
    if (blank == std::string::npos) return {commandLine, std::string()};
    return {commandLine.substr(0, blank), commandLine.substr(blank + 1)};
}

std::vector<std::string> SplitParameters(const std::string& parameters)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty() so that a quoted empty word still counts. The text x"y z" ""
    // gives two words, "xy z" and an empty one.
    bool inWord = false;
    bool quoted = false;
    for (const char c : parameters) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            // A run of blanks reaches this line with inWord already false, so it adds no empty
            // words. The clear() below is needed because a moved-from string has no specified
            // content.
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    // The last word has no blank after it to push it. A quote left open runs to the end, so the
    // rest of the text becomes part of this word.
    if (inWord) words.push_back(std::move(word));
    return words;
}

bool RunProgram(const std::string& program, const std::string& parameters, bool wait, bool hidden)
{
    const platform::SpawnResult result =
        platform::SpawnProgram(program, SplitParameters(parameters), wait, hidden);
    // The failure goes only to the log, since the return value is the same either way.
    if (!result.started) qWarning("Could not start %s", program.c_str());
    return true;
}

// Quotes group words in the parameter half only. A program path that contains a space has to go to
// RunProgram directly, where it is not split.
bool RunCommandLine(const std::string& commandLine, bool wait, bool hidden)
{
    const auto [program, parameters] = SplitCommandLine(commandLine);
    return RunProgram(program, parameters, wait, hidden);
}

bool ExtractResourceToFile(const std::string& target, uint32_t number, const platform::ResId& type,
                           const platform::ResourceModule& module)
{
    const std::optional<std::string> bytes = module.Find(type, platform::ResId(number));
    // These cases are turned away before the write, so a file already at target stays as it was.
    if (!bytes || bytes->empty() || target.empty()) return false;
    return platform::WriteFileAtomically(target, *bytes, platform::Links::Replace);
}

namespace {

constexpr size_t kSystemUtilsCopyBlock = 4096;

// QIODevice::write may take fewer bytes than offered, so the rest is offered again: if 1000 of
// 4096 are taken, the next call gets 3096 from offset 1000. A result of 0 counts as failure,
// otherwise the loop could spin forever.
bool WriteAll(QIODevice& target, const char* data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        const qint64 n = target.write(data + written, size - written);
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

bool ReadAll(QIODevice& source, char* data, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const qint64 n = source.read(data + got, size - got);
        if (n < 0) return false;
        // A read of 0 bytes on a sequential device (socket, pipe) can mean that nothing has
        // arrived yet, so it waits up to 30 seconds, anew for each empty read. On a random-access
        // device it means the end, and the block cannot be filled.
        if (n == 0 && !(source.isSequential() && source.waitForReadyRead(30000))) return false;
        got += n;
    }
    return true;
}

}  // namespace

bool CopyFileBytes(FILE* source, FILE* target, uint64_t count)
{
    if (!source || !target) return false;
    char buffer[kSystemUtilsCopyBlock];
    while (count > 0) {
        // The minimum is taken in 64 bits before the cast, so a count above 4 GB is not cut where
        // size_t has 32 bits. A count of 10,000 goes as 4096, 4096 and 1808.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kSystemUtilsCopyBlock));
        // A short read fails before fwrite runs, so bytes of an incomplete last block are not
        // written.
        if (fread(buffer, 1, n, source) != n || fwrite(buffer, 1, n, target) != n) return false;
        count -= n;
    }
    return true;
}

bool CopyFileToStream(FILE* source, QIODevice& target, uint64_t count)
{
    if (!source) return false;
    char buffer[kSystemUtilsCopyBlock];
    // QIODevice is a virtual interface whose implementations may throw; an exception ends as false
    // like any other failure.
    try {
        while (count > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kSystemUtilsCopyBlock));
            if (fread(buffer, 1, n, source) != n ||
                !WriteAll(target, buffer, static_cast<qint64>(n)))
                return false;
            count -= n;
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool CopyStreamToFile(QIODevice& source, FILE* target, uint64_t count)
{
    if (!target) return false;
    char buffer[kSystemUtilsCopyBlock];
    try {
        while (count > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count, kSystemUtilsCopyBlock));
            // When ReadAll fails midway, the bytes it already took from the source are consumed
            // but do not reach the target.
            if (!ReadAll(source, buffer, static_cast<qint64>(n)) ||
                fwrite(buffer, 1, n, target) != n)
                return false;
            count -= n;
        }
    } catch (...) {
        return false;
    }
    return true;
}

namespace {

bool OnUserInterfaceThread()
{
    // The cast gives null both without an application object and for a plain QCoreApplication,
    // where widgets must not be created.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// "/a/b.jpg" gives "b.jpg"; a path ending in a slash gives an empty name.
QString FileNameOf(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName();
}

// The dialogs of one file operation on the user-interface thread: the owner is disabled while
// it runs, a progress dialog with a cancel button, questions and errors as message boxes.
class FileOperationUi
{
public:
    FileOperationUi(unsigned operation, unsigned flags, QWidget* owner)
        : m_operation(operation), m_flags(flags)
    {
        m_owner = owner ? owner : QApplication::activeWindow();
        if (m_owner) {
            // Remembered so that an owner somebody else had already disabled is not enabled by the
            // destructor.
            m_ownerWasEnabled = m_owner->isEnabled();
            m_owner->setEnabled(false);
        }
        m_sinceEvents.start();
    }
    ~FileOperationUi()
    {
        m_progress.reset();
        if (m_owner && m_ownerWasEnabled) m_owner->setEnabled(true);
    }

    // Returns false once the cancel button was pressed. The dialog is built at the first report,
    // so an operation that reports nothing shows none, and with FOF_SILENT there is nothing to
    // cancel.
    bool Progress(const platform::FileOpProgress& progress)
    {
        if (m_flags & FOF_SILENT) return true;
        if (!m_progress) {
            m_progress = std::make_unique<QProgressDialog>(m_owner);
            // A dialog of a disabled owner would be disabled with it.
            m_progress->setEnabled(true);
            m_progress->setWindowTitle(Title());
            m_progress->setRange(0, 1000);
            // Qt shows the dialog only when the work is likely to last longer than this half
            // second, so short operations do not flash a window.
            m_progress->setMinimumDuration(500);
            // By default a progress dialog resets and hides itself at its maximum. With both
            // switched off, reaching 1000 leaves it in place until the destructor removes it.
            m_progress->setAutoClose(false);
            m_progress->setAutoReset(false);
            // The label shows file names.
            auto* label = new QLabel(m_progress.get());
            // By default a QLabel guesses whether its text is rich text, and a file name with
            // angle brackets could be taken for markup.
            ShowAsPlainText(label);
            m_progress->setLabel(label);
        }
        // Limits redrawing and event handling to once in 50 ms, so many small files do not slow
        // the operation down. The report with done equal to total always passes, as does every
        // report with a total of 0.
        if (m_sinceEvents.elapsed() < 50 && progress.done < progress.total)
            return !m_progress->wasCanceled();
        m_sinceEvents.restart();
        // The bar counts in thousandths. Multiplying first keeps the fraction: 300 of 1200 gives
        // 300000 / 1200 = 250, while dividing first would give 0.
        const int value =
            progress.total == 0 ? 0 : static_cast<int>(progress.done * 1000 / progress.total);
        if (!(m_flags & FOF_SIMPLEPROGRESS) && !progress.source.empty())
            m_progress->setLabelText(FileNameOf(progress.source));
        m_progress->setValue(value);
        // The operation occupies the user-interface thread, so repaints and the click on the
        // cancel button are handled here. Other handlers of the program can run here too, which is
        // why the owner is kept disabled.
        QCoreApplication::processEvents();
        return !m_progress->wasCanceled();
    }

    platform::FileOpAnswer Confirm(const platform::FileOpQuery& query)
    {
        QMessageBox box(m_owner);
        box.setEnabled(true);
        box.setIcon(QMessageBox::Question);
        ShowAsPlainText(box);
        box.setWindowTitle(Title());
        const QString name = FileNameOf(query.path);
        switch (query.question) {
            case platform::FileOpQuestion::ReplaceFile:
                box.setText(QStringLiteral("The folder already contains a file named \"%1\".\n\n"
                                           "Do you want to replace it?")
                                .arg(name));
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No |
                                       QMessageBox::NoToAll | QMessageBox::Cancel);
                break;
            case platform::FileOpQuestion::CreateFolder:
                box.setText(QStringLiteral("The folder \"%1\" does not exist.\n\n"
                                           "Do you want to create it?")
                                .arg(QString::fromStdString(query.path)));
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                break;
            case platform::FileOpQuestion::Delete: {
                // One item is shown by name, more only by number, as in "these 3 items".
                const QString what = query.count == 1
                                         ? QStringLiteral("\"%1\"").arg(name)
                                         : QStringLiteral("these %1 items").arg(query.count);
                box.setText((m_flags & FOF_ALLOWUNDO)
                                ? QStringLiteral("Do you want to move %1 to the trash?").arg(what)
                                : QStringLiteral("Do you want to delete %1 for good?").arg(what));
                // There is no Cancel button here; Escape then counts as No.
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
                break;
            }
        }
        // Pressing Enter therefore does not agree to anything.
        box.setDefaultButton(QMessageBox::No);
        switch (box.exec()) {
            case QMessageBox::Yes:
                return platform::FileOpAnswer::Yes;
            case QMessageBox::YesToAll:
                return platform::FileOpAnswer::YesToAll;
            case QMessageBox::No:
                return platform::FileOpAnswer::No;
            case QMessageBox::NoToAll:
                return platform::FileOpAnswer::NoToAll;
            // Takes in the Cancel button and any other result without a case of its own.
            default:
                return platform::FileOpAnswer::Cancel;
        }
    }

    void ShowError(const std::string& message)
    {
        QMessageBox box(QMessageBox::Warning, Title(), QString::fromStdString(message),
                        QMessageBox::Ok, m_owner);
        box.setEnabled(true);
        ShowAsPlainText(box);
        box.exec();
    }

private:
    QString Title() const
    {
        switch (m_operation) {
            case FO_MOVE:
                return QStringLiteral("Moving");
            case FO_COPY:
                return QStringLiteral("Copying");
            case FO_DELETE:
                return QStringLiteral("Deleting");
            // KnownOperation has already refused other numbers, so only FO_RENAME arrives here.
            default:
                return QStringLiteral("Renaming");
        }
    }

    unsigned m_operation;
    unsigned m_flags;
    // Becomes null by itself if the window is destroyed while events are processed, so the
    // destructor does not touch a dead widget.
    QPointer<QWidget> m_owner;
    bool m_ownerWasEnabled = false;
    std::unique_ptr<QProgressDialog> m_progress;
    QElapsedTimer m_sinceEvents;
};

// Shared frame of both file operation functions; run receives the finished options and returns the
// result. The callbacks hold a reference to the local ui, so they must not be called after run has
// returned. The owner is enabled again when ui is destroyed at the end, after any error box.
template <typename Run>
bool RunWithUi(unsigned operation, unsigned flags, QWidget* owner,
               std::map<std::string, std::string>* nameMap, Run run)
{
    platform::FileOpOptions options;
    options.renameOnCollision = flags & FOF_RENAMEONCOLLISION;
    options.noConfirmation = flags & FOF_NOCONFIRMATION;
    options.noConfirmMkdir = flags & FOF_NOCONFIRMMKDIR;
    options.toTrash = flags & FOF_ALLOWUNDO;
    options.filesOnly = flags & FOF_FILESONLY;

    std::unique_ptr<FileOperationUi> ui;
    if (OnUserInterfaceThread()) {
        ui = std::make_unique<FileOperationUi>(operation, flags, owner);
        options.progress = [&ui](const platform::FileOpProgress& p) { return ui->Progress(p); };
        options.confirm = [&ui](const platform::FileOpQuery& q) { return ui->Confirm(q); };
    }
    const platform::FileOpResult result = run(options);
    // A cancel is the user's own choice and brings no error box.
    if (ui && !result.ok && !result.cancelled && !(flags & FOF_NOERRORUI))
        ui->ShowError(result.error);
    // Also done after a failure or cancel, so the caller learns of the renames the result lists.
    // Entries already in the map stay unless the same source occurs again.
    if (nameMap && (flags & FOF_WANTMAPPINGHANDLE)) {
        for (const auto& [from, to] : result.renamed) (*nameMap)[from] = to;
    }
    return result.ok;
}

// Relies on the FO_ values being consecutive: 0 and 5 are refused, 1 to 4 pass. It guards the
// casts to platform::FileOp below.
bool KnownOperation(unsigned operation) { return operation >= FO_MOVE && operation <= FO_RENAME; }

}  // namespace

bool ShellFileOperation(unsigned operation, const std::vector<std::string>& sources,
                        const std::string& target, unsigned flags, QWidget* owner,
                        std::map<std::string, std::string>* nameMap)
{
    if (!KnownOperation(operation)) return false;
    flags &= ~FOF_MULTIDESTFILES;
    // Asking for the map is enough; callers need not set the flag that RunWithUi tests.
    if (nameMap) flags |= FOF_WANTMAPPINGHANDLE;
    return RunWithUi(operation, flags, owner, nameMap, [&](const platform::FileOpOptions& o) {
        return platform::RunFileOperation(static_cast<platform::FileOp>(operation), sources, target,
                                          o);
    });
}

bool ShellFileOperationPairs(unsigned operation, const std::map<std::string, std::string>& pairs,
                             unsigned flags, QWidget* owner)
{
    if (!KnownOperation(operation)) return false;
    flags |= FOF_MULTIDESTFILES;
    // A map holds each source once, so one call cannot send the same file to two targets.
    const std::vector<std::pair<std::string, std::string>> list(pairs.begin(), pairs.end());
    // Without a name map, renames on a collision are not reported, even when FOF_WANTMAPPINGHANDLE
    // is set.
    return RunWithUi(operation, flags, owner, nullptr, [&](const platform::FileOpOptions& o) {
        return platform::RunFileOperationPairs(static_cast<platform::FileOp>(operation), list, o);
    });
}

namespace {

// The generator's state in the low 32 bits and "seeded" in bit 32, in one atomic word so that
// concurrent callers each get their own step of the sequence.
constexpr uint64_t kSeeded = uint64_t{1} << 32;
// 0 means not seeded yet. A seed of 0 is stored as kSeeded alone, so it stays distinct from that.
std::atomic<uint64_t> g_random{0};

uint32_t InitialSeed()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // Keeps 16 bits, so a first use starts from one of 65,536 states.
    return static_cast<uint32_t>(ticks) & 0xFFFFu;
}

}  // namespace

int RandomNumber()
{
    uint64_t current = g_random.load(std::memory_order_relaxed);
    uint32_t state = 0;
    // A failed exchange reloads current, so the next round steps from the state another thread
    // just stored. Relaxed order is enough because no other data depends on this word.
    do {
        state = (current & kSeeded) ? static_cast<uint32_t>(current) : InitialSeed();
        // Unsigned arithmetic wraps modulo 2^32, as the sequence needs. From state 1 it gives
        // 214013 + 2531011 = 2745024, and the return below yields 2745024 >> 16 = 41.
        state = state * 214013u + 2531011u;
    } while (!g_random.compare_exchange_weak(current, kSeeded | state, std::memory_order_relaxed));
    // Uses bits 16 to 30, because the low bits of such a generator repeat after short periods.
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// After SeedRandomNumber(1) the next RandomNumber gives 41, provided no other thread draws in
// between.
void SeedRandomNumber(uint32_t state)
{
    g_random.store(kSeeded | state, std::memory_order_relaxed);
}
