/*
 * Builds three small forms over encoder settings that belong to the caller. Each constructor
 * copies the current values into its controls, and accept writes them back through the reference
 * the dialog keeps, so a cancelled dialog changes nothing. The caller's settings must therefore
 * outlive the dialog. The encoder lists are asked from the encoding module while a dialog is being
 * built, and the stored encoder stays selectable even when the module does not list it.
 */
#include "main/media/ui/CodecSettingsDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QDoubleValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QDialogButtonBox>
#include <QVBoxLayout>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/OkCancelButtons.h"
#include "resources/TextIds.h"

namespace {

constexpr int kCodecDlgIcon = 500;
constexpr int kPreviewSide = 160;

// Collects the names through a plain function callback: the lambda captures nothing, and the
// vector travels as the user pointer instead. The callers pass kind 0 for video and 1 for sound.
// When the module does not load, the list is empty.
std::vector<std::string> Encoders(int kind)
{
    std::vector<std::string> names;
    if (const movieencode::Api* api = movieencode::LoadModule())
        api->listEncoders(
            kind, "mov",
            [](const char* name, void* user) {
                static_cast<std::vector<std::string>*>(user)->push_back(name);
            },
            &names);
    return names;
}

// A stored name the module does not list is put on top and selected, so that pressing OK writes
// the same name back. An empty stored name inserts nothing; Qt then keeps the first listed encoder
// current, and OK stores that one.
QComboBox* EncoderCombo(QWidget* parent, int kind, const char* current)
{
    auto* combo = new QComboBox(parent);
    SetControlId(combo, IDC_CODEC_ENCODER);
    for (const std::string& name : Encoders(kind)) combo->addItem(QString::fromStdString(name));
    const int at = combo->findText(current);
    if (at >= 0)
        combo->setCurrentIndex(at);
    else if (current[0] != '\0') {
        combo->insertItem(0, current);
        combo->setCurrentIndex(0);
    }
    return combo;
}

QLineEdit* NumberField(QWidget* parent, int id, const QString& value, bool decimals = false)
{
    auto* field = new QLineEdit(value, parent);
    SetControlId(field, id);
    if (decimals)
        field->setValidator(new QDoubleValidator(0, 1000, 3, field));
    else
        field->setValidator(new QIntValidator(0, 1000000000, field));
    return field;
}

// N is deduced from the target array, so the copy fits whatever its size: a longer name is cut to
// N - 1 bytes and still ends in a zero. With N = 8, "libvorbis" is stored as "libvorb".
template <size_t N>
void SetName(char (&target)[N], const QString& value)
{
    std::snprintf(target, N, "%s", value.toStdString().c_str());
}

void Frame(QDialog* dialog, uint32_t titleId)
{
    dialog->setWindowTitle(ResText(titleId));
    dialog->setWindowIcon(ResIcon(kCodecDlgIcon));
}

}  // namespace

