#include "main/download/ui/CardThumbnails.h"

#include <QThreadPool>
#include <mutex>

#include "main/download/TransfererDOS.h"

// What a running request needs of its owner: the receiver, cleared when the owner goes.
struct CCardThumbnails::Link
{
    std::mutex mutex;
    QObject* receiver = nullptr;
    CCardThumbnails* owner = nullptr;
};

CCardThumbnails::CCardThumbnails(QObject* receiver, Done done)
    : m_link(std::make_shared<Link>()),
      m_done(std::move(done)),
      m_maker(&CTransfererDOS::MakeThumbnail)
{
    m_link->receiver = receiver;
    m_link->owner = this;
}

CCardThumbnails::~CCardThumbnails()
{
    std::lock_guard lock(m_link->mutex);
    m_link->receiver = nullptr;
    m_link->owner = nullptr;
}

void CCardThumbnails::SetMaker(Maker maker)
{
    m_maker = maker ? std::move(maker) : Maker(&CTransfererDOS::MakeThumbnail);
}

uint64_t CCardThumbnails::Start(const std::string& path)
{
    const uint64_t ticket = ++m_nextTicket;
    ++m_running;
    QThreadPool::globalInstance()->start([link = m_link, maker = m_maker, path, ticket] {
        QImage image;
        try {
            image = maker(path);
        } catch (...) {
            image = QImage();  // a file that cannot be read shows the placeholder
        }
        std::lock_guard lock(link->mutex);
        if (!link->receiver) return;
        // Delivered only while the receiver lives; the owner goes with it.
        QMetaObject::invokeMethod(
            link->receiver,
            [link, ticket, image] {
                if (link->owner) link->owner->Finish(ticket, image);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void CCardThumbnails::Finish(uint64_t ticket, const QImage& image)
{
    if (m_running > 0) --m_running;
    if (m_done) m_done(ticket, image);
}
