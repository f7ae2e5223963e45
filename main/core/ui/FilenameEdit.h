// A read-only field that shows a path shortened to its width, with the whole path as its
// tooltip, and the data exchange that gives the dialog the whole path back.
#pragma once

#include <QFontMetrics>
#include <QLineEdit>
#include <string>

class CDataExchange;

class CFilenameEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CFilenameEdit(QWidget* parent = nullptr);

    // Keeps the path, shows it shortened to the present width (not again when the field
    // changes size) and puts the whole path into the tooltip.
    void SetPath(const std::string& path);
    // The path chosen or typed: while the field has the focus it shows the whole path, and what
    // the user types there becomes the path.
    const std::string& GetPath() const { return m_path; }

    // The width the text may take inside the field.
    int TextWidth() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowWhole();

    std::string m_path;
};

// The path shortened to fit the width: the start of the folder part, "...", then the file
// name; a name that alone is too wide loses its end. A path that fits is returned as it is.
QString CompactPath(const QString& path, const QFontMetrics& metrics, int width);

// Loading shows the path; saving gives the whole path, never the shortened text. A plain
// line edit in place of a CFilenameEdit works too: it keeps the whole path beside its text.
bool DDX_FilenameEdit(CDataExchange& dx, int controlId, std::string& path);
