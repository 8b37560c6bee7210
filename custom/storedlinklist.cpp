/*
 * Reads the stored links and retries while a reading is cut short. The first load, readAgain and
 * the timer share read, which sets m_complete and starts or stops the timer. Only readAgain emits
 * readInFull; the caller of load takes the links from its return value.
 */
#include "custom/storedlinklist.h"

#include <QDebug>
#include <QTimer>

#include <utility>

StoredLinkList::StoredLinkList(std::function<bool()> idle, QObject *parent)
    : QObject(parent)
    , m_idle(std::move(idle))
    , m_timer(new QTimer(this))
{
    // Tests shorten the interval through the timer's name.
    m_timer->setObjectName(QStringLiteral("linkRereadTimer"));
    m_timer->setInterval(kRereadIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_idle())
            readAgain();
    });
}

productstore::LinkList StoredLinkList::load()
{
    return read();
}

bool StoredLinkList::readAgain()
{
    if (m_complete)
        return true;
    const productstore::LinkList list = read();
    if (m_complete) {
        qDebug() << "stored_links_read_again" << list.links.size();
        Q_EMIT readInFull(list.links);
    }
    return m_complete;
}

productstore::LinkList StoredLinkList::read()
{
    productstore::LinkList list = productstore::readLinkList();
    m_complete = list.read != productstore::ListRead::Interrupted;
    // Starting a running timer would begin its interval anew, so an active one is left alone.
    if (m_complete)
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
    return list;
}
