// The run shared by the batch tools (resize, convert, add borders): their common output options
// (format, naming, folder, JPEG quality, keeping metadata, deleting the originals) and the loop
// that decodes, transforms, encodes and writes every file of a list under a progress display
// that can be cancelled. The questions a run asks and its progress go through an interface, so
// the tool dialogs answer with message boxes and tests answer directly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/core/OutputNaming.h"

class CqvImage;
class CqvSerializer;
namespace platform {
class AtomicFile;
}

// The three tools; they differ in a few steps of the run.
enum class BatchTool
{
    Resize,
    Convert,
    Borders,
};

// Entries of the output format list, in list order; each entry's text is the extension written
// for it.
enum BatchFormatEntry : int
{
    BATCH_FORMAT_BMP = 0,
    BATCH_FORMAT_GIF = 1,
    BATCH_FORMAT_JPEG = 2,
    BATCH_FORMAT_PNG = 3,
    BATCH_FORMAT_TIFF = 4,
    BATCH_FORMAT_COUNT = 5,
};

// The text of a format entry in upper case ("BMP", "GIF", "JPG", "PNG", "TIF"); "" out of range.
std::string BatchFormatText(int entry);
// The entry whose text equals format without regard to case; the JPEG entry when none does.
int FindBatchFormatEntry(const std::string& format);

// The output section of a tool dialog.
struct BatchOutputOptions
{
    // Delete each source after its output was written, unless the output is the source.
    bool deleteFiles = false;
    // Put the prefix before and the suffix after the base name.
    bool renameFiles = false;
    std::string renamePrefix;
    std::string renameSuffix;
    bool outputToOtherDir = false;
    std::string outputDir;
    // Write each output in the format of its source (resize and borders only).
    bool sameFormat = false;
    // The output extension: the chosen entry's text, or the source's extension while same
    // format is on.
    std::string format = "JPG";
    // The selected entry of the format list (not stored; found again from format).
    int formatIndex = BATCH_FORMAT_JPEG;
    bool uppercaseExtension = false;
    // Used for JPEG outputs only.
    int32_t jpegQuality = 85;
    // Copy the source's EXIF and IPTC data into the output.
    bool keepExif = false;

    // The defaults of a tool.
    static BatchOutputOptions Defaults(BatchTool tool);
    // Binds every option but formatIndex to the tool's settings section (the JPEG quality to the
    // shared "General"/"JPEG Quality"), with the tool's defaults.
    void Bind(CqvSerializer& serializer, const std::string& section, BatchTool tool);
    // Selects a format entry: the index and the format text (in the case upper-case extension
    // asks for).
    void SelectFormat(int entry);
    // The naming record of these options for the given extension.
    OutputFileNaming Naming(const std::string& extension) const;
};

// The extension an output of source gets: its own extension (without the point) while same
// format is on, else the format text; upper or lower case as upper-case extension says.
std::string BatchOutputExtension(const BatchOutputOptions& options, const std::string& source);
// The output path of source as the run forms it.
std::string BatchOutputPath(const BatchOutputOptions& options, const std::string& source);

// What the controls of a tool dialog's output section show for the current options: the
// dialogs apply it after every change in the section.
struct BatchOutputSectionState
{
    bool prefixEnabled = false;
    bool suffixEnabled = false;
    // The output-folder field and its button.
    bool outputDirEnabled = false;
    bool formatListEnabled = false;
    // The format entries' texts, in upper or lower case as upper-case extension says.
    std::vector<std::string> formatEntries;
    // The quality row (label, edit, slider, spin) and its label's text id (0: empty label).
    bool qualityShown = false;
    uint32_t qualityLabelId = 0;
    bool keepExifEnabled = false;
    std::string sampleOutputName;
};

