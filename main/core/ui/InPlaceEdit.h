// The edit field in which a name is changed in place (a thumbnail's file name). Alt+key
// presses are swallowed, so typing in it never triggers a menu or a dialog's mnemonic.
//
// Started with Start, the edit sits over the item's caption with the focus and the name's part
// before its extension selected. Enter, Tab and losing the focus (a click elsewhere) end it and
// hand the text to its caller, once; Escape and Cancel end it without a name. It deletes itself
// when it ends, so the caller keeps at most a QPointer to it.
#pragma once

#include <QLineEdit>
#include <QRect>
#include <QString>
#include <functional>

class CInPlaceEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CInPlaceEdit(QWidget* parent = nullptr);
    ~CInPlaceEdit() override;

    // Starts an edit of text over rect (in parent's co-ordinates) as a visible child of parent
    // with parent's font; alignment is a Qt::Alignment (the grid centres its captions). onEnd
    // receives the text when the edit is committed; it may destroy parent.
    static CInPlaceEdit* Start(QWidget* parent, const QRect& rect, int alignment,
                               const QString& text, std::function<void(const QString& name)> onEnd);
    // Ends the edit without reporting a name.
    void Cancel();

    // The arrow and page keys end the edit (with the name typed) even without Ctrl.
    void SetExitOnArrows(bool exit) { m_exitOnArrows = exit; }
    // The text the edit was started with.
    const QString& InitialText() const { return m_initialText; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Ends a started edit once: hides it, gives the focus back to the parent, reports the text
    // when commit is set, and deletes the edit.
    void Finish(bool commit);

    QString m_initialText;
    bool m_exitOnArrows = false;
    bool m_started = false;
    bool m_ended = false;
    std::function<void(const QString& name)> m_onEnd;
};
