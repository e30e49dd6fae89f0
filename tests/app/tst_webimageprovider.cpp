/*
 * Tests WebImageProvider and the HTTP download beneath it against LocalHttpServer, a local server
 * whose routes give fixed answers and count requests, connections and bytes sent. init gives each
 * test a fresh temporary folder with a DiskWebImageStorage on it. A provider answers from memory
 * first, then from disk, and downloads only on WebImageCache's download pool. Fetches that must
 * wait for the network run on that pool through onPool. Calls from the test thread check that
 * callers off the pool get a null image at once, and that later calls find what the pool fetched.
 */
#include "DiskWebImageStorage.h"
#include "HttpDownload.h"
#include "LocalHttpServer.h"
#include "TestImages.h"
#include "WebImageProvider.h"

#include <QMutex>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

namespace {

// Downloads wait on the network only on the download pool, so the tests fetch from there.
// (Waiting on a QFuture could run the task on the waiting thread instead.)
template <typename Work>
auto onPool(Work work)
{
    // packaged_task wraps the work so that its return value, whose type is deduced from calling
    // work, comes back through a future.
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    // The task is captured by reference; this function does not return until result.get() has seen
    // it finish, so the task outlives its run.
    WebImageCache::downloadPool()->start([&task] { task(); });
    // Blocks the calling thread until a pool thread has run the work, then returns its value.
    return result.get();
}

// The default size of -1 by -1 asks for the image at its own size, as the 40 by 20 result of the
// first test shows.
QImage fetchOnPool(WebImageProvider& provider, const QString& url, QSize size = QSize(-1, -1))
{
    return onPool([&] { return provider.fetchImage(url, size); });
}

QByteArray getOnPool(const QString& url, int timeoutMs, qint64 maxBytes)
{
    // Calls the plain downloader with a timeout in milliseconds and a byte cap, without going
    // through the provider's caches.
    return onPool([&] { return HttpDownload::get(url, timeoutMs, maxBytes); });
}

} // namespace

class TestWebImageProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Runs before every test function and every data row, so no disk entry carries over from
        // one to the next.
        folder = std::make_unique<QTemporaryDir>();
        storage = std::make_shared<DiskWebImageStorage>(folder->path());
    }

    void downloadsThenAnswersFromTheCaches()
    {
        LocalHttpServer server;
        server.route(QStringLiteral("/a.png"), {200, "image/png", TestImages::png(40, 20)});
        const QString url = server.url(QStringLiteral("/a.png"));
        {
            WebImageProvider provider(storage);
            // The first fetch downloads the image, decodes it and stores its bytes on disk.
            const QImage image = fetchOnPool(provider, url);
            QCOMPARE(image.size(), QSize(40, 20));
            QCOMPARE(server.lastUserAgent(), QByteArray("Vellora/1.0"));
            QCOMPARE(server.requests(QStringLiteral("/a.png")), 1);
            QVERIFY(!storage->load(url).isEmpty());

            // Width 10 with height 0 scales while keeping the aspect ratio, 40 by 20 to 10 by 5,
            // and it still comes from the one download.
            QCOMPARE(fetchOnPool(provider, url, QSize(10, 0)).size(), QSize(10, 5));
            QCOMPARE(provider.fetchImage(url, QSize(-1, -1)).size(), QSize(40, 20)); // memory, any thread
            QCOMPARE(server.requests(QStringLiteral("/a.png")), 1);
        }
        WebImageProvider second(storage); // a new run: the disk cache answers
        QCOMPARE(second.fetchImage(url, QSize(-1, -1)).size(), QSize(40, 20));
        QCOMPARE(server.requests(QStringLiteral("/a.png")), 1);
    }

    void failuresAreNotKept_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // None of these may give an image: a body that is no image, an error status even with a
        // valid PNG, and an empty body.
        QTest::newRow("not an image") << 200 << QByteArray("<html><body>Sorry</body></html>");
        QTest::newRow("error status") << 404 << TestImages::png(4, 4);
        QTest::newRow("empty body") << 200 << QByteArray();
    }
    void failuresAreNotKept()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        LocalHttpServer server;
        server.route(QStringLiteral("/x"), {status, "text/html", body});
        const QString url = server.url(QStringLiteral("/x"));
        WebImageProvider provider(storage);
        QVERIFY(fetchOnPool(provider, url).isNull());
        QVERIFY(storage->load(url).isEmpty());
        // No file at all is written to the folder for a failed fetch, not even an empty one.
        QVERIFY(QDir(folder->path()).entryList(QDir::Files).isEmpty());
        // Remembered as failed for a while: no second request.
        QVERIFY(fetchOnPool(provider, url).isNull());
        // The second fetch was answered from the remembered failure, so the server still counts
        // one request.
        QCOMPARE(server.requests(QStringLiteral("/x")), 1);
    }

    void unreachableServer()
    {
        // A server is opened only to learn a free port and is then destroyed, so that connections
        // to that port are refused.
        quint16 closedPort = 0;
        {
            LocalHttpServer gone;
            closedPort = QUrl(gone.url(QStringLiteral("/"))).port();
        }
        WebImageProvider provider(storage);
        // A refused connection ends in a null image.
        QVERIFY(fetchOnPool(provider, QStringLiteral("http://127.0.0.1:%1/a.png").arg(closedPort)).isNull());
    }

    void callersOffThePoolAreAnsweredFromTheCaches()
    {
        LocalHttpServer server;
        server.route(QStringLiteral("/slow.png"), {200, "image/png", TestImages::png(8, 8)});
        const QString url = server.url(QStringLiteral("/slow.png"));
        WebImageProvider provider(storage);
        QVERIFY(provider.fetchImage(url, QSize(-1, -1)).isNull()); // the GUI thread is not kept waiting
        // ... but the download happens on the pool, once, and later requests find it.
        QTRY_VERIFY(!provider.fetchImage(url, QSize(-1, -1)).isNull());
        // Waits for the pool to go idle before counting, so a download still running cannot add a
        // request after the check.
        WebImageCache::downloadPool()->waitForDone();
        QCOMPARE(server.requests(QStringLiteral("/slow.png")), 1);
    }

    // Slow servers hold threads of the download pool only, and every request of one URL waits for
    // the one download of it; its arrival is told once.
    void downloadsAreSharedAndLeaveTheGlobalPoolFree()
    {
        QSemaphore answer;
        std::atomic<int> fetches{0};
        // No storage and a custom fetch function: each call counts itself, blocks on the semaphore
        // until the test releases it and then returns a 12 by 12 PNG.
        WebImageProvider provider(nullptr, [&](const QString&) {
            ++fetches;
            answer.acquire();
            return TestImages::png(12, 12);
        });
        QStringList arrived;
        QMutex arrivedLock;
        // The listener is called from pool threads, so the list it fills is guarded by a mutex.
        provider.setArrivalListener([&](const QString& url) {
            const QMutexLocker lock(&arrivedLock);
            arrived.append(url);
        });
        const QString slow = QStringLiteral("http://slow.invalid/a.png");
        QVERIFY(provider.fetchImage(slow, QSize(-1, -1)).isNull()); // starts it, does not wait
        std::vector<std::unique_ptr<QQuickImageResponse>> responses;
        std::vector<std::unique_ptr<QSignalSpy>> finished;
        for (int i = 0; i < 2; ++i) {
            // Two more requests for the same URL at 6 by 6, made while the first download is still
            // blocked.
            responses.emplace_back(provider.requestImageResponse(slow, QSize(6, 6)));
            finished.push_back(std::make_unique<QSignalSpy>(responses.back().get(), &QQuickImageResponse::finished));
        }
        // The three requests start only one fetch.
        QTRY_COMPARE(fetches.load(), 1);
        // Three pool threads are busy, the blocked download and the two responses waiting for it,
        // while the global pool stays idle.
        QTRY_COMPARE(WebImageCache::downloadPool()->activeThreadCount(), 3);
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);

        // More permits are released than needed, so an extra fetch could not block; the count of 1
        // below then shows that none took place.
        answer.release(10);
        for (auto& spy : finished)
            QTRY_COMPARE(spy->size(), 1);
        for (auto& response : responses) {
            // textureFactory hands ownership of the factory to the caller, which takes it here
            // with unique_ptr.
            std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
            QVERIFY(texture);
            QCOMPARE(texture->textureSize(), QSize(6, 6));
        }
        QCOMPARE(fetches.load(), 1);
        WebImageCache::downloadPool()->waitForDone();
        // The arrival was reported once, although three requests shared the download.
        QCOMPARE(arrived, QStringList{slow});
        // Clears the listener before the list and mutex it captured go out of scope.
        provider.setArrivalListener({});
    }

    void damagedDiskFileIsFetchedAgain()
    {
        LocalHttpServer server;
        server.route(QStringLiteral("/a.png"), {200, "image/png", TestImages::png(6, 6)});
        const QString url = server.url(QStringLiteral("/a.png"));
        // Puts bytes that are no image into the disk cache under the URL.
        QVERIFY(storage->store(url, "garbage"));
        WebImageProvider provider(storage);
        // The entry that cannot be decoded leads to a download, and the line below shows that the
        // stored bytes were replaced by the real PNG.
        QCOMPARE(fetchOnPool(provider, url).size(), QSize(6, 6));
        QCOMPARE(server.requests(QStringLiteral("/a.png")), 1);
        QCOMPARE(storage->load(url), TestImages::png(6, 6));
    }

    void providerResponses()
    {
        LocalHttpServer server;
        server.route(QStringLiteral("/a.png"), {200, "image/png", TestImages::png(30, 30)});
        WebImageProvider provider(storage);

        // The warm-up id finishes without a texture.
        std::unique_ptr<QQuickImageResponse> warmup(provider.requestImageResponse(WebImageProvider::WarmupId, QSize()));
        QSignalSpy warmupFinished(warmup.get(), &QQuickImageResponse::finished);
        QVERIFY(warmupFinished.wait());
        QCOMPARE(warmup->textureFactory(), nullptr);

        std::unique_ptr<QQuickImageResponse> image(provider.requestImageResponse(server.url(QStringLiteral("/a.png")), QSize(15, 15)));
        QSignalSpy imageFinished(image.get(), &QQuickImageResponse::finished);
        QVERIFY(imageFinished.wait());
        std::unique_ptr<QQuickTextureFactory> texture(image->textureFactory());
        QVERIFY(texture);
        // The 30 by 30 picture is scaled to the 15 by 15 that was asked for.
        QCOMPARE(texture->textureSize(), QSize(15, 15));
        QCOMPARE(server.requests(QStringLiteral("/a.png")), 1);
    }

    void downloadLimits_data()
    {
        QTest::addColumn<LocalHttpServer::Answer>("answer");
        QTest::addColumn<bool>("kept");
        const QByteArray body(1000, 'x');
        // With the 2000-byte cap set below, a 1000-byte body is kept; a body announced or sent
        // past the cap, or an answer that never comes within 300 ms, gives an empty result.
        QTest::newRow("within the cap") << LocalHttpServer::Answer{200, "image/png", body} << true;
        QTest::newRow("announced above the cap") << LocalHttpServer::Answer{200, "image/png", body, true, 5000} << false;
        QTest::newRow("received above the cap") << LocalHttpServer::Answer{200, "image/png", QByteArray(5000, 'x'), false} << false;
        QTest::newRow("never answered") << LocalHttpServer::Answer{200, "image/png", body, true, -1, true} << false;
    }
    void downloadLimits()
    {
        QFETCH(LocalHttpServer::Answer, answer);
        QFETCH(bool, kept);
        LocalHttpServer server;
        server.route(QStringLiteral("/f"), answer);
        // 300 ms timeout and a 2000-byte cap.
        const QByteArray got = getOnPool(server.url(QStringLiteral("/f")), 300, 2000);
        QCOMPARE(got, kept ? answer.body : QByteArray());
    }

    // A server that never stops sending: the download gives up at the cap, and the network layer
    // does not read far ahead of it (what the server could push beyond the cap is what the
    // kernel's socket buffers hold, a few megabytes).
    void endlessAnswerStopsAtTheCap()
    {
        LocalHttpServer server;
        // A 64 KiB body that the server sends again and again without end.
        LocalHttpServer::Answer endless{200, "image/png", QByteArray(64 * 1024, 'x')};
        endless.endless = true;
        server.route(QStringLiteral("/endless.png"), endless);
        QVERIFY(getOnPool(server.url(QStringLiteral("/endless.png")), 5000, HttpDownload::kMaxBytes).isEmpty());
        // Waits until the server sees the connection closed, so that the byte count read next is
        // final.
        QTRY_COMPARE(server.openConnections(QStringLiteral("/endless.png")), 0);
        QVERIFY2(server.bytesSent(QStringLiteral("/endless.png")) < 2 * HttpDownload::kMaxBytes,
                 qPrintable(QStringLiteral("%1 bytes sent").arg(server.bytesSent(QStringLiteral("/endless.png")))));
    }

    // Quitting stops what is downloading (servers that send a byte now and then never time out)
    // and what is queued, and no download starts afterwards: the pool is free at once.
    void stopDownloadsEndsEveryTransfer()
    {
        LocalHttpServer server;
        LocalHttpServer::Answer trickle{200, "image/png", TestImages::png(40, 40)};
        // With trickleMs at 100 every answer is sent slowly, so no transfer finishes during the
        // test.
        trickle.trickleMs = 100;
        QStringList urls;
        // Twice as many URLs as download threads, so that half of them are still queued when the
        // downloads are stopped.
        for (int i = 0; i < 2 * WebImageCache::kDownloadThreads; ++i) {
            const QString path = QStringLiteral("/slow%1.png").arg(i);
            server.route(path, trickle);
            urls.append(server.url(path));
        }
        WebImageProvider provider(storage);
        for (const QString& url : std::as_const(urls))
            QVERIFY(provider.fetchImage(url, QSize(-1, -1)).isNull()); // queued on the download pool
        // Waits until the first transfer is under way, so that stopping hits a running download as
        // well as queued ones.
        QTRY_COMPARE(server.openConnections(QStringLiteral("/slow0.png")), 1);
        provider.stopDownloads();
        // Far less than one transfer could take (the trickle alone would run for minutes).
        QVERIFY(WebImageCache::downloadPool()->waitForDone(HttpDownload::kTimeoutMs));
        for (const QString& url : std::as_const(urls))
            QVERIFY(fetchOnPool(provider, url).isNull());
        int requests = 0;
        for (int i = 0; i < urls.size(); ++i)
            requests += server.requests(QStringLiteral("/slow%1.png").arg(i));
        // Only the downloads that were running before the stop reached the server, at most one per
        // thread.
        QVERIFY(requests <= WebImageCache::kDownloadThreads);
        // Stopped transfers leave no file behind.
        QVERIFY(QDir(folder->path()).entryList(QDir::Files).isEmpty());
    }

    // A book of many remote pictures keeps the disk cache within its bound.
    void diskCacheStaysWithinItsBound()
    {
        LocalHttpServer server;
        constexpr int kPictures = 40;
        qint64 pictureBytes = 0;
        for (int i = 0; i < kPictures; ++i) {
            // Widths from 24 to 63 make 40 different PNGs; the largest one sets the bound at eight
            // pictures.
            const QByteArray png = TestImages::png(24 + i, 24);
            pictureBytes = std::max(pictureBytes, qint64(png.size()));
            server.route(QStringLiteral("/p%1.png").arg(i), {200, "image/png", png});
        }
        const qint64 bound = 8 * pictureBytes;
        auto bounded = std::make_shared<DiskWebImageStorage>(folder->path(), bound);
        WebImageProvider provider(bounded);
        for (int i = 0; i < kPictures; ++i)
            QVERIFY(!fetchOnPool(provider, server.url(QStringLiteral("/p%1.png").arg(i))).isNull());
        qint64 used = 0;
        // Hidden files are included, so everything the storage keeps in the folder counts against
        // the bound.
        for (const QFileInfo& file : QDir(folder->path()).entryInfoList(QDir::Files | QDir::Hidden))
            used += file.size();
        QVERIFY2(used <= bound, qPrintable(QStringLiteral("%1 bytes kept, bound %2").arg(used).arg(bound)));
        QVERIFY(!bounded->load(server.url(QStringLiteral("/p%1.png").arg(kPictures - 1))).isEmpty()); // the newest stays
    }

    void onlyHttpIsFetched_data()
    {
        QTest::addColumn<QString>("url");
        // A file URL, a bare path, an empty string and an http URL with no host all give nothing.
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("no scheme") << QStringLiteral("/etc/hostname");
        QTest::newRow("empty") << QString();
        QTest::newRow("no host") << QStringLiteral("http:///a.png");
    }
    void onlyHttpIsFetched()
    {
        QFETCH(QString, url);
        QVERIFY(getOnPool(url, 300, 1000).isEmpty());
    }

    void defaultInstanceIsOne()
    {
        // The shared instance exists, and every call returns the same one.
        QVERIFY(WebImageProvider::defaultInstance());
        QCOMPARE(WebImageProvider::defaultInstance(), WebImageProvider::defaultInstance());
    }

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::shared_ptr<DiskWebImageStorage> storage;
};


QTEST_MAIN(TestWebImageProvider)
#include "tst_webimageprovider.moc"
