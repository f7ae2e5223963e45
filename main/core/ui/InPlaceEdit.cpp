#include "main/core/ui/InPlaceEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <algorithm>

namespace {

bool EndsByArrow(int key)
{
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            return false;
    }
}

bool EndsEdit(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
           key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

}  // namespace

CInPlaceEdit::CInPlaceEdit(QWidget* parent) : QLineEdit(parent) {}

CInPlaceEdit::~CInPlaceEdit() = default;

CInPlaceEdit* CInPlaceEdit::Start(QWidget* parent, const QRect& rect, int alignment,
                                  const QString& text,
                                  std::function<void(const QString& name)> onEnd)
{
    auto* edit = new CInPlaceEdit(parent);
    edit->m_initialText = text;
    edit->m_onEnd = std::move(onEnd);
    edit->m_started = true;
    edit->setAlignment(Qt::Alignment(alignment));
    edit->setText(text);

    // The caption's rectangle may be lower than one line of the parent's font: the edit grows
    // downwards to show a whole line, but never beyond the parent's bottom.
    QRect area = rect;
    const int lineHeight = edit->sizeHint().height();
    if (area.height() < lineHeight) area.setHeight(lineHeight);
    if (parent && area.bottom() > parent->rect().bottom())
        area.moveBottom(std::max(rect.bottom(), parent->rect().bottom()));
    edit->setGeometry(area);

    // The name without its extension is what is usually changed; a name without one (or one
    // whose only point starts it, a hidden file) is selected whole.
    const qsizetype point = text.lastIndexOf(QLatin1Char('.'));
    if (point > 0)
        edit->setSelection(0, int(point));
    else
        edit->selectAll();
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    return edit;
}

void CInPlaceEdit::Cancel()
{
    if (m_started) {
        Finish(false);
        return;
    }
    setText(m_initialText);
}

void CInPlaceEdit::Finish(bool commit)
{
    if (m_ended) return;
    m_ended = true;
    const QString name = text();
    // Taken out first: the call may destroy the parent and with it this edit.
    std::function<void(const QString&)> onEnd = std::move(m_onEnd);
    m_onEnd = nullptr;
    QWidget* parent = parentWidget();
    // Hiding moves the focus away; m_ended keeps that focus loss from reporting again.
    if (parent && hasFocus()) parent->setFocus(Qt::OtherFocusReason);
    hide();
    deleteLater();
    if (commit && onEnd) onEnd(name);
}

bool CInPlaceEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // An Alt+character press counts as handled here and goes no further.
        if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty()) {
            key->accept();
            return true;
        }
        // Enter, Esc and Tab belong to a running edit, not to a window's shortcut, default
        // button or focus chain.
        if (m_started && !m_ended && EndsEdit(key->key())) {
            if (event->type() == QEvent::ShortcutOverride) {
                key->accept();
                return true;
            }
            keyPressEvent(key);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event)
{
    if (m_started && !m_ended) {
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            event->accept();
            setText(m_initialText);
            Finish(false);
            return;
        }
        if (EndsEdit(key) ||
            (EndsByArrow(key) && (m_exitOnArrows || (event->modifiers() & Qt::ControlModifier)))) {
            event->accept();
            Finish(true);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The field's own context menu takes the focus for a moment; that is no end of the edit.
    if (m_started && !m_ended && event->reason() != Qt::PopupFocusReason) Finish(true);
}
