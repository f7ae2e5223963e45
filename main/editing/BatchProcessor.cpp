#include "main/editing/BatchProcessor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "framework/FileTimeKeeper.h"
#include "framework/FileTypes.h"
#include "imaging/formats/CancellableLoad.h"
#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/FileHelpers.h"
#include "main/core/JpegOptions.h"
#include "main/core/UprightPicture.h"
#include "main/editing/MetadataKeeper.h"
#include "main/editing/PictureOutput.h"
#include "platform/FileContents.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"

namespace {

const char* const kFormatTexts[BATCH_FORMAT_COUNT] = {"BMP", "GIF", "JPG", "PNG", "TIF"};

std::string CasedExtension(std::string extension, bool upper)
{
    if (upper)
        MakeUpper(extension);
    else
        MakeLower(extension);
    return extension;
}

// The format entry whose encoder writes a picture decoded from that file-format code; -1 for
// the codes nothing here writes (raw, PNM, PSD, none).
int EntryForFileFormat(int fileFormat)
{
    switch (fileFormat) {
        case QV_FILE_BMP:
            return BATCH_FORMAT_BMP;
        case QV_FILE_JPEG:
            return BATCH_FORMAT_JPEG;
        case QV_FILE_PNG:
            return BATCH_FORMAT_PNG;
        case QV_FILE_TIFF:
            return BATCH_FORMAT_TIFF;
        case QV_FILE_GIF:
            return BATCH_FORMAT_GIF;
        default:
            return -1;
    }
}

}  // namespace

int BatchWrittenEntry(const BatchOutputOptions& options, int fileFormat)
{
    return options.sameFormat ? EntryForFileFormat(fileFormat) : options.formatIndex;
}

bool BatchEntryCarriesMetadata(int entry)
{
    return entry == BATCH_FORMAT_JPEG || entry == BATCH_FORMAT_TIFF;
}

std::string BatchFormatText(int entry)
{
    if (entry < 0 || entry >= BATCH_FORMAT_COUNT) return {};
    return kFormatTexts[entry];
}

int FindBatchFormatEntry(const std::string& format)
{
    for (int entry = 0; entry < BATCH_FORMAT_COUNT; ++entry)
        if (EqualsNoCase(format, kFormatTexts[entry])) return entry;
    return BATCH_FORMAT_JPEG;
}

BatchOutputOptions BatchOutputOptions::Defaults(BatchTool tool)
{
    BatchOutputOptions options;
    options.renameFiles = tool != BatchTool::Convert;
    options.renameSuffix =
        tool == BatchTool::Resize ? "_rs" : (tool == BatchTool::Borders ? "_framed" : "");
    // A folder the user can write to: the pictures folder, else the home folder.
    options.outputDir = GetMyPicturesFolder();
    if (options.outputDir.empty()) options.outputDir = "/";
    options.sameFormat = tool != BatchTool::Convert;
    options.keepExif = tool != BatchTool::Borders;
    return options;
}

void BatchOutputOptions::Bind(CqvSerializer& serializer, const std::string& section, BatchTool tool)
{
    const BatchOutputOptions defaults = Defaults(tool);
    serializer.BindBool(section, "Delete Files", &deleteFiles, defaults.deleteFiles);
    serializer.BindBool(section, "Rename Files", &renameFiles, defaults.renameFiles);
    serializer.BindString(section, "Rename Prefix", &renamePrefix, defaults.renamePrefix);
    serializer.BindString(section, "Rename Suffix", &renameSuffix, defaults.renameSuffix);
    serializer.BindBool(section, "Output To Other Dir", &outputToOtherDir,
                        defaults.outputToOtherDir);
    serializer.BindString(section, "Output Dir", &outputDir, defaults.outputDir);
    // Convert has no same-format option: it always writes the chosen format.
    if (tool != BatchTool::Convert)
        serializer.BindBool(section, "Same Format", &sameFormat, defaults.sameFormat);
    serializer.BindString(section, "Format", &format, defaults.format);
    serializer.BindBool(section, "Uppercase Extension", &uppercaseExtension,
                        defaults.uppercaseExtension);
    serializer.BindInt(JpegOptions::kSection, JpegOptions::kQualityKey, &jpegQuality,
                       JpegOptions::kDefaultQuality);
    serializer.BindBool(section, "Keep Exif", &keepExif, defaults.keepExif);
}

