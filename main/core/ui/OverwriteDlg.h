// The question asked when a copied file would replace one that already exists: overwrite or
// skip this file or every later one, or stop the transfer. The copy loop acts on the code.
#pragma once

#include <QDialog>
#include <Qt>
#include <cstdint>
#include <string>

class QLabel;
class QPushButton;

inline constexpr int IDD_OVERWRITE = 2020;
inline constexpr int IDC_OVERWRITE_QUESTION = 1020;
// The buttons OK (1), No (7) and Cancel (2) carry the message-box numbers; these two are ours.
inline constexpr int IDC_OVERWRITE_YES_TO_ALL = 32787;
inline constexpr int IDC_OVERWRITE_NO_TO_ALL = 32788;

// Codes of COverwriteDlg::AskChoice.
enum OverwriteChoice : int
{
    OVERWRITE_THIS = 0,       // overwrite this file
    OVERWRITE_ALL = 1,        // overwrite this and every later existing file
    OVERWRITE_SKIP = 2,       // skip this file
    OVERWRITE_SKIP_ALL = 3,   // skip this and every later existing file
    OVERWRITE_STOP_COPY = 4,  // skip this file and end the transfer
};

class COverwriteDlg : public QDialog
{
    Q_OBJECT
public:
    explicit COverwriteDlg(QWidget* parent = nullptr);

    // Builds the question for the destination file (its name and extension are shown).
    void SetFiles(const std::string& destination, bool readOnly);
    const std::string& Question() const { return m_question; }

    // Shows the question modally and returns the code of the button that closed it; the
    // window's close box and Escape count as Cancel, and Enter as No.
    int AskChoice();

    // The question format with its one string placeholder replaced by the argument and "%%"
    // read as "%". Any other '%' sequence stays as it is, so a faulty language text can only
    // give a wrong-looking question, never read arguments that were not passed.
    static std::string FormatQuestion(const std::string& format, const std::string& argument);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A letter typed alone answers as its button's access key, as in the message boxes.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnCommand(int code);
    void OnNo();

    std::string m_question;
    int m_result = OVERWRITE_STOP_COPY;
    QLabel* m_questionLabel = nullptr;
    QPushButton* m_noButton = nullptr;
    // Modifiers of the last mouse or key event that reached the No button: a click carries the
    // keys held at that moment even when they never reached the application's own state.
    Qt::KeyboardModifiers m_noButtonModifiers;
};
