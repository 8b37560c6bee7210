#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

class QTimer;

#include "browser/httptransfers.h"

// Anonymous GETs of the pages and pictures the tool only reads, over libcurl
// (see HttpTransfers). Nothing here carries the signed-in session: no cookie
// is kept, no redirect is followed and the HTTP status is not looked at, so
// the caller always gets the body the server sent for exactly the address it
// asked for. Only http and https addresses are fetched; any other (file:,
// data:, ftp:, a bare path) gives nothing, without any I/O.
namespace pagefetcher {

constexpr int kHtmlTimeoutMs = 5000;
// A stalled picture must not hold its caller for ever.
constexpr int kImageTimeoutMs = 10000;
// Limits on what one body may hold. A listing page is a few hundred kilobytes;
// the limits only keep a broken or hostile server from filling memory.
constexpr qint64 kMaxHtmlBytes = 32 * 1024 * 1024;
// One product's page, read without the session (the watch, the details): it
// is far smaller than a listing, and one that reaches this size is a broken
// or hostile page whose read fails. A read cut off at the cap cannot be told
// from a page that ends there, so the cap itself already fails: the reads
// keep at most kMaxProductPageReadBytes.
constexpr qint64 kMaxProductPageBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxProductPageReadBytes = kMaxProductPageBytes - 1;
constexpr qint64 kMaxImageBytes = 4 * 1024 * 1024;
// A picture is refused before decoding when either side is longer: a small
// PNG can claim a size that decodes to gigabytes.
constexpr int kMaxImageSide = 4096;

// What a body means as page text: UTF-8 up to the first NUL byte.
QString decodePageBody(const QByteArray &body);

// Tells the budget of address's host how it answered (see SiteReadBudget):
// every anonymous reader reports each answer it gets.
void noteSiteAnswer(const QString &address, const HttpTransfers::Result &result);
// Takes a moment of the start-up share (product details) of address's
// host and returns it; when there is none yet, starts retry, a single-shot
// timer, for when there may be one, and returns nothing. An address that is
// no web address is never read, so costs nothing. The read's end is told
// with endStartupRead(address, the moment).
std::optional<qint64> takeStartupRead(const QString &address, QTimer *retry);
void endStartupRead(const QString &address, qint64 startedMs);
// Takes one of the picture slots of address's host (kPicturesPerHost, none
// while the host is held); when there is none, starts retry for a moment
// when there may be one, and returns false. A taken slot is given back with
// endPictureRead. An address that is no web address takes none.
bool takePictureSlot(const QString &address, QTimer *retry);
void endPictureRead(const QString &address);
// Waits out the hold of address's host: true when it is not held, else
// starts retry for when it may be read again and returns false.
bool hostFree(const QString &address, QTimer *retry);

// A page read for what it lists, and whether it could be read at all.
struct PageText
{
    QString text; // the body as decodePageBody gives it
    // Nothing of the page came: no connection, no byte of the body within
    // kHtmlTimeoutMs (a stall, or a cut before the first byte), or an error
    // status (4xx, 5xx), whose body is the server's own page. A page cut off
    // after part of its body has arrived has been read as far as it came.
    bool failed = false;
};

// One GET in the background over a connection of its own, which is closed
// when the read ends. done gets what arrived within timeoutMs (the part
// received so far when the deadline ends the transfer), at most maxBytes of
// it, whatever the HTTP status; its complete tells whether the whole body
// arrived with a success status (2xx, or a 3xx that was not followed). done is
// called once, later from the event loop of context's thread and never inside
// this call. The read belongs to context: once context is destroyed the
// transfer ends and done is never called.
using ReadDone = std::function<void(const HttpTransfers::Result &)>;
void readBytes(const QString &address, int timeoutMs, qint64 maxBytes, QObject *context, ReadDone done);

// Reads a list page, within kHtmlTimeoutMs and kMaxHtmlBytes; as readBytes
// otherwise.
void readPage(const QString &address, QObject *context, std::function<void(const PageText &)> done);
// What readPage makes of a read's result.
PageText pageTextOf(const HttpTransfers::Result &result);

// The decoded picture, as readBytes reads it; a null image when the whole
// body did not arrive within timeoutMs, came with an error status, was larger
// than kMaxImageBytes or is not a picture. The picture is decoded on the
// thread pool, so a large one does not hold the event loop. maxSize: see
// decodeImage.
void readImage(const QString &address, QObject *context, std::function<void(const QImage &)> done,
    const QSize &maxSize = QSize(), int timeoutMs = kImageTimeoutMs);

// Decodes a picture whose size, read from its header, is at most
// kMaxImageSide on either side; a null image otherwise or when the size cannot
// be read. With a valid maxSize a larger picture is decoded straight to the
// largest size that fits into it, keeping its proportions (a thumbnail at its
// display size).
QImage decodeImage(const QByteArray &bytes, const QSize &maxSize = QSize());

// Downloads pictures in the background, at most maxInFlight at a time, in the
// order they were queued, each within timeoutMs and kMaxImageBytes. Each
// picture ends with imageReady (a null image when it failed); idle follows
// once nothing is queued or running. The downloads share connections, never
// cookies, and follow no redirect. Pictures are decoded on the thread pool,
// so a large one does not hold the event loop. As a browser loads a page's
// pictures, at most kPicturesPerHost of one host load at once, whichever
// queue asked for them, outside the read shares; they wait only while the
// host is held (429, 503).
class ImageQueue final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ImageQueue)

public:
    explicit ImageQueue(QObject *parent = nullptr, int maxInFlight = 6, int timeoutMs = kImageTimeoutMs);
    ~ImageQueue() override;

    // maxSize: the size the picture is shown at (see decodeImage); none
    // decodes it whole.
    void enqueue(quint64 id, const QString &address, const QSize &maxSize = QSize());
    // Drops every waiting and running download without reporting them.
    void clear();

    int pendingCount() const;
    bool isIdle() const { return pendingCount() == 0; }

Q_SIGNALS:
    void imageReady(quint64 id, const QImage &image);
    void idle();

private:
    struct Job
    {
        quint64 id;
        QString address;
        QSize maxSize;
    };

    void startNext();
    void onFinished(quint64 transfer, const HttpTransfers::Result &result);
    void deliver(quint64 id, const QImage &image);

    HttpTransfers *m_transfers;
    QTimer *m_budgetWait;
    int m_maxInFlight;
    int m_timeoutMs;
    std::deque<Job> m_waiting;
    QHash<quint64, Job> m_running; // by transfer id
    QHash<QFutureWatcher<QImage> *, quint64> m_decoding; // pictures being decoded
};

} // namespace pagefetcher
