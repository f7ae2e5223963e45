// The IPTC sheet: the user reads and edits the IPTC fields of pictures on four pages
// (description, origin, organization, credits), with a preview of the current picture,
// Previous and Next to step through the list, and templates (".iptc" files) to save the
// fields and load them back. Every step and OK write the edits of the picture being left.
// Without a current picture the sheet edits all listed pictures at once: fields on which they
// differ stay undefined until typed into, and OK writes what was changed into each of them.
#pragma once

#include "main/core/UnsavedWork.h"
#include "main/core/ui/PropertySheet.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "main/metadata/iptc/IptcData.h"
#include "main/metadata/iptc/IptcFields.h"

class CImagePreview;
class CIptcDescriptionPage;
class CIptcOriginPage;
class CIptcOrganizationPage;
class CIptcCreditsPage;
class CStaticSeparator;
class QPushButton;

// Controls of the sheet's own column and button row.
enum : int
{
    IDC_IPTC_PREVIOUS = 1360,
    IDC_IPTC_NEXT = 1361,
    IDC_IPTC_LOAD_TEMPLATE = 1362,
    IDC_IPTC_SAVE_TEMPLATE = 1364,
    IDC_IPTC_PREVIEW = 1240,
};

class CIptcSheet : public CPropertySheet, public IUnsavedWork
{
    Q_OBJECT
public:
    explicit CIptcSheet(QWidget* parent);
    ~CIptcSheet() override;

    // The list, with the first entry exactly equal to path as the current picture (none when
    // no entry is).
    void SetFiles(const std::string& path, const std::vector<std::string>& files);
    // The list, no current picture: every listed picture is edited at once.
    void SetFiles(const std::vector<std::string>& files);

    // The current path; empty when there is none.
    std::string GetCurrentFile() const;
    const std::vector<std::string>& Files() const { return m_files; }

    IptcFields& Working() { return m_working; }
    const IptcFields& Loaded() const { return m_loaded; }

    void OnPrevious();
    void OnNext();
    void OnLoadTemplate();
    void OnSaveTemplate();

    // Fields changed and not yet written are work a quit would lose: the quit asks first.
    bool HasUnsavedWork() override;
    bool ConfirmDiscardForQuit() override;

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadCurrent();
    void LoadSelection();
    // Writes the working record into the current picture (or, without one, into every listed
    // picture); false when a write that was due failed (the user has been told, the edits
    // stay).
    bool ApplyChanges();

    std::vector<std::string> m_files;
    size_t m_current = 0;  // m_files.size(): no current picture
    CIptcData m_iptc;
    IptcFields m_loaded;
    IptcFields m_working;
    IptcFieldsMerge m_merge;
    std::set<int> m_undefined;

    CIptcDescriptionPage* m_description = nullptr;
    CIptcOriginPage* m_origin = nullptr;
    CIptcOrganizationPage* m_organization = nullptr;
    CIptcCreditsPage* m_credits = nullptr;
    QPushButton* m_previous = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_loadTemplate = nullptr;
    QPushButton* m_saveTemplate = nullptr;
    CStaticSeparator* m_previewLabel = nullptr;
    CStaticSeparator* m_templateLabel = nullptr;
    CImagePreview* m_preview = nullptr;
    char m_previousMnemonic = 0;
    char m_nextMnemonic = 0;
    // The quit has had its answer: the sheet closes without asking again.
    bool m_discardConfirmed = false;
    // Last, so that the sheet leaves the quit's list before any of it is taken down.
    CUnsavedWorkRegistration m_unsavedWork{this};
};

// Shows the sheet modally with path as the current picture; a path the list does not hold is
// put in front of it. An empty path shows all listed pictures at once.
void ShowIptcSheet(const std::string& path, const std::vector<std::string>& files, QWidget* owner);