void BatchOutputOptions::SelectFormat(int entry)
{
    if (entry < 0 || entry >= BATCH_FORMAT_COUNT) entry = BATCH_FORMAT_JPEG;
    formatIndex = entry;
    format = CasedExtension(kFormatTexts[entry], uppercaseExtension);
}

OutputFileNaming BatchOutputOptions::Naming(const std::string& extension) const
{
    OutputFileNaming naming;
    naming.extension = extension;
    naming.addAffixes = renameFiles;
    naming.prefix = renamePrefix;
    naming.suffix = renameSuffix;
    naming.toFolder = outputToOtherDir;
    naming.outputFolder = outputDir;
    return naming;
}

std::string BatchOutputExtension(const BatchOutputOptions& options, const std::string& source)
{
    if (options.sameFormat) {
        std::string extension = GetFileExt(source);
        if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
        return CasedExtension(extension, options.uppercaseExtension);
    }
    return CasedExtension(options.format, options.uppercaseExtension);
}

std::string BatchOutputPath(const BatchOutputOptions& options, const std::string& source)
{
    OutputFileNaming naming = options.Naming(BatchOutputExtension(options, source));
    return MakeOutputFileName(naming, source);
}

BatchOutputSectionState RefreshBatchOutputSection(BatchOutputOptions& options, BatchTool tool,
                                                  const std::string& firstSource)
{
    if (tool == BatchTool::Convert) options.sameFormat = false;
    BatchOutputSectionState state;
    state.prefixEnabled = state.suffixEnabled = options.renameFiles;
    state.outputDirEnabled = options.outputToOtherDir;
    for (const char* text : kFormatTexts)
        state.formatEntries.push_back(CasedExtension(text, options.uppercaseExtension));
    if (options.sameFormat) {
        state.formatListEnabled = false;
        state.qualityShown = true;
        state.keepExifEnabled = true;
        options.format = BatchOutputExtension(options, firstSource);
    } else {
        state.formatListEnabled = true;
        const bool jpeg = options.formatIndex == BATCH_FORMAT_JPEG;
        state.qualityShown = jpeg;
        state.keepExifEnabled = jpeg || options.formatIndex == BATCH_FORMAT_TIFF;
        options.SelectFormat(options.formatIndex);
    }
    state.qualityLabelId = state.qualityShown ? IDS_BATCH_JPEG_QUALITY : 0;
    if (!firstSource.empty()) state.sampleOutputName = BatchOutputPath(options, firstSource);
    return state;
}

namespace {

// The saver of the output section's format for a picture decoded from fileFormat, the picture
// converted to what that saver takes; null when no saver writes it.
std::unique_ptr<CqvImageSaver> PrepareBatchOutput(std::unique_ptr<CqvImage>& picture,
                                                  int fileFormat, const BatchOutputOptions& options)
{
    if (!picture) return nullptr;
    const int entry = BatchWrittenEntry(options, fileFormat);
    if (entry == BATCH_FORMAT_BMP || entry == BATCH_FORMAT_GIF || entry == BATCH_FORMAT_JPEG)
        if (!ConvertPixelFormat(&picture, QV_PIXEL_COLOR8)) return nullptr;
    switch (entry) {
        case BATCH_FORMAT_BMP:
            return std::make_unique<CqvSaverBMP>();
        case BATCH_FORMAT_GIF:
            return std::make_unique<CqvSaverGIF>();
        case BATCH_FORMAT_JPEG: {
            auto saver = std::make_unique<CqvSaverJPEG>();
            saver->quality = options.jpegQuality;
            return saver;
        }
        case BATCH_FORMAT_PNG:
            return std::make_unique<CqvSaverPNG>();
        case BATCH_FORMAT_TIFF:
            return std::make_unique<CqvSaverTIFF>();
        default:
            return nullptr;
    }
}

}  // namespace

