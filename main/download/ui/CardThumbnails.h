// Thumbnails of the files of a card or folder, made on the thread pool so that a slow file (a
// raw file's preview, a movie's frame) never holds up the window that shows them. Only files
// read straight from a card or folder go this way: a camera back-end serves one request at a
// time and is asked in line.
#pragma once

#include <QImage>
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CCardThumbnails
{
public:
    using Maker = std::function<QImage(const std::string& path)>;
    using Done = std::function<void(uint64_t ticket, const QImage& image)>;

    // Results reach done on receiver's thread, through receiver's event queue. The object
    // belongs to receiver (a member of it, or of one of its members), so that it goes with it;
    // a result that arrives after it is gone is dropped.
    CCardThumbnails(QObject* receiver, Done done);
    ~CCardThumbnails();
    CCardThumbnails(const CCardThumbnails&) = delete;
    CCardThumbnails& operator=(const CCardThumbnails&) = delete;

    // Starts making path's thumbnail; the ticket names its result.
    uint64_t Start(const std::string& path);
    // Requests whose result has not come back yet.
    size_t Running() const { return m_running; }
    // What makes a thumbnail on the worker thread: CTransfererDOS::MakeThumbnail unless set.
    void SetMaker(Maker maker);

private:
    struct Link;

    void Finish(uint64_t ticket, const QImage& image);

    std::shared_ptr<Link> m_link;
    Done m_done;
    Maker m_maker;
    uint64_t m_nextTicket = 0;
    size_t m_running = 0;
};