CVideoCompressionDlg::CVideoCompressionDlg(movieencode::MovSettings& settings,
                                           const QImage& preview, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    Frame(this, IDS_VIDEO_CODEC_SETTINGS_TITLE);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_encoder = EncoderCombo(this, 0, settings.videoCodec);
    form->addRow(ResText(IDS_VIDEO_CODEC_LABEL), m_encoder);
    m_quality = new QSlider(Qt::Horizontal, this);
    SetControlId(m_quality, IDC_CODEC_QUALITY);
    m_quality->setRange(0, 100);
    m_quality->setValue(settings.quality);
    form->addRow(ResText(IDS_VIDEO_QUALITY_LABEL), m_quality);
    m_rate = NumberField(this, IDC_CODEC_RATE, QString::number(settings.frameRate), true);
    form->addRow(ResText(IDS_VIDEO_RATE_LABEL), m_rate);
    m_keyFrames = NumberField(this, IDC_CODEC_KEY_FRAMES, QString::number(settings.keyFrameRate));
    form->addRow(ResText(IDS_VIDEO_KEY_FRAMES_LABEL), m_keyFrames);
    // The field shows the stored rate divided by 1024, and accept multiplies it back: 204800
    // appears as 200. The integer division drops a remainder below 1024.
    m_dataRate = NumberField(this, IDC_CODEC_DATA_RATE, QString::number(settings.dataRate / 1024));
    form->addRow(ResText(IDS_VIDEO_DATA_RATE_LABEL), m_dataRate);
    layout->addLayout(form);
    auto* picture = new QLabel(this);
    SetControlId(picture, IDC_CODEC_PREVIEW);
    picture->setFixedSize(kPreviewSide, kPreviewSide);
    picture->setAlignment(Qt::AlignCenter);
    // Without a picture the label stays empty but keeps its fixed size, so the form looks the
    // same. A 640 x 480 picture is scaled to 160 x 120 and centred.
    if (!preview.isNull())
        picture->setPixmap(QPixmap::fromImage(preview.scaled(
            kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    layout->addWidget(MakeOkCancelButtons(this));
}

// The settings are written before the base class ends the dialog, so the caller finds the new
// values as soon as exec returns.
void CVideoCompressionDlg::accept()
{
    SetName(m_settings.videoCodec, m_encoder->currentText());
    m_settings.quality = m_quality->value();
    m_settings.frameRate = m_rate->text().toDouble();
    m_settings.keyFrameRate = m_keyFrames->text().toInt();
    m_settings.dataRate = m_dataRate->text().toInt() * 1024;
    QDialog::accept();
}

CSoundCompressionDlg::CSoundCompressionDlg(movieencode::MovSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    Frame(this, IDS_VIDEO_SOUND_SETTINGS_TITLE);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_encoder = EncoderCombo(this, 1, settings.audioCodec);
    form->addRow(ResText(IDS_VIDEO_CODEC_LABEL), m_encoder);
    m_sampleRate = NumberField(this, IDC_CODEC_SAMPLE_RATE, QString::number(settings.sampleRate));
    form->addRow(ResText(IDS_VIDEO_SAMPLE_RATE_LABEL), m_sampleRate);
    m_channels = NumberField(this, IDC_CODEC_CHANNELS, QString::number(settings.channels));
    // Takes the place of the wide range NumberField installed, so that only 0 to 2 can be typed.
    m_channels->setValidator(new QIntValidator(0, 2, m_channels));
    form->addRow(ResText(IDS_VIDEO_CHANNELS_LABEL), m_channels);
    m_bitRate = NumberField(this, IDC_CODEC_BIT_RATE, QString::number(settings.audioBitRate));
    form->addRow(ResText(IDS_VIDEO_SOUND_BIT_RATE_LABEL), m_bitRate);
    layout->addLayout(form);
    layout->addWidget(MakeOkCancelButtons(this));
}

void CSoundCompressionDlg::accept()
{
    SetName(m_settings.audioCodec, m_encoder->currentText());
    m_settings.sampleRate = m_sampleRate->text().toInt();
    // The upper limit is applied again because the validator does not touch the initial text:
    // stored settings with 6 channels show 6, and OK turns that into 2.
    m_settings.channels = std::min(2, m_channels->text().toInt());
    m_settings.audioBitRate = m_bitRate->text().toInt();
    QDialog::accept();
}

CVideoBitRateDlg::CVideoBitRateDlg(int& kbitPerSecond, QWidget* parent)
    : QDialog(parent), m_rate(kbitPerSecond)
{
    Frame(this, IDS_VIDEO_CODEC_SETTINGS_TITLE);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_field = NumberField(this, IDC_CODEC_BIT_RATE, QString::number(kbitPerSecond));
    form->addRow(ResText(IDS_VIDEO_BIT_RATE_LABEL), m_field);
    layout->addLayout(form);
    layout->addWidget(MakeOkCancelButtons(this));
}

void CVideoBitRateDlg::accept()
{
    // The caller's variable changes only here; an emptied field gives 0, which leaves the rate to
    // the encoder.
    m_rate = m_field->text().toInt();
    QDialog::accept();
}