// Refreshes the section for the options: the format text becomes the first source's extension
// while same format is on, else the selected entry's text (both cased as upper-case extension
// says); the quality row shows for same format or the JPEG entry; keep EXIF can be changed for
// same format or the JPEG and TIFF entries (its value is kept while it cannot); the sample
// name is the first source's output name.
BatchOutputSectionState RefreshBatchOutputSection(BatchOutputOptions& options, BatchTool tool,
                                                  const std::string& firstSource);

// The format entry an output is written through: the selected entry, or with same format on the
// entry of the source's own format (the file-format code the decoder found); -1 for a code
// nothing here writes.
int BatchWrittenEntry(const BatchOutputOptions& options, int fileFormat);
// Whether an output of that entry can carry EXIF and IPTC data (JPEG and TIFF).
bool BatchEntryCarriesMetadata(int entry);

// Encodes a result picture as the output section says: through the selected format entry, or
// with same format on through the encoder of the file-format code (1 BMP, 2 JPEG, 3 PNG, 4 TIFF,
// 5 GIF; any other code fails). BMP, GIF and JPEG outputs get 24-bit colour first. The picture
// may be replaced by its converted copy. True when the whole file was written.
[[nodiscard]] bool EncodeBatchOutput(std::unique_ptr<CqvImage>& picture, int fileFormat,
                                     const BatchOutputOptions& options, const std::string& path);
// The same into a replacement the caller has opened and commits (see CPictureOutput).
[[nodiscard]] bool EncodeBatchOutput(std::unique_ptr<CqvImage>& picture, int fileFormat,
                                     const BatchOutputOptions& options, platform::AtomicFile& file);

// A whole number with nothing but blanks around it and an optional '+'.
[[nodiscard]] bool ParseBatchInteger(const std::string& text, int32_t& value);
// What an existing output name holds, for the overwrite question.
enum class BatchTakenName
{
    // Another file, which the new picture replaces.
    File,
    // The output's own source: the original is replaced by the new picture.
    Source,
    // A symbolic link: the link gives way to the new picture, the file it names stays.
    Link,
};

// Why a run wrote no output for one source.
enum class BatchFailureCause
{
    // The source was read, but no decoder could make a picture of it.
    Unreadable,
    // The source could not be read at all (error says why: no rights, a folder, an I/O error).
    NotRead,
    // The source is no file but a FIFO, a socket or a device; it was not opened for reading.
    NotAFile,
    // The decoder met damage (data cut short or corrupt); the source is kept as it is.
    Damaged,
    // The output name is a read-only file.
    OutputReadOnly,
    // Another source of the run was already written under the same output name.
    OutputTaken,
    // Memory ran out while the picture was turned upright.
    OutOfMemory,
    // The tool could not make its new picture (too large, or memory ran out).
    NoResult,
    // With same format on: nothing here writes the source's own format.
    FormatNotWritable,
    // The output's folder could not be made (error says why).
    FolderNotMade,
    // The output file could not be written or put in place (error says why, when known).
    NotWritten,
};

// One source a run wrote nothing from.
struct BatchFailure
{
    std::string source;
    std::string output;
    BatchFailureCause cause = BatchFailureCause::Unreadable;
    // The system's reason (an errno value), 0 when none is known.
    int error = 0;
};

// The line that names a failure in a message: the source's name and the cause in words.
std::string BatchFailureText(const BatchFailure& failure);

// The cause for a source that gives no bytes to a reader, found before it is decoded (which
// would wait forever on a FIFO) or, with wholeFile after a failed decode, by reading it through
// (an I/O error part-way); nothing when it reads. error is set for NotRead.
std::optional<BatchFailureCause> SourceReadFailure(const std::string& source, bool wholeFile,
                                                   int& error);

