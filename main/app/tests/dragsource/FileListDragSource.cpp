// A second program for the browser's drop test on a real display: it lists the files given on
// its command line, one row of 40 pixels each, and lets the user drag a row out as a file
// (text/uri-list), the way a file manager does. The outcome of every drag is printed on a line
// of its own ("copy", "move", "link" or "ignore"), so that a test can tell an accepted drop from
// a refused one.
//   lumbra_file_list_drag_source <file>...
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDrag>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr int kRowHeight = 40;
// How long the target may take to answer a drop: it copies or moves the file first.
constexpr int kFinishedWaitMs = 10000;

const char* ActionName(Qt::DropAction action)
{
    switch (action) {
        case Qt::CopyAction:
            return "copy";
        case Qt::MoveAction:
            return "move";
        case Qt::LinkAction:
            return "link";
        default:
            return "ignore";
    }
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The drop target's own answer. Qt's drag on X11 returns the action of the target's last
// status message, also when the target then refuses the drop; the target's XdndFinished
// message says whether it took the drop and with which action.
class FinishedWatch : public QAbstractNativeEventFilter
{
public:
    explicit FinishedWatch(xcb_connection_t* connection)
        : m_finished(Atom(connection, "XdndFinished")),
          m_copy(Atom(connection, "XdndActionCopy")),
          m_move(Atom(connection, "XdndActionMove")),
          m_link(Atom(connection, "XdndActionLink"))
    {
    }

    void Reset() { m_answer.reset(); }
    const std::optional<Qt::DropAction>& Answer() const { return m_answer; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->type != m_finished) return false;
        const bool accepted = client->data.data32[1] & 1;
        const xcb_atom_t action = client->data.data32[2];
        if (!accepted)
            m_answer = Qt::IgnoreAction;
        else if (action == m_move)
            m_answer = Qt::MoveAction;
        else if (action == m_link)
            m_answer = Qt::LinkAction;
        else
            m_answer = action == m_copy ? Qt::CopyAction : Qt::IgnoreAction;
        return false;
    }

private:
    xcb_atom_t m_finished, m_copy, m_move, m_link;
    std::optional<Qt::DropAction> m_answer;
};

class FileList : public QListWidget
{
public:
    FileList(const QStringList& paths, FinishedWatch* watch) : m_watch(watch)
    {
        setWindowTitle("File List Drag Source");
        setDragEnabled(true);
        setDragDropMode(QAbstractItemView::DragOnly);
        setSelectionMode(QAbstractItemView::SingleSelection);
        setFrameShape(QFrame::NoFrame);
        for (const QString& path : paths) {
            auto* item = new QListWidgetItem(QFileInfo(path).fileName(), this);
            item->setData(Qt::UserRole, QFileInfo(path).absoluteFilePath());
            item->setSizeHint(QSize(200, kRowHeight));
        }
    }

protected:
    // A file manager offers every action and proposes a copy; the target chooses.
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem* item = currentItem();
        if (!item) return;
        auto* files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(item->data(Qt::UserRole).toString())});
        auto* drag = new QDrag(this);
        drag->setMimeData(files);
        m_watch->Reset();
        const Qt::DropAction result =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        // The target answers a drop after the drag has ended here; a drag let go nowhere
        // gets no answer.
        if (result != Qt::IgnoreAction) {
            QDeadlineTimer deadline(kFinishedWaitMs);
            while (!m_watch->Answer() && !deadline.hasExpired())
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        std::printf("%s\n", ActionName(m_watch->Answer().value_or(Qt::IgnoreAction)));
        std::fflush(stdout);
    }

private:
    FinishedWatch* m_watch;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList paths = QApplication::arguments();
    paths.removeFirst();
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (paths.isEmpty() || !x11) {
        std::fprintf(stderr, "usage: lumbra_file_list_drag_source <file>... (on an X display)\n");
        return 2;
    }
    FinishedWatch watch(x11->connection());
    app.installNativeEventFilter(&watch);
    FileList list(paths, &watch);
    list.resize(240, kRowHeight * int(paths.size()) + 20);
    list.show();
    return app.exec();
}
