/*
 * Turns a main window's bar arrangement into one stored value and back. Saving joins the bars'
 * object names and the window's state into bytes for the option; restoring decodes them, compares
 * the names with the window's present bars and only then hands the state to Qt. Encoder and
 * decoder must keep the same field order and stream version.
 */
#include "main/browser/ui/BrowserLayouts.h"

#include <QDataStream>
#include <QDockWidget>
#include <QIODevice>
#include <QMainWindow>
#include <QToolBar>

namespace {

constexpr quint32 kLayoutMagic = 0x4C424C31;  // "LBL1"
// Qt stores this number in the state and restoreState refuses another one, so raising it makes
// earlier layouts fail to restore.
constexpr int kStateVersion = 1;
// More bars than any frame has: a count above it marks damaged bytes.
constexpr quint32 kMaxBars = 256;

}  // namespace

QByteArray EncodeBarLayout(const QStringList& bars, const QByteArray& state)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kLayoutMagic << quint32(bars.size());
    for (const QString& bar : bars) out << bar;
    out << state;
    return bytes;
}

bool DecodeBarLayout(const QByteArray& bytes, QStringList& bars, QByteArray& state)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> count;
    // Checked before the loop, so a damaged count cannot drive it: 256 names pass, 257 are
    // refused.
    if (in.status() != QDataStream::Ok || magic != kLayoutMagic || count > kMaxBars) return false;
    QStringList names;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        in >> name;
        if (in.status() != QDataStream::Ok) return false;
        names << name;
    }
    QByteArray windowState;
    in >> windowState;
    // Bytes left after the state also count as damage. The caller's bars and state are set only
    // past this point, so a failed decode leaves them untouched.
    if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
    bars = names;
    state = windowState;
    return true;
}

QStringList BarNamesOf(const QMainWindow* window)
{
    QStringList names;
    for (const QDockWidget* bar : window->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
        names << bar->objectName();
    for (const QToolBar* bar : window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        names << bar->objectName();
    return names;
}

namespace {

bool ReadLayout(const BinaryOption& layout, QStringList& bars, QByteArray& state)
{
    std::string bytes;
    if (!ReadOption(layout, bytes)) return false;
    return DecodeBarLayout(QByteArray(bytes.data(), qsizetype(bytes.size())), bars, state);
}

}  // namespace

// True also for a stored value that would not decode.
bool HasBarLayout(const BinaryOption& layout)
{
    std::string bytes;
    return ReadOption(layout, bytes);
}

bool SaveBarLayout(QMainWindow* window, const BinaryOption& layout)
{
    const QByteArray bytes = EncodeBarLayout(BarNamesOf(window), window->saveState(kStateVersion));
    return WriteOption(layout, bytes.toStdString());
}

// The check runs one way: a layout naming A and B is usable in a window with A, B and C, but not
// in one with only A.
bool IsBarLayoutUsable(const QMainWindow* window, const BinaryOption& layout)
{
    QStringList bars;
    QByteArray state;
    if (!ReadLayout(layout, bars, state)) return false;
    const QStringList own = BarNamesOf(window);
    for (const QString& bar : bars)
        if (!own.contains(bar)) return false;
    return true;
}

bool RestoreBarLayout(QMainWindow* window, const BinaryOption& layout)
{
    if (!IsBarLayoutUsable(window, layout)) return false;
    QStringList bars;
    QByteArray state;
    if (!ReadLayout(layout, bars, state)) return false;
    return window->restoreState(state, kStateVersion);
}
