/*
 * Performs one blocking GET and returns its body, or an empty array. The URL, scheme and token are
 * checked before anything is sent, and then a local event loop runs until the reply finishes.
 * Three handlers share the `giveUp` flag and abort the reply at most once: when the announced
 * length passes maxBytes, when the received body does, or when the polling timer sees the token
 * cancelled. The abort finishes the reply, which ends the loop, and the set flag makes the result
 * empty.
 */
#include "HttpDownload.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace HttpDownload {

QByteArray get(const QString& url, int timeoutMs, qint64 maxBytes, const CancelToken& cancel)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (cancel.isCancelled() || !address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QByteArray();

    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Vellora/1.0"));
    request.setTransferTimeout(timeoutMs);
    // Declared after the manager, so it is destroyed first and never outlives the manager that
    // made it.
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));
    reply->setReadBufferSize(kReadAheadBytes);

    QByteArray body;
    bool givenUp = false;
    const auto giveUp = [&] {
        if (!givenUp) {
            givenUp = true;
            reply->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            giveUp();
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&] {
        body += reply->readAll();
        if (body.size() > maxBytes)
            giveUp();
    });
    QTimer cancelCheck;
    QObject::connect(&cancelCheck, &QTimer::timeout, reply.get(), [&] {
        if (cancel.isCancelled())
            giveUp();
    });
    cancelCheck.start(kCancelCheckMs);
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // When the reply has already finished, its finished signal is gone and exec() would wait for a
    // quit that never comes.
    if (!reply->isFinished())
        loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (givenUp || reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return QByteArray();
    body += reply->readAll();
    return body.size() > maxBytes ? QByteArray() : body;
}

} // namespace HttpDownload
