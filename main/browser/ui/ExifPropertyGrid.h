// The browser's shooting-data bar: a property grid of collapsible sections, each a list of
// name and value rows. Sections are reached by handles that stay valid until the grid is
// emptied or the section removed.
#pragma once

#include <QTreeWidget>
#include <map>

class CExifPropertyGrid : public QTreeWidget
{
    Q_OBJECT
public:
    explicit CExifPropertyGrid(QWidget* parent = nullptr);

    // Removes every section.
    void ResetContents();
    // Appends a section titled title; its handle.
    int AddSection(const QString& title);
    // Appends a read-only text row to the section; false for an unknown handle.
    bool AddTextItem(int section, const QString& name, const QString& value);
    int ItemCount(int section) const;
    void RemoveSection(int section);
    bool HasSection(int section) const;
    void SetCollapsed(int section, bool collapsed);
    bool IsCollapsed(int section) const;
    // The width of the names' column.
    int GutterWidth() const;
    void SetGutterWidth(int width);
    // The value of the first row of that name in any section; empty when none.
    QString FindValue(const QString& name) const;

signals:
    // The user opened or closed a section, or moved the gutter.
    void layoutChangedByUser();

private:
    QTreeWidgetItem* Section(int section) const;

    std::map<int, QTreeWidgetItem*> m_sections;
    int m_nextHandle = 0;
    bool m_bFilling = false;
};
