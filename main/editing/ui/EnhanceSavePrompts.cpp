#include "main/editing/ui/EnhanceSavePrompts.h"

#include "framework/QvLocalization.h"
#include "main/core/JpegOptions.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
#include "resources/TextIds.h"

void CEnhanceSaveDialogPrompts::NotifyAvoidOverwrite()
{
    ShowMessage(m_owner, IDS_ENHANCE_AVOID_OVERWRITE_NOTICE, MB_ICONINFORMATION, MB_OK,
                IDS_ENHANCE_AVOID_OVERWRITE_NOTICE);
}

int CEnhanceSaveDialogPrompts::ChooseFileAndSave(const CqvImage& picture, int format,
                                                 std::string& path, bool callerWrites,
                                                 bool& writeFailed)
{
    return SaveImageWithDialog(picture, format, path, 0, m_owner, callerWrites, &writeFailed);
}

bool CEnhanceSaveDialogPrompts::AskLosslessSave()
{
    return ShowMessage(m_owner, IDS_ENHANCE_SAVE_LOSSLESS, MB_ICONQUESTION, MB_YESNO,
                       IDS_ENHANCE_SAVE_LOSSLESS, true) == IDYES;
}

int CEnhanceSaveDialogPrompts::AskJpegQuality()
{
    // Cancel, Escape or the close box stop the save: the file the user chose (often the
    // original picture) is not written over with a quality nobody confirmed.
    return ::AskJpegQuality(m_owner).value_or(-1);
}

void CEnhanceSaveDialogPrompts::ReportSaveFailed(const std::string& path, int error)
{
    ShowMessageText(m_owner, EnhanceSaveFailedText(path, error), MB_ICONERROR, MB_OK);
}

void CExternalEditorDialogPrompts::NotifyExternalEditor()
{
    ShowMessage(m_owner, IDS_ENHANCE_EXTERNAL_EDITOR_NOTICE, MB_ICONINFORMATION, MB_OK,
                IDS_ENHANCE_EXTERNAL_EDITOR_NOTICE);
}

void CExternalEditorDialogPrompts::ReportEditorNotStarted()
{
    ShowMessage(m_owner, IDS_VIEWER_EDITOR_START_FAILED, MB_ICONEXCLAMATION, MB_OK,
                IDS_VIEWER_EDITOR_START_FAILED);
}

void CExternalEditorDialogPrompts::ReportHandOverFailed()
{
    ShowMessage(m_owner, IDS_ENHANCE_EDITOR_HANDOVER_FAILED, MB_ICONERROR, MB_OK);
}

void CExternalEditorDialogPrompts::WaitForEditor()
{
    // The box waits behind the editor's window: pulling it to the front would cover the
    // editor the user is working in.
    const bool foreground = g_bMessageBoxForeground;
    g_bMessageBoxForeground = false;
    ShowMessage(m_owner, IDS_ENHANCE_EXTERNAL_EDITOR_WAIT, MB_ICONINFORMATION, MB_OK);
    g_bMessageBoxForeground = foreground;
}
