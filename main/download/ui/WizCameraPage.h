// The wizard's camera page: finds the user's camera (a memory card, a Canon camera, a camera on
// USB, a serial-protocol camera on USB or a serial port), and on Finish writes the camera type
// and reports the camera to the maker's web service.
#pragma once

#include <QWizardPage>
#include <memory>
#include <string>

#include "main/download/ui/DownloadPrompts.h"

class CWizard;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

// The maker's web service: the setting "General"/"Web Service" (the product page's host by
// default) followed by path.
std::string WebServiceAddress(const std::string& path);
// The address that reports a camera: "lumbra/addcam.php?make=..&model=..". Make and model are
// trimmed; a model that starts with the make and a further character loses the make and that
// character. Every byte but letters, digits and "-._~" is percent-encoded, so a blank becomes
// "%20" and "&", "#" or "=" in a name cannot change the query. Empty when make or model is empty.
std::string CameraReportAddress(const std::string& make, const std::string& model);
// Requests the address with 3-second time-outs, waiting in a local event loop that leaves user
// input queued; the answer is not read and every failure is ignored.
void SendCameraReport(const std::string& address);

class CWizCameraPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizCameraPage(CWizard* wizard);
    ~CWizCameraPage() override;

    // -1 while no camera was chosen, else a "Camera"/"Type" value.
    int CameraType() const { return m_cameraType; }
    int SerialPort() const { return m_serialPort; }
    const std::string& Make() const { return m_make; }
    const std::string& Model() const { return m_model; }
    bool ReportCamera() const;

    // The page became current: the previous detection is forgotten.
    void OnSetActive();
    bool validatePage() override;
    int nextId() const override;

    // Finish step 1: the camera type and port, when a camera was chosen.
    void FinishCameraType();
    // Finish step 5: the report and the compatibility page, when asked for.
    void FinishReport();

    void OnDetect();
    void OnSearchPorts();

private:
    bool FindMemoryCard();
    bool FindCanonCamera();
    bool FindUsbCamera();
    enum class SerialProbe
    {
        Found,
        NotFound,
        Cancelled,  // the user pressed Cancel on the status window
    };
    // Whether a serial-protocol camera answers on the port (0 USB, 1 to 4 COM1 to COM4).
    SerialProbe ProbeSerialCamera(int port, const std::string& portName);
    // A search the user cancelled ends without a word.
    void SearchCancelled();
    void SetStatus(const std::string& text);
    void EnableSearch(bool enable);
    void NoCameraFound();
    // A camera was accepted: take it and go on to the next page.
    void Choose(int type, int port);

    CWizard* m_wizard;
    QLabel* m_status;
    QProgressBar* m_animation;
    QPushButton* m_detect;
    QPushButton* m_searchPorts;
    QCheckBox* m_report;
    // Answers the back-ends' questions and shows their progress while a camera is probed.
    CDownloadPrompts m_prompts;
    int m_cameraType = -1;
    int m_serialPort = 0;
    std::string m_make;
    std::string m_model;
};