bool EncodeBatchOutput(std::unique_ptr<CqvImage>& picture, int fileFormat,
                       const BatchOutputOptions& options, const std::string& path)
{
    const std::unique_ptr<CqvImageSaver> saver = PrepareBatchOutput(picture, fileFormat, options);
    return saver && saver->Save(picture.get(), path);
}

bool EncodeBatchOutput(std::unique_ptr<CqvImage>& picture, int fileFormat,
                       const BatchOutputOptions& options, platform::AtomicFile& file)
{
    const std::unique_ptr<CqvImageSaver> saver = PrepareBatchOutput(picture, fileFormat, options);
    return saver && saver->SaveInto(picture.get(), file);
}

std::string BatchFailureText(const BatchFailure& failure)
{
    const std::string name = GetFileName(failure.source);
    const std::string reason = failure.error ? std::strerror(failure.error) : std::string();
    switch (failure.cause) {
        case BatchFailureCause::Unreadable:
            return FormatResString(IDS_BATCH_FAILED_UNREADABLE, name);
        case BatchFailureCause::NotRead:
            return FormatResString(IDS_BATCH_FAILED_NOT_READ, name, reason);
        case BatchFailureCause::NotAFile:
            return FormatResString(IDS_BATCH_FAILED_NOT_A_FILE, name);
        case BatchFailureCause::Damaged:
            return FormatResString(IDS_BATCH_FAILED_DAMAGED, name);
        case BatchFailureCause::OutputReadOnly:
            return FormatResString(IDS_BATCH_FAILED_READ_ONLY, name, failure.output);
        case BatchFailureCause::OutputTaken:
            return FormatResString(IDS_BATCH_FAILED_TAKEN, name, failure.output);
        case BatchFailureCause::OutOfMemory:
            return FormatResString(IDS_BATCH_FAILED_MEMORY, name);
        case BatchFailureCause::NoResult:
            return FormatResString(IDS_BATCH_FAILED_NO_RESULT, name);
        case BatchFailureCause::FormatNotWritable:
            return FormatResString(IDS_BATCH_FAILED_FORMAT, name);
        case BatchFailureCause::FolderNotMade:
            return FormatResString(IDS_BATCH_FAILED_FOLDER, name, failure.output, reason);
        case BatchFailureCause::NotWritten:
            return reason.empty()
                       ? FormatResString(IDS_BATCH_FAILED_ENCODE, name, failure.output)
                       : FormatResString(IDS_BATCH_FAILED_WRITE, name, failure.output, reason);
    }
    return name;
}

std::optional<BatchFailureCause> SourceReadFailure(const std::string& source, bool wholeFile,
                                                   int& error)
{
    const std::optional<int> failure = platform::FileReadFailure(source, wholeFile);
    if (!failure) return std::nullopt;
    error = *failure;
    return *failure == 0 ? BatchFailureCause::NotAFile : BatchFailureCause::NotRead;
}

bool ParseBatchInteger(const std::string& text, int32_t& value)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && *first == ' ') ++first;
    while (last != first && last[-1] == ' ') --last;
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

// --- the run ---

CBatchProcessor::CBatchProcessor(BatchTool tool, BatchOutputOptions& options,
                                 IBatchRunPrompts& prompts)
    : m_tool(tool), m_options(options), m_prompts(&prompts)
{
    if (m_tool == BatchTool::Convert) m_options.sameFormat = false;
}