// What a run asks the user and shows while it works.
class IBatchRunPrompts
{
public:
    virtual ~IBatchRunPrompts() = default;
    // An error message by text id; the run does not go on after it.
    virtual void ShowError(uint32_t textId) = 0;
    // Sources whose decoder met damage (data cut short or corrupt): named in one message at
    // the end of the run. Nothing was written from them and they stay as they are.
    virtual void ReportDamaged(const std::vector<std::string>& sources) = 0;
    // The other sources nothing was written from, with their causes, in one message at the end
    // of the run; nothingWritten says that no output at all was written.
    virtual void ReportFailures(const std::vector<BatchFailure>& failures, bool nothingWritten) = 0;
    // Read-only sources may be changed: asks once, appends the read-only files that may be
    // changed to collected and clears their read-only attribute. False when the user cancelled.
    virtual bool ConfirmClearReadOnly(const std::vector<std::string>& files,
                                      std::vector<std::string>& collected) = 0;
    // An output would replace an existing file (or link) of that name: true to go on and
    // overwrite every existing output of the run. The question names outputPath.
    virtual bool ConfirmOverwrite(const std::string& outputPath, BatchTakenName taken) = 0;
    // The progress display: opened with the number of files, the file's name shown, the bar
    // advanced by one, closed.
    virtual void StartProgress(int count) = 0;
    virtual void SetProgressText(const std::string& fileName) = 0;
    virtual void AdvanceProgress() = 0;
    virtual void EndProgress() = 0;
    // Whether the user cancelled; answers at once. The run asks after every file and between
    // the steps of one, so a large picture in hand is abandoned soon.
    virtual bool IsCancelled() = 0;
    // Whether IsCancelled may also be asked from another thread, while a picture decodes: the
    // decode of a large picture is then abandoned within a few rows of a cancel instead of at
    // its end.
    virtual bool IsCancelledFromAnyThread() const { return false; }
};

// A run nobody watches (a benchmark, a helper program): every question is answered yes, nothing
// shows progress, errors and damaged sources go unreported and nobody cancels.
class CUnattendedBatchRunPrompts : public IBatchRunPrompts
{
public:
    void ShowError(uint32_t) override {}
    void ReportDamaged(const std::vector<std::string>&) override {}
    void ReportFailures(const std::vector<BatchFailure>&, bool) override {}
    bool ConfirmClearReadOnly(const std::vector<std::string>&, std::vector<std::string>&) override
    {
        return true;
    }
    bool ConfirmOverwrite(const std::string&, BatchTakenName) override { return true; }
    void StartProgress(int) override {}
    void SetProgressText(const std::string&) override {}
    void AdvanceProgress() override {}
    void EndProgress() override {}
    bool IsCancelled() override { return false; }
};

// How a run ended.
enum class BatchRunResult
{
    // Every file was handled and at least one output was written (or the list was empty).
    Completed,
    // Every file was skipped: nothing was written, and the user was told so and why.
    NothingWritten,
    // The user cancelled during the run; outputs already written remain whole, and the one in
    // hand was abandoned without leaving anything behind.
    Cancelled,
    // The run did not start: a refused check or question (the user was told or asked).
    Refused,
};

// One run over a list of files.
class CBatchProcessor
{
public:
    // Makes the result picture from the decoded source, which it takes over (and frees as soon
    // as the result exists); null when it cannot.
    using Transform = std::function<std::unique_ptr<CqvImage>(std::unique_ptr<CqvImage>)>;
    // Decodes a source; null when it cannot.
    using Decoder = std::function<std::unique_ptr<CqvImage>(const std::string& source)>;

    CBatchProcessor(BatchTool tool, BatchOutputOptions& options, IBatchRunPrompts& prompts);

    // Sends the questions and progress of the next runs to prompts instead (a run on a worker
    // thread asks through prompts that reach the window's thread).
    void SetPrompts(IBatchRunPrompts& prompts) { m_prompts = &prompts; }
    IBatchRunPrompts& Prompts() const { return *m_prompts; }

