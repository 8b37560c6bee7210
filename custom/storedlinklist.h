#pragma once

#include "core/productstore.h"

#include <QList>
#include <QObject>

#include <functional>

class QTimer;

// The custom tab's stored links as last read, and whether that reading got
// all of them. A list that another program's lock cut short is read again
// before each change and every 30 s while idle, until a reading gets it all:
// a change made from a part of the list could lose the rest (clearing it
// would delete rows the user never saw). A damaged file's list is what can be
// read; reading it again gives no more, so it is not waited for.
class StoredLinkList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(StoredLinkList)

public:
    static constexpr int kRereadIntervalMs = 30000;

    // idle says whether the timer's reading may replace the rows now.
    explicit StoredLinkList(std::function<bool()> idle, QObject *parent = nullptr);

    // The first reading, at start.
    productstore::LinkList load();
    // Whether the last reading got all there is to get.
    bool complete() const { return m_complete; }

public Q_SLOTS:
    // Reads again when the last reading was cut short, and says so through
    // readInFull when this one gets every row. True when the list is whole.
    bool readAgain();

Q_SIGNALS:
    void readInFull(const QList<productstore::StoredLink> &links);

private:
    productstore::LinkList read();

    std::function<bool()> m_idle;
    QTimer *m_timer = nullptr;
    bool m_complete = true;
};