bool CBatchProcessor::CheckSameFormat(const std::vector<std::string>& sources)
{
    if (m_tool != BatchTool::Resize || !m_options.sameFormat) return true;
    for (const std::string& source : sources) {
        if (!IsCommonImageFile(source)) {
            m_prompts->ShowError(IDS_BATCH_SAME_FORMAT_UNSUPPORTED);
            return false;
        }
    }
    return true;
}

namespace {

// The directory entry at path (a link itself, not what it names).
bool EntryOf(const std::string& path, struct stat& entry)
{
    return !path.empty() && ::lstat(path.c_str(), &entry) == 0;
}

// Whether the output entry is its source's own entry: replacing it replaces the original.
// Compared by device and inode, whatever the path texts say (a case-insensitive card, "/./").
bool ReplacesSource(const struct stat& output, const std::string& source)
{
    struct stat entry = {};
    return EntryOf(source, entry) && entry.st_dev == output.st_dev && entry.st_ino == output.st_ino;
}

}  // namespace

bool CBatchProcessor::AskOverwrite(const std::vector<std::string>& sources)
{
    // One question decides for the whole run. It names the first output that replaces its own
    // source, since that original is what the user loses; else the first existing output.
    std::string first;
    BatchTakenName firstTaken = BatchTakenName::File;
    for (const std::string& source : sources) {
        const std::string output = BatchOutputPath(m_options, source);
        struct stat entry = {};
        if (!EntryOf(output, entry)) continue;
        // A link is replaced by the new picture, never written through.
        const BatchTakenName taken = S_ISLNK(entry.st_mode)          ? BatchTakenName::Link
                                     : ReplacesSource(entry, source) ? BatchTakenName::Source
                                                                     : BatchTakenName::File;
        if (taken == BatchTakenName::Source) return m_prompts->ConfirmOverwrite(output, taken);
        if (first.empty()) {
            first = output;
            firstTaken = taken;
        }
    }
    return first.empty() || m_prompts->ConfirmOverwrite(first, firstTaken);
}

BatchRunResult CBatchProcessor::Run(const std::vector<std::string>& sources)
{
    m_resultMap.clear();
    m_written.clear();
    m_skipped.clear();
    m_damaged.clear();
    m_failures.clear();
    m_metadataFailures.clear();
    m_cleanedFolders.clear();

    if (!CheckSameFormat(sources)) return BatchRunResult::Refused;
    // Only JPEG and TIFF files carry EXIF and IPTC. The limit holds for this run only: the
    // user's choice stays as stored, for the next run into JPEG. With same format on, the list's
    // entry (greyed, but still holding the last choice) says nothing: each output is written in
    // its source's format, and whether it keeps the blocks is decided file by file.
    m_keepExif = m_options.keepExif &&
                 (m_options.sameFormat || BatchEntryCarriesMetadata(m_options.formatIndex));
    if (m_saveSettings) m_saveSettings();

    // Resize and borders change the sources themselves when they do not rename; convert with
    // renaming on is asked as well.
    const bool askReadOnly =
        m_tool == BatchTool::Convert ? m_options.renameFiles : !m_options.renameFiles;
    std::vector<std::string> clearedReadOnly;
    if (askReadOnly && !m_prompts->ConfirmClearReadOnly(sources, clearedReadOnly))
        return BatchRunResult::Refused;
    if (!AskOverwrite(sources)) {
        SetReadOnlyFiles(clearedReadOnly);
        return BatchRunResult::Refused;
    }

    m_prompts->StartProgress(static_cast<int>(sources.size()));
    bool cancelled = false;
    for (const std::string& source : sources) {
        const bool resultMade = ProcessFile(source, cancelled);
        if (cancelled) break;
        m_prompts->AdvanceProgress();
        if (resultMade && m_prompts->IsCancelled()) {
            cancelled = true;
            break;
        }
    }
    SetReadOnlyFiles(clearedReadOnly);
    m_prompts->EndProgress();

    if (!m_damaged.empty()) m_prompts->ReportDamaged(m_damaged);
    // A cancelled run never tried the rest, so it does not say that nothing could be written.
    const bool nothingWritten = !cancelled && !sources.empty() && m_written.empty();
    ReportSkipped(askReadOnly, nothingWritten);
    if (cancelled) return BatchRunResult::Cancelled;
    // A run that wrote nothing is no success.
    return nothingWritten ? BatchRunResult::NothingWritten : BatchRunResult::Completed;
}

