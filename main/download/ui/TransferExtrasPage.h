// The download extras page of the preferences: the artist and copyright the transfer engine
// writes into every downloaded picture, whether files downloaded once are skipped, the file
// names that are never downloaded, and forgetting which files were downloaded.
#pragma once

#include <string>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/ui/PrefsSheet.h"

class QCheckBox;
class QTreeWidget;

class CMiscDownloadPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2085,
        IDC_EXCLUSIONS = 1018,
        IDC_REMOVE_EXCLUSION = 1028,
        IDC_CLEAR_HISTORY = 1029,
        IDC_ADD_EXCLUSION = 1057,
        IDC_EXCLUSIONS_SECTION = 1189,
        IDC_PICTURE_TEXTS_SECTION = 1414,
        IDC_EXIF_COPYRIGHT = 1655,
        IDC_FILL_ARTIST = 1733,
        IDC_EXIF_ARTIST = 1734,
        IDC_FILL_COPYRIGHT = 1736,
        IDC_SKIP_TRANSFERRED = 1804,
    };

    // Loads the settings and the exclusion list and builds the page.
    explicit CMiscDownloadPage(QWidget* parent = nullptr);

    // Writes the settings and the exclusion list, ended by an empty entry.
    void OnOK() override;

    // The exclusion masks as the list shows them, in order.
    std::vector<std::string> Exclusions() const;

    // The exclusion masks stored in "Transfer"/"Exclusion 1", "Exclusion 2", ... up to the
    // first empty one.
    static std::vector<std::string> LoadExclusions();
    // Stores the masks from "Exclusion 1" on and an empty value right after the last, which
    // ends the list for every reader.
    static void SaveExclusions(const std::vector<std::string>& masks);

private:
    void BuildControls();
    void DoDataExchange(bool save);
    void UpdateControls();
    void OnAddExclusion();
    void OnRemoveExclusion();
    void OnClearHistory();

    CqvSerializer m_settings;
    bool m_fillExifArtist = false;
    bool m_fillExifCopyright = false;
    std::string m_exifArtist;
    std::string m_exifCopyright;
    QTreeWidget* m_exclusions = nullptr;
    bool m_recordAlreadyTransfered = false;

    QCheckBox* m_fillArtistBox = nullptr;
    QCheckBox* m_fillCopyrightBox = nullptr;
};
