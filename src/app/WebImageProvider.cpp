/*
 * Serves remote images to QML as asynchronous responses and to C++ through fetchImage(), both
 * reading one shared WebImageCache and fitting the result to the requested size. QML requests run
 * on the download pool, so their cache lookups may wait for the network.
 */
#include "WebImageProvider.h"

#include "quick/AsyncImageResponse.h"
#include "quick/ImageScaling.h"

#include <QThreadPool>

WebImageProvider::WebImageProvider(std::shared_ptr<DiskWebImageStorage> storage, Fetcher fetcher)
    : m_cache(WebImageCache::create(std::move(storage), std::move(fetcher)))
{
}

WebImageProvider::~WebImageProvider() = default;

WebImageProvider* WebImageProvider::defaultInstance()
{
    // Never deleted, so no destructor runs at exit.
    static WebImageProvider* const instance = new WebImageProvider(std::make_shared<DiskWebImageStorage>());
    return instance;
}

QQuickImageResponse* WebImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    if (id == WarmupId) {
        auto* response = new AsyncImageResponse({});
        // No task is started for the warmup id.
        response->finishWithoutRunning();
        return response;
    }
    // The lambda holds its own shared pointer to the cache, so the provider can be deleted while
    // the request runs.
    auto* response = new AsyncImageResponse([cache = m_cache, id, requestedSize] {
        return ImageScaling::toRequestedSize(cache->image(id), requestedSize);
    }, WebImageCache::downloadPool());
    // Running on the download pool lets image() download instead of only queueing.
    WebImageCache::downloadPool()->start(response);
    return response;
}

void WebImageProvider::setArrivalListener(WebImageCache::ArrivalListener listener)
{
    m_cache->setArrivalListener(std::move(listener));
}

void WebImageProvider::stopDownloads()
{
    m_cache->stopDownloads();
}

QImage WebImageProvider::fetchImage(const QString& url, const QSize& requestedSize)
{
    return ImageScaling::toRequestedSize(m_cache->image(url), requestedSize);
}
