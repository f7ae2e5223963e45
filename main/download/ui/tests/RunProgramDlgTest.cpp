/*
 * Drives the run-program dialog through its own controls and checks what its members hold
 * afterwards. A test fills the members, calls Run and reads them back once DoModal has returned.
 * Because DoModal blocks, Run queues the test's action first and the dialog's event loop starts
 * it; Browse does the same one level deeper for the file picker. The action has to press OK or
 * Cancel, since DoModal returns only when the dialog ends. The fixture lays out one executable and
 * one plain file for the picker to tell apart.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <functional>

#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/RunProgramDlg.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"

namespace {

class RunProgramDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = testsupport::PrivateHome() + "/programs/";
        // mkpath also succeeds when the folder already exists, so it does not matter whether
        // another test made it. It must run before MakeFile, which creates no folders.
        QDir().mkpath(QString::fromStdString(m_folder));
        m_program = MakeFile("import tool", true);
        m_document = MakeFile("notes.txt", false);
    }

    // Returns the full path. m_folder ends in a slash, so the name is simply appended. Both kinds
    // of file get the same content; only the owner's execute bit tells a program from a document.
    std::string MakeFile(const std::string& name, bool executable)
    {
        const std::string path = m_folder + name;
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        // The bits are set in full, so the result does not depend on the process's umask.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // Runs DoModal while the action works on the open dialog.
    static int Run(CRunProgramDlg& dlg, std::function<void(CRunProgramDlg&)> action)
    {
        // A zero timer fires only once an event loop runs, which here is the one inside DoModal.
        // The action is captured by value, so the queued call owns its copy.
        QTimer::singleShot(0, &dlg, [&dlg, action] {
            ASSERT_EQ(QApplication::activeModalWidget(), &dlg);
            action(dlg);
        });
        return dlg.DoModal();
    }

    // Clicks Browse and lets the action answer the program picker.
    static void Browse(CRunProgramDlg& dlg, std::function<void(QFileDialog&)> answer)
    {
        // Has to be queued before the click below, because the click does not return while the
        // picker is open.
        QTimer::singleShot(0, &dlg, [answer] {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            answer(*picker);
        });
        // click() runs the handler before it returns, so callers can check the controls right
        // after Browse.
        FindControl<QPushButton>(&dlg, IDC_RUN_PROGRAM_BROWSE)->click();
    }

    static QLineEdit* Edit(CRunProgramDlg& dlg, int id) { return FindControl<QLineEdit>(&dlg, id); }
    static QCheckBox* Check(CRunProgramDlg& dlg, int id)
    {
        return FindControl<QCheckBox>(&dlg, id);
    }

    testsupport::EnglishTexts m_english;
    std::string m_folder;
    std::string m_program;
    std::string m_document;
};

}  // namespace

// Members reach the controls when the dialog opens and come back on OK. The same dialog object is
// run twice, so the second run also shows that it can be reopened.
TEST_F(RunProgramDlgTest, ValuesRoundTripAsTyped)
{
    CRunProgramDlg dlg;
    dlg.m_programPath = "/usr/bin/old tool";
    dlg.m_arguments = "--old";
    dlg.m_hideWindow = true;
    dlg.m_waitForEnd = false;

    // Quotes, blanks and shell characters stay exactly as typed: nothing is split here.
    const std::string typedArguments = R"("%s" --title 'my pics' ; $HOME \\x  )";
    EXPECT_EQ(
        Run(dlg,
            [&](CRunProgramDlg& d) {
                EXPECT_EQ(Edit(d, IDC_RUN_PROGRAM_PATH)->text(), "/usr/bin/old tool");
                EXPECT_EQ(Edit(d, IDC_RUN_PROGRAM_ARGUMENTS)->text(), "--old");
                EXPECT_TRUE(Check(d, IDC_RUN_PROGRAM_HIDE)->isChecked());
                EXPECT_FALSE(Check(d, IDC_RUN_PROGRAM_WAIT)->isChecked());
                Edit(d, IDC_RUN_PROGRAM_PATH)->setText("/opt/new tool/run");
                Edit(d, IDC_RUN_PROGRAM_ARGUMENTS)->setText(QString::fromStdString(typedArguments));
                Check(d, IDC_RUN_PROGRAM_HIDE)->setChecked(false);
                Check(d, IDC_RUN_PROGRAM_WAIT)->setChecked(true);
                FindControl<QPushButton>(&d, IDOK)->click();
            }),
        IDOK);
    EXPECT_EQ(dlg.m_programPath, "/opt/new tool/run");
    // The raw string holds two real backslashes and ends in two blanks, so unescaping or trimming
    // on the way would show here.
    EXPECT_EQ(dlg.m_arguments, typedArguments);
    EXPECT_FALSE(dlg.m_hideWindow);
    EXPECT_TRUE(dlg.m_waitForEnd);

    // Cancel keeps the values; the next run shows them again.
    EXPECT_EQ(Run(dlg,
                  [](CRunProgramDlg& d) {
                      EXPECT_EQ(Edit(d, IDC_RUN_PROGRAM_PATH)->text(), "/opt/new tool/run");
                      EXPECT_TRUE(Check(d, IDC_RUN_PROGRAM_WAIT)->isChecked());
                      Edit(d, IDC_RUN_PROGRAM_PATH)->setText("/tmp/other");
                      Check(d, IDC_RUN_PROGRAM_WAIT)->setChecked(false);
                      FindControl<QPushButton>(&d, IDCANCEL)->click();
                  }),
              IDCANCEL);
    // The path typed before Cancel, /tmp/other, never reaches the member.
    EXPECT_EQ(dlg.m_programPath, "/opt/new tool/run");
    EXPECT_EQ(dlg.m_arguments, typedArguments);
    EXPECT_TRUE(dlg.m_waitForEnd);
}

// An accepted picker stores the new path and then refills every control from the members. The
// typed arguments therefore fall back to "--taken" and the ticked wait box to false, while the
// path shows the picked program.
TEST_F(RunProgramDlgTest, BrowseSetsTheFullPathAndRefillsTheControls)
{
    CRunProgramDlg dlg;
    dlg.m_programPath = m_document;
    dlg.m_arguments = "--taken";
    EXPECT_EQ(Run(dlg,
                  [&](CRunProgramDlg& d) {
                      // Edits not yet taken back return to their last taken values.
                      Edit(d, IDC_RUN_PROGRAM_ARGUMENTS)->setText("--typed");
                      Check(d, IDC_RUN_PROGRAM_WAIT)->setChecked(true);
                      Browse(d, [&](QFileDialog& picker) {
                          // The picker starts in the current program's folder.
                          EXPECT_EQ(QDir(picker.directory()).absolutePath().toStdString() + "/",
                                    m_folder);
                          picker.selectFile(QString::fromStdString(m_program));
                          // QFileDialog declares accept() protected, while QDialog has it public.
                          // It is virtual, so the call through the base still runs the file
                          // dialog's own version.
                          static_cast<QDialog&>(picker).accept();
                      });
                      EXPECT_EQ(Edit(d, IDC_RUN_PROGRAM_PATH)->text().toStdString(), m_program);
                      EXPECT_EQ(Edit(d, IDC_RUN_PROGRAM_ARGUMENTS)->text(), "--taken");
                      EXPECT_FALSE(Check(d, IDC_RUN_PROGRAM_WAIT)->isChecked());
                      FindControl<QPushButton>(&d, IDOK)->click();
                  }),
              IDOK);
    EXPECT_EQ(dlg.m_programPath, m_program);
    EXPECT_EQ(dlg.m_arguments, "--taken");
}

// The counterpart to the accepted picker: with no refill, the typed arguments survive in the
// control and OK then takes them.
TEST_F(RunProgramDlgTest, CancelledBrowseChangesNothing)
{
    CRunProgramDlg dlg;
    dlg.m_programPath = m_program;
    EXPECT_EQ(Run(dlg,
                  [](CRunProgramDlg& d) {
                      Edit(d, IDC_RUN_PROGRAM_ARGUMENTS)->setText("--typed");
                      Browse(d, [](QFileDialog& picker) { picker.reject(); });
                      EXPECT_EQ(Edit(d, IDC_RUN_PROGRAM_ARGUMENTS)->text(), "--typed");
                      FindControl<QPushButton>(&d, IDOK)->click();
                  }),
              IDOK);
    EXPECT_EQ(dlg.m_programPath, m_program);
    EXPECT_EQ(dlg.m_arguments, "--typed");
}

TEST_F(RunProgramDlgTest, PickerListsProgramsAndFoldersOnly)
{
    QDir().mkpath(QString::fromStdString(m_folder + "sub"));
    CRunProgramDlg dlg;
    dlg.m_programPath = m_program;
    QStringList listed;
    Run(dlg, [&](CRunProgramDlg& d) {
        Browse(d, [&](QFileDialog& picker) {
            // The proxy sits between the file model and the view and does the filtering. The file
            // model below it still holds all the entries, so the two are compared.
            auto* proxy = qobject_cast<QSortFilterProxyModel*>(picker.proxyModel());
            ASSERT_NE(proxy, nullptr);
            auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
            ASSERT_NE(files, nullptr);
            const QModelIndex folder = files->index(QString::fromStdString(m_folder));
            // The folder is read on a worker thread: wait until all three entries are in.
            QElapsedTimer clock;
            clock.start();
            // Three entries are the program, notes.txt and sub. The model hands over its results
            // through the event loop, so events must be processed while waiting; ten seconds is
            // the limit.
            while (files->rowCount(folder) < 3 && clock.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            ASSERT_EQ(files->rowCount(folder), 3);
            // An index belongs to one model, so the folder's index has to be translated before the
            // proxy can be asked for its rows.
            const QModelIndex shown = proxy->mapFromSource(folder);
            for (int row = 0; row < proxy->rowCount(shown); ++row)
                listed << proxy->index(row, 0, shown).data().toString();
            picker.reject();
        });
        FindControl<QPushButton>(&d, IDCANCEL)->click();
    });
    // Sorting makes the comparison independent of the order in which the picker lists folders and
    // files. notes.txt is the one left out.
    listed.sort();
    EXPECT_EQ(listed.join(", ").toStdString(), "import tool, sub");
}