void CBatchProcessor::Skip(const std::string& source, const std::string& output,
                           BatchFailureCause cause, int error)
{
    m_skipped.push_back(source);
    m_failures.push_back({source, output, cause, error});
}

void CBatchProcessor::ReportSkipped(bool askedReadOnly, bool nothingWritten)
{
    std::vector<BatchFailure> named;
    for (const BatchFailure& failure : m_failures) {
        // The damaged ones had a message of their own.
        if (failure.cause == BatchFailureCause::Damaged) continue;
        // A read-only file the user chose to leave as it is is no surprise, unless it made the
        // whole run come to nothing.
        if (failure.cause == BatchFailureCause::OutputReadOnly && askedReadOnly && !nothingWritten)
            continue;
        named.push_back(failure);
    }
    if (!named.empty()) m_prompts->ReportFailures(named, nothingWritten);
}

bool CBatchProcessor::ProcessFile(const std::string& source, bool& cancelled)
{
    // Each step of a large picture takes a while: a cancel between them drops the picture in
    // hand, and an output not yet committed leaves nothing behind.
    const auto stop = [&] { return cancelled = m_prompts->IsCancelled(); };
    const std::string output = BatchOutputPath(m_options, source);
    // Two sources that name the same output (a.png and a.gif both to a.jpg): the second would
    // destroy the first one's result, and with delete files on that picture would be gone.
    const bool taken = std::any_of(m_written.begin(), m_written.end(), [&](const std::string& w) {
        return platform::IsSameFile(w, output);
    });
    if (taken || IsReadOnlyFile(output)) {
        Skip(source, output,
             taken ? BatchFailureCause::OutputTaken : BatchFailureCause::OutputReadOnly);
        return false;
    }
    m_prompts->SetProgressText(GetFileName(source));
    // A source that cannot be read (no rights, a folder, a FIFO) is told as such, never as a
    // file that is no picture; and nothing below opens a FIFO, which would wait for a writer.
    int readError = 0;
    if (const auto cause = SourceReadFailure(source, false, readError)) {
        Skip(source, output, *cause, readError);
        return false;
    }

    // Both are read before anything is written, so that an output replacing its source still
    // gets the source's own times and metadata.
    const CFileTimeKeeper times(source);
    CMetadataKeeper metadata(m_keepExif ? source : std::string());
    // The orientation tag travels only inside the kept EXIF block of a JPEG or TIFF output
    // (with same format on, a source stored turned is a JPEG, and so is its output); every
    // other output gets the pixels turned upright before the tool works on them.
    const bool tagTravels = metadata.KeepsExif() &&
                            (m_options.sameFormat || m_options.formatIndex == BATCH_FORMAT_JPEG ||
                             m_options.formatIndex == BATCH_FORMAT_TIFF);
    // Read before anything is written: the output may replace the source.
    const int storedTurn = PendingOrientation(source);
    m_uprightTurn = tagTravels ? 1 : storedTurn;

    std::unique_ptr<CqvImage> picture;
    if (m_decoder) {
        picture = m_decoder(source);
    } else if (m_prompts->IsCancelledFromAnyThread()) {
        CqvImageLoader loader;
        picture = LoadCancellable(loader, source, 0, [this] { return m_prompts->IsCancelled(); });
    } else {
        picture = CqvImageLoader().Load(source);
    }
    if (stop()) return true;
    // A decoder that failed may have met a read error (a bad card) rather than bytes that are
    // no picture: reading the file through tells which.
    if (!picture || picture->damaged) {
        if (const auto cause = SourceReadFailure(source, true, readError)) {
            Skip(source, output, *cause, readError);
            return false;
        }
    }
    if (!picture) {
        Skip(source, output, BatchFailureCause::Unreadable);
        return false;
    }
    // Writing what could be read would hand on a picture with a grey fill for the lost part
    // (and replace the source itself when the output is the source); the damaged file stays
    // as it is, for a tool that can save more of it.
    if (picture->damaged) {
        Skip(source, output, BatchFailureCause::Damaged);
        m_damaged.push_back(source);
        return false;
    }
    const int fileFormat = picture->fileFormat;
    // What the output's format can carry, now that the decoder said what the source is.
    const bool keepHere =
        m_keepExif && BatchEntryCarriesMetadata(BatchWrittenEntry(m_options, fileFormat));
    if (!TurnUpright(picture, m_uprightTurn)) {
        Skip(source, output, BatchFailureCause::OutOfMemory);
        return false;
    }
    std::unique_ptr<CqvImage> result =
        m_transform ? m_transform(std::move(picture)) : std::move(picture);
    if (stop()) return true;
    if (!result) {
        Skip(source, output, BatchFailureCause::NoResult);
        return false;
    }

    const std::string folder = GetFileFolder(output);
    if (!folder.empty() && !CreateFolderTree(folder)) {
        Skip(source, folder, BatchFailureCause::FolderNotMade, errno);
        return true;
    }
    RemoveStaleTemporariesOnce(folder.empty() ? "." : folder, m_cleanedFolders);
    if (BatchWrittenEntry(m_options, fileFormat) < 0) {
        Skip(source, output, BatchFailureCause::FormatNotWritable);
        return true;
    }
    CPictureOutput file(output, platform::LinksForOutput(source, output));
    if (!file.Open()) {
        Skip(source, output, BatchFailureCause::NotWritten, errno);
        return true;
    }
    errno = 0;
    if (!EncodeBatchOutput(result, fileFormat, m_options, file.Pixels())) {
        const int error = file.Pixels().Error() ? file.Pixels().Error() : errno;
        Skip(source, output, BatchFailureCause::NotWritten, error);
        return true;
    }
    if (stop()) return true;
    if (keepHere && metadata.HasExif()) metadata.UpdateFromImage(*result);
    bool metadataWritten = true;
    if (!file.Commit(keepHere ? &metadata : nullptr, &metadataWritten)) {
        Skip(source, output, BatchFailureCause::NotWritten, errno);
        return true;
    }
    if (!metadataWritten) {
        m_metadataFailures.push_back(output);
        // The block did not go in, and the orientation tag with it: pixels still stored turned
        // are written again upright. Should that fail too, the output stays as it is, named
        // among the metadata failures.
        if (m_uprightTurn != storedTurn && TurnUpright(result, storedTurn)) {
            CPictureOutput upright(output, platform::LinksForOutput(source, output));
            (void)(upright.Open() &&
                   EncodeBatchOutput(result, fileFormat, m_options, upright.Pixels()) &&
                   upright.Commit(nullptr));
        }
    }
    // The output may be the source under another name (a case-insensitive card turns
    // IMG_0001.JPG into IMG_0001.jpg, a linked or "/./" output folder): deleting that name
    // would delete what was just written. Only a source that is still a file of its own goes.
    if (m_options.deleteFiles && !platform::IsSameFile(source, output)) {
        std::error_code error;
        // A source that cannot be deleted simply stays; its output is complete.
        std::filesystem::remove(source, error);
    }
    (void)times.ApplyTo(output);  // the times are a courtesy; the output is complete
    if (m_tool != BatchTool::Borders) m_resultMap[source] = output;
    m_written.push_back(output);
    return true;
}
