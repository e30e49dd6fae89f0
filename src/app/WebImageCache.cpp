/*
 * Answers remote image requests from a byte-costed memory cache, then the disk storage, then a
 * fetch that only threads of the download pool perform; any other thread gets a null image and a
 * queued task through downloadLater. download() publishes one shared future per URL in m_inFlight
 * under m_mutex, so concurrent pool callers join it instead of fetching twice. fetchAndKeep()
 * writes a decoded image to disk and memory, or records a failure deadline. The in-flight entry is
 * dropped, the promise fulfilled and the listener called outside the lock.
 */
#include "WebImageCache.h"

#include "HttpDownload.h"
#include "images/ImageDecoder.h"

#include <QThread>
#include <QThreadPool>

std::shared_ptr<WebImageCache> WebImageCache::create(std::shared_ptr<DiskWebImageStorage> storage, Fetcher fetcher)
{
    // The constructor is private, so std::make_shared cannot reach it.
    return std::shared_ptr<WebImageCache>(new WebImageCache(std::move(storage), std::move(fetcher)));
}

QThreadPool* WebImageCache::downloadPool()
{
    // Static local initialisation runs once even with concurrent first callers; the pool is never
    // deleted.
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(kDownloadThreads);
        return made;
    }();
    return pool;
}

WebImageCache::WebImageCache(std::shared_ptr<DiskWebImageStorage> storage, Fetcher fetcher)
    : m_storage(std::move(storage))
    , m_fetcher(std::move(fetcher))
    , m_memory(kMemoryCacheBytes)
{
    if (!m_fetcher) {
        // Set in the body, where m_stop (declared last, initialised in place) already exists.
        m_fetcher = [stop = m_stop](const QString& url) {
            return HttpDownload::get(url, HttpDownload::kTimeoutMs, HttpDownload::kMaxBytes, stop);
        };
    }
}

void WebImageCache::stopDownloads()
{
    m_stop.cancel();
}

void WebImageCache::setArrivalListener(ArrivalListener listener)
{
    const QMutexLocker lock(&m_mutex);
    m_arrivalListener = std::move(listener);
}

QImage WebImageCache::image(const QString& url)
{
    if (url.isEmpty())
        return QImage();
    const QImage image = cached(url);
    if (!image.isNull())
        return image;
    // A caller off the pool must not block on the network: it gets nothing now and a later request
    // finds the result cached.
    if (!downloadPool()->contains(QThread::currentThread())) {
        downloadLater(url);
        return QImage();
    }
    return download(url);
}

QImage WebImageCache::cached(const QString& url)
{
    {
        const QMutexLocker lock(&m_mutex);
        // Only the memory lookup holds the lock; the disk read and decode run without it.
        if (const QImage* hit = m_memory.object(url))
            return *hit;
    }
    if (!m_storage)
        return QImage();
    const QByteArray bytes = m_storage->load(url);
    if (bytes.isEmpty())
        return QImage();
    const QImage image = ImageDecoder::decode(bytes);
    if (image.isNull()) {
        m_storage->remove(url); // damaged: fetch it anew
        return image;
    }
    remember(url, image);
    return image;
}

QImage WebImageCache::download(const QString& url)
{
    std::promise<QImage> promise;
    {
        QMutexLocker lock(&m_mutex);
        if (const QImage* hit = m_memory.object(url))
            return *hit;
        const auto running = m_inFlight.constFind(url);
        if (running != m_inFlight.cend()) {
            // Whoever started it is running already, so waiting here cannot deadlock the pool.
            const std::shared_future<QImage> shared = *running;
            lock.unlock();
            return shared.get();
        }
        // Checked after the memory hit, so cached images are still served after stopDownloads().
        if (m_stop.isCancelled())
            return QImage();
        const auto failed = m_failed.constFind(url);
        if (failed != m_failed.cend()) {
            if (!failed->hasExpired())
                return QImage();
            // An expired failure is forgotten and the URL fetched again.
            m_failed.erase(failed);
        }
        // Published before the lock is released, so a second caller for the same URL joins this
        // future.
        m_inFlight.insert(url, promise.get_future().share());
    }
    const QImage image = fetchAndKeep(url);
    ArrivalListener listener;
    {
        const QMutexLocker lock(&m_mutex);
        // Removed before set_value: a caller arriving in between finds the image in memory, or the
        // failure entry, instead of this finished download.
        m_inFlight.remove(url);
        if (!image.isNull())
            listener = m_arrivalListener;
    }
    promise.set_value(image);
    if (listener)
        listener(url);
    return image;
}

QImage WebImageCache::fetchAndKeep(const QString& url)
{
    const QByteArray bytes = m_fetcher(url);
    // A cancelled transfer is not recorded as a failure, so it is tried again if downloads ever
    // resume.
    if (m_stop.isCancelled())
        return QImage();
    const QImage image = ImageDecoder::decode(bytes);
    if (image.isNull()) {
        // An error page, a broken file or nothing: only the failure is kept.
        const QMutexLocker lock(&m_mutex);
        m_failed.insert(url, QDeadlineTimer(kFailureMemoryMs));
        return image;
    }
    if (m_storage)
        m_storage->store(url, bytes);
    remember(url, image);
    return image;
}

void WebImageCache::downloadLater(const QString& url)
{
    {
        const QMutexLocker lock(&m_mutex);
        // m_queued stops a burst of misses for one URL from filling the pool with tasks before the
        // first starts.
        if (m_stop.isCancelled() || m_inFlight.contains(url) || m_queued.contains(url))
            return;
        const auto failed = m_failed.constFind(url);
        if (failed != m_failed.cend() && !failed->hasExpired())
            return;
        m_queued.insert(url);
    }
    // The shared pointer keeps the cache alive until the task ends, even after its owner lets go.
    downloadPool()->start([self = shared_from_this(), url] {
        {
            const QMutexLocker lock(&self->m_mutex);
            self->m_queued.remove(url);
        }
        self->download(url);
    });
}

void WebImageCache::remember(const QString& url, const QImage& image)
{
    const QMutexLocker lock(&m_mutex);
    // QCache owns the copy and deletes it at once if its cost exceeds the whole budget; a
    // zero-byte image still costs 1.
    m_memory.insert(url, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes()));
}
