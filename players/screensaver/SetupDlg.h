// The screensaver's set-up dialog: the show's name as its title, a line saying what made it and
// a link to the maker's home page, laid out from the program's own dialog resource.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class CqvHyperLink;

namespace players {

class CSetupDlg : public QDialog
{
    Q_OBJECT
public:
    // The dialog resource and the icon it shows.
    static constexpr uint32_t kDialogId = 129;
    static constexpr uint32_t kIconId = 128;
    static constexpr int kLinkId = 1000;

    // title: the show's name (empty for none).
    explicit CSetupDlg(const std::string& title, QWidget* parent = nullptr);

    CqvHyperLink* Link() const { return m_link; }

private:
    // Gives every text the room it needs in the dialog's font (see the definition).
    static void FitTexts(const std::vector<QWidget*>& controls, QSize& dialogSize);

    CqvHyperLink* m_link = nullptr;
};

}  // namespace players