    // The tool's transform; without one the decoded picture is written as it is (convert).
    void SetTransform(Transform transform) { m_transform = std::move(transform); }
    // The tool's decoder; without one every source is decoded at full size. Resize decodes
    // JPEG files at a reduced scale when its result is smaller.
    void SetDecoder(Decoder decoder) { m_decoder = std::move(decoder); }
    // Called once the options are final and before any question is asked, so the tool dialog
    // stores its settings.
    void SetSaveSettings(std::function<void()> save) { m_saveSettings = std::move(save); }
    const std::function<void()>& SaveSettings() const { return m_saveSettings; }

    // Runs over the sources in list order (steps: same-format check for resize, settings
    // stored, read-only and overwrite questions, then every file). The EXIF and IPTC data are
    // kept in every output written as JPEG or TIFF (with same format on, whatever entry the
    // greyed list still shows), never in one written as BMP, GIF or PNG; the user's choice
    // stays as stored. The overwrite question is asked for the first existing output (one that
    // replaces its own source named first). A picture stored turned (an EXIF orientation other than
    // 1) is written upright into every output that does not carry the source's EXIF block. A file
    // that cannot be decoded, transformed or encoded, or whose output is read-only or was already
    // written from another source of this run, is skipped, and named with its cause in one
    // message at the end (a read-only output the user chose to leave is named only when
    // nothing was written at all). So is a file whose decoder met damage:
    // its original is never deleted nor overwritten, and the damaged files are named to the user at
    // the end. Each output is replaced once, with its pixels and kept metadata together
    // (CPictureOutput); the first write into a folder removes what killed saves left there. A
    // cancel is seen after the decoding, the transform and the encoding of a file: its output is
    // then never put in place.
    [[nodiscard]] BatchRunResult Run(const std::vector<std::string>& sources);

    // Source path to output path of every file written by the last run (resize and convert).
    const std::map<std::string, std::string>& ResultMap() const { return m_resultMap; }
    // Outputs written by the last run, and the sources it skipped, in list order.
    const std::vector<std::string>& Written() const { return m_written; }
    const std::vector<std::string>& Skipped() const { return m_skipped; }
    // The skipped sources that were damaged, in list order.
    const std::vector<std::string>& Damaged() const { return m_damaged; }
    // Every skipped source with its cause, in list order.
    const std::vector<BatchFailure>& Failures() const { return m_failures; }
    // The EXIF orientation by which the pixels of the source in hand are turned upright before
    // the transform (1: not at all); a tool's decoder may ask it.
    int UprightTurn() const { return m_uprightTurn; }
    // Outputs whose kept EXIF or IPTC could not be written into them (the output stays as the
    // encoder wrote it).
    const std::vector<std::string>& MetadataFailures() const { return m_metadataFailures; }

private:
    bool CheckSameFormat(const std::vector<std::string>& sources);
    bool AskOverwrite(const std::vector<std::string>& sources);
    // Processes one source; true when its result picture was made (the point after which a
    // cancel ends the run). cancelled turns true when the user cancelled while it was in hand.
    bool ProcessFile(const std::string& source, bool& cancelled);
    // Records source as skipped for cause.
    void Skip(const std::string& source, const std::string& output, BatchFailureCause cause,
              int error = 0);
    // Tells the user about the skipped sources at the end of a run; nothingWritten says that
    // the run ended without writing any output.
    void ReportSkipped(bool askedReadOnly, bool nothingWritten);

    BatchTool m_tool;
    BatchOutputOptions& m_options;
    IBatchRunPrompts* m_prompts;
    Transform m_transform;
    Decoder m_decoder;
    std::function<void()> m_saveSettings;
    std::map<std::string, std::string> m_resultMap;
    std::vector<std::string> m_written;
    std::vector<std::string> m_skipped;
    std::vector<std::string> m_damaged;
    std::vector<BatchFailure> m_failures;
    // Output folders cleared this run of the temporaries of killed saves.
    std::set<std::string> m_cleanedFolders;
    std::vector<std::string> m_metadataFailures;
    // Whether this run keeps EXIF and IPTC in the outputs that can carry them (the option,
    // unless the chosen entry has no room).
    bool m_keepExif = false;
    int m_uprightTurn = 1;
};
