// A picture preview: shows one picture scaled to fit the widget with its aspect ratio kept,
// centred on the background colour. Dialogs hand it pictures they hold (SetImage); the image
// browser hands it file paths (SetFile), which it decodes on a worker thread of its own, reloads
// when the file changes on disk, and can overlay with the picture's luminance histogram.
//
// Threads: every member is owned by the UI thread. The loader job gets the path and background
// colour by value and hands the decoded picture back by a queued post; a load that was
// replaced, cancelled or outlived by the pane never shows.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/GeneralOptions.h"
#include "resources/CommandIds.h"

class CMediaPlayer;
class CWorker;
class HistogramSet;
class QMenu;

class CImagePreview : public QWidget
{
    Q_OBJECT
public:
    explicit CImagePreview(QWidget* parent = nullptr);
    ~CImagePreview() override;

    // Shows the picture; a null image clears the preview. A load that SetFile started is
    // dropped: the handed picture wins.
    void SetImage(const QImage& image);
    // Shows a file: a picture is decoded on the worker thread (50 ms after the call, so a quick
    // run of selections decodes only the last one) and shown when ready; a movie plays in the
    // pane (50 ms after the call, only while the pane is visible) with its control bar, and a
    // double click switches it to full screen and back; any other file empties the pane. The
    // same path as the one shown does nothing.
    void SetFile(const std::string& path);
    // Empties the pane and forgets a pending load.
    void Clear();
    // Shows the window; Hide hides it and then empties the pane.
    void Show();
    void Hide();
    const QImage& Image() const { return m_image; }
    // The file shown: empty while nothing is shown, while a load is pending and when the
    // picture was handed in with SetImage.
    const std::string& CurrentPath() const { return m_currentPath; }
    // True while a file's picture is waiting to be decoded or decoding.
    bool IsLoading() const { return m_loadPending; }
    // True while a movie plays (or rests) in the pane; Player() is its player (null before the
    // first movie).
    bool IsPlayingMovie() const;
    CMediaPlayer* Player() const { return m_player.get(); }

    // Where the picture lands inside a widget of the given size: the largest rectangle of the
    // picture's proportions that fits, centred. Pictures smaller than the area are not enlarged
    // unless enlarge is true. Empty when there is no picture or the area is empty.
    static QRect FitRect(const QSize& imageSize, const QSize& area, bool enlarge = false);
    // Whether pictures smaller than the pane are enlarged to fill it (default: false).
    void SetEnlarge(bool enlarge);
    bool Enlarge() const { return m_enlarge; }
    // The area pictures are placed in: the client area less 3 pixels on each side.
    QRect GetImageRect() const;
    // The rectangle the current picture is drawn in.
    QRect ImageRect() const;

    // The luminance histogram box in the bottom-right corner (off by default).
    void SetShowHistogram(bool show);
    bool GetShowHistogram() const { return m_showHistogram; }
    // The box the histogram is drawn in for the current size (empty while it is not drawn).
    QRect HistogramRect() const;

    // Switched on by the image browser: the pane takes its background colour from its setting
    // (PreviewOptions::kBackground) and offers its context menu (histogram, background colour).
    // Dialogs leave it off: their panes use the window colour and offer no menu.
    void EnableSettings(bool enable);
    bool SettingsEnabled() const { return m_settingsEnabled; }
    QColor BackgroundColour() const;
    // The context menu of the pane (null while settings are off); its commands come back to the
    // pane. The caller owns it.
    std::unique_ptr<QMenu> CreateContextMenu();
    // Runs a command of the context menu; false for a command the pane does not handle.
    bool RunCommand(int command);

    // What double-clicking a shown file does (the browser opens its viewer at the path).
    void SetViewFileHandler(std::function<void(const std::string&)> handler);

    // The pane's context menu (commands ID_PREVIEW_BACKGROUND_COLOUR and
    // ID_PREVIEW_SHOW_HISTOGRAM).
    static constexpr uint32_t kContextMenuId = 4010;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // A file's modification time and size, to notice a rewrite.
    struct FileStatus
    {
        timespec modified{};
        int64_t size = -1;
        bool operator==(const FileStatus& other) const;
    };
    static bool ReadFileStatus(const std::string& path, FileStatus& status);

    void ShowImage(const QImage& image);
    void DeleteImages();
    void CancelLoad();
    void StartLoad();
    // A loaded picture arrives with its copy at the pane's size when the load began (null when
    // none was needed).
    void OnImageReady(uint64_t generation, const std::string& path, const QImage& image,
                      const QImage& scaled);
    // The copy of image that fills the rectangle FitRect gives it in area; null when the
    // picture fits as it is or there is nothing to show. Any thread.
    static QImage ScaledToFit(const QImage& image, const QSize& area, bool enlarge);
    void MakeScaled();
    void ComputeHistogram();
    void PlayMovie();
    void CheckFileChanged();
    void CheckHidden();
    void ChooseBackgroundColour();

    QImage m_image;
    QImage m_scaled;
    // Plays the movie shown; made with the first movie.
    std::unique_ptr<CMediaPlayer> m_player;
    int m_movieWidth = 0;
    int m_movieHeight = 0;
    std::unique_ptr<HistogramSet> m_histogram;
    bool m_histogramValid = false;
    bool m_showHistogram = false;
    bool m_enlarge = false;
    bool m_settingsEnabled = false;
    // 0x00BBGGRR, bound to PreviewOptions::kBackground.
    uint32_t m_background = PreviewOptions::kBackground.defaultValue;
    CqvSerializer m_settings;
    std::string m_currentPath;
    FileStatus m_fileStatus;
    // The file a pending or running load decodes, and the generation it was started with: every
    // SetFile, SetImage and Clear starts a new generation, so a late result of an older one is
    // dropped even if the worker's cancel came too late.
    std::string m_loadPath;
    bool m_loadPending = false;
    uint64_t m_loadGeneration = 0;
    struct LoadState;
    std::shared_ptr<LoadState> m_loadState;
    std::function<void(const std::string&)> m_viewFile;

    QTimer m_resumeTimer;  // 50 ms after SetFile or showing: starts the pending load
    QTimer m_scaleTimer;   // 100 ms after a resize: makes the scaled copy again
    QTimer m_watchTimer;   // every 500 ms while a file is shown: reloads it when rewritten
    QTimer m_movieTimer;   // 50 ms after SetFile of a movie
    QTimer m_hiddenTimer;  // every 500 ms while a file or movie is shown: empties a hidden pane
    // Last: destroyed first, so its jobs end before the members above go.
    std::unique_ptr<CWorker> m_worker;
};
