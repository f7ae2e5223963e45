// The enhance editor's save and external editor prompts as message boxes and dialogs owned by
// the editor window.
#pragma once

#include "main/editing/EnhanceSave.h"

class QWidget;

class CEnhanceSaveDialogPrompts : public IEnhanceSavePrompts
{
public:
    // The window is kept as a plain pointer and is not owned, so it has to outlive this object.
    explicit CEnhanceSaveDialogPrompts(QWidget* owner) : m_owner(owner) {}

    void NotifyAvoidOverwrite() override;
    int ChooseFileAndSave(const CqvImage& picture, int format, std::string& path, bool callerWrites,
                          bool& writeFailed) override;
    bool AskLosslessSave() override;
    // Gives -1 when the user leaves the question without an answer; the save must then stop.
    int AskJpegQuality() override;
    void ReportSaveFailed(const std::string& path, int error) override;

private:
    QWidget* m_owner;
};

class CExternalEditorDialogPrompts : public IExternalEditorPrompts
{
public:
    explicit CExternalEditorDialogPrompts(QWidget* owner) : m_owner(owner) {}

    void NotifyExternalEditor() override;
    void ReportEditorNotStarted() override;
    void ReportHandOverFailed() override;
    // Switches the global foreground setting of message boxes off while its box is open and
    // restores it afterwards.
    void WaitForEditor() override;

private:
    QWidget* m_owner;
};
