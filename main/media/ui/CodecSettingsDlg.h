// Our own compression dialogs over the stored encoder settings: the video compression of a
// QuickTime-format movie (encoder, quality, frame rate, key frames, data rate, with a preview
// picture), the video bit rate of an AVI encoder, and the sound compression of a
// QuickTime-format movie (encoder, sample rate, channels, bit rate). Each edits the settings it
// is given and changes them only on OK.
#pragma once

#include <QDialog>
#include <QImage>

#include "main/media/MovieEncodeModule.h"

class QComboBox;
class QLineEdit;
class QSlider;

enum : int
{
    IDC_CODEC_ENCODER = 1801,
    IDC_CODEC_QUALITY = 1802,
    IDC_CODEC_RATE = 1803,
    IDC_CODEC_KEY_FRAMES = 1804,
    IDC_CODEC_DATA_RATE = 1805,
    IDC_CODEC_BIT_RATE = 1806,
    IDC_CODEC_SAMPLE_RATE = 1807,
    IDC_CODEC_CHANNELS = 1808,
    IDC_CODEC_PREVIEW = 1809,
};

// The QuickTime-format movie's video settings; preview (may be null) shows a picture of the
// movie at its frame size.
class CVideoCompressionDlg : public QDialog
{
    Q_OBJECT
public:
    CVideoCompressionDlg(movieencode::MovSettings& settings, const QImage& preview,
                         QWidget* parent);
    void accept() override;

private:
    movieencode::MovSettings& m_settings;
    QComboBox* m_encoder = nullptr;
    QSlider* m_quality = nullptr;
    QLineEdit* m_rate = nullptr;
    QLineEdit* m_keyFrames = nullptr;
    QLineEdit* m_dataRate = nullptr;
};

// The QuickTime-format movie's sound settings.
class CSoundCompressionDlg : public QDialog
{
    Q_OBJECT
public:
    CSoundCompressionDlg(movieencode::MovSettings& settings, QWidget* parent);
    void accept() override;

private:
    movieencode::MovSettings& m_settings;
    QComboBox* m_encoder = nullptr;
    QLineEdit* m_sampleRate = nullptr;
    QLineEdit* m_channels = nullptr;
    QLineEdit* m_bitRate = nullptr;
};

// The bit rate of an AVI video encoder, in kbit/s (0: the encoder's default).
class CVideoBitRateDlg : public QDialog
{
    Q_OBJECT
public:
    CVideoBitRateDlg(int& kbitPerSecond, QWidget* parent);
    void accept() override;

private:
    int& m_rate;
    QLineEdit* m_field = nullptr;
};
