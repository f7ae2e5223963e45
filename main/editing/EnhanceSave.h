// Saving and external editing in the enhance editor. Saving decides from the edit history
// whether a JPEG source can be written without re-encoding (a crop on the block grid, or
// re-encoding only the blocks a red-eye correction touched); otherwise it encodes the working
// picture in the format the user chooses. The source's EXIF and IPTC data are kept, the EXIF
// thumbnail is rebuilt and the new file gets the source file's times. Pixels and metadata go
// into one file beside the chosen one that replaces it once (CPictureOutput).
//
// The external editor round trip hands the working picture to the user's image editor through
// a temporary TIFF file and takes the result back.
//
// Both run on the editor's UI thread; everything shown to the user goes through the prompts
// interfaces, so that the logic can run headless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CqvImage;
class CEditHistory;

enum class EnhanceSaveOutcome
{
    Saved,
    Cancelled,  // the user cancelled the file dialog or the quality; the editor stays open
    Failed,     // the picture could not be written; the failure was reported
};

struct EnhanceSaveInput
{
    std::string sourcePath;
    // File-format code of the source as loaded (CqvImageHeader: 2 is JPEG).
    int sourceFormat = 0;
    // The picture to write; must not be null.
    const CqvImage* working = nullptr;
    // The edit history that led to it (only read); null counts as an empty history.
    const CEditHistory* history = nullptr;
    // "Enhance Image"/"Keep Exif" and "Avoid Overwrite" as the editor's check boxes show them.
    bool keepMetadata = true;
    bool avoidOverwrite = true;
};

// What the save shows to the user. The dialog implementation is CEnhanceSaveDialogPrompts
// (main/editing/ui/EnhanceSavePrompts.h).
class IEnhanceSavePrompts
{
public:
    virtual ~IEnhanceSavePrompts() = default;

    // Message 5304: a new name is proposed (information, OK, remembered under 5304).
    virtual void NotifyAvoidOverwrite() = 0;

    // The file dialog with the contract of SaveImageWithDialog (main/core/ui/OutputFiles.h):
    // path holds the proposal and receives the chosen path (extension forced); the picture is
    // written here unless callerWrites (the save always sets it: it writes the picture with
    // its metadata itself). Returns the chosen format code, or 0 when cancelled or not
    // written; writeFailed tells the second apart.
    virtual int ChooseFileAndSave(const CqvImage& picture, int format, std::string& path,
                                  bool callerWrites, bool& writeFailed) = 0;

    // Message 5218: write the JPEG without re-encoding? (question, Yes/No, remembered under
    // 5218, a remembered No included). True for Yes.
    virtual bool AskLosslessSave() = 0;

    // The JPEG quality dialog (COptionsJPEG), then the quality stored under
    // "General"/"JPEG Quality" (default 85); -1 when the user cancelled the dialog, and then
    // nothing is written.
    virtual int AskJpegQuality() = 0;

    // The picture could not be written to path; error is the system's reason (an errno
    // value), 0 when the encoder failed without one. The message is EnhanceSaveFailedText.
    virtual void ReportSaveFailed(const std::string& path, int error) = 0;
};

// What the user is told when the picture could not be written to path: the file, the cause
// (the system's reason for error, or that the picture could not be encoded when error is 0)
// and what to do about it.
std::string EnhanceSaveFailedText(const std::string& path, int error);

// What the user is told when the picture at path cannot be opened for editing: the file and
// the system's reason when it cannot be opened for reading (gone, a dangling link, no rights),
// else that it does not decode.
std::string EnhanceCannotOpenText(const std::string& path);

// Writes the working picture as the editor's OK does, from the lossless analysis on. The
// history is only read (its red-eye points stay as they are). savedPath receives the written
// file's path on Saved and is left alone otherwise.
[[nodiscard]] EnhanceSaveOutcome SaveEnhancedPicture(const EnhanceSaveInput& input,
                                                     IEnhanceSavePrompts& prompts,
                                                     std::string& savedPath);

// What the external editor round trip shows to the user. The dialog implementation is
// CExternalEditorDialogPrompts (main/editing/ui/EnhanceSavePrompts.h).
class IExternalEditorPrompts
{
public:
    virtual ~IExternalEditorPrompts() = default;

    // Message 5205: the picture is handed to the editor (information, OK, remembered under
    // 5205).
    virtual void NotifyExternalEditor() = 0;
    // Message 5040: the editor could not be started (exclamation, OK, remembered under 5040).
    virtual void ReportEditorNotStarted() = 0;
    // The picture could not be written to the temporary file the editor is to open.
    virtual void ReportHandOverFailed() = 0;
    // Message 5206: waits until the user says the editing is finished (information, OK, not
    // remembered), without pulling the box in front of the editor's window.
    virtual void WaitForEditor() = 0;
};

// Writes the working picture to a new temporary ".tif" file, starts the editor on it (directly,
// never through a shell: the path is the editor's one argument, the temporary folder its
// working folder), waits for the user, and decodes the file when its modification time or size
// changed. Returns the decoded picture in 24-bit colour, or null when the editor could not be
// started, the file was left unchanged or could not be decoded. The temporary file is always
// removed.
[[nodiscard]] std::unique_ptr<CqvImage> RunExternalEditor(const std::string& editorPath,
                                                          const CqvImage& working,
                                                          IExternalEditorPrompts& prompts);
