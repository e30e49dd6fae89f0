/*
 * Runs the test server's sockets on a thread of its own. The constructor moves a context object to
 * that thread and creates the QTcpServer there, waiting until the port is known. Each connection
 * collects bytes until the request head is complete, then looks up the canned answer and writes it
 * in one of four ways: whole, one byte per timer tick, again and again, or not at all. Routes and
 * counters sit behind m_mutex, because tests read them on their own thread while the server thread
 * updates them.
 */
#include "LocalHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

LocalHttpServer::LocalHttpServer()
{
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    // The call blocks, so m_port is set before the constructor returns and url() works at once.
    // The server is created inside the lambda so that it belongs to m_thread and its signals are
    // handled there.
    QMetaObject::invokeMethod(m_context, [this] {
        m_server = new QTcpServer;
        m_server->listen(QHostAddress::LocalHost);
        m_port = m_server->serverPort();
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                serve(socket);
        });
    }, Qt::BlockingQueuedConnection);
}

LocalHttpServer::~LocalHttpServer()
{
    // The server is deleted on its own thread, along with its child sockets. Only then is the
    // thread stopped and the context deleted from this thread.
    QMetaObject::invokeMethod(m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void LocalHttpServer::route(const QString& path, const Answer& answer)
{
    const QMutexLocker lock(&m_mutex);
    m_answers.insert(path, answer);
}

QString LocalHttpServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

int LocalHttpServer::requests(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    return m_requests.value(path);
}

qint64 LocalHttpServer::bytesSent(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    return m_sent.value(path);
}

int LocalHttpServer::openConnections(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    return m_open.value(path);
}

void LocalHttpServer::countSent(const QString& path, qint64 bytes)
{
    const QMutexLocker lock(&m_mutex);
    m_sent[path] += bytes;
}

QByteArray LocalHttpServer::lastUserAgent() const
{
    const QMutexLocker lock(&m_mutex);
    return m_userAgent;
}

void LocalHttpServer::serve(QTcpSocket* socket)
{
    // The socket is a child of the server, so hanging connections go with it.
    auto* received = new QByteArray;
    // The buffer lives across readyRead calls and is freed with the socket, whether or not an
    // answer was sent.
    QObject::connect(socket, &QObject::destroyed, [received] { delete received; });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        received->append(socket->readAll());
        // The head ends at the first blank line; until then bytes pile up. For "GET /a.png
        // HTTP/1.0\r\n\r\n" the path is the request line's second word, "/a.png".
        const qsizetype end = received->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = received->left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QString path = QString::fromLatin1(requestLine.value(1));
        Answer answer;
        {
            const QMutexLocker lock(&m_mutex);
            for (const QByteArray& line : lines) {
                // Header names are matched case-insensitively, and 11 is the length of
                // "user-agent:". When several lines match, the last one wins.
                if (line.toLower().startsWith("user-agent:"))
                    m_userAgent = line.mid(11).trimmed();
            }
            ++m_requests[path];
            // A path with no route still counts as a request and gets a 404.
            answer = m_answers.value(path, Answer{404, "text/plain", "not found"});
        }
        // Clearing the buffer lets a later request on the same socket be parsed from scratch.
        received->clear();
        this->answer(socket, path, answer);
    });
}

void LocalHttpServer::answer(QTcpSocket* socket, const QString& path, const Answer& answer)
{
    {
        const QMutexLocker lock(&m_mutex);
        // The connection counts as open until the socket disconnects, so a hanging answer stays
        // counted.
        ++m_open[path];
    }
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, path] {
        const QMutexLocker lock(&m_mutex);
        --m_open[path];
    });
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, path](qint64 bytes) { countSent(path, bytes); });
    if (answer.hang)
        return;
    QByteArray head = "HTTP/1.0 " + QByteArray::number(answer.status) + " X\r\nContent-Type: " + answer.contentType
        + "\r\nConnection: close\r\n";
    // An endless answer never announces a length.
    if (answer.sendLength && !answer.endless) {
        const qint64 length = answer.announcedLength >= 0 ? answer.announcedLength : answer.body.size();
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    }
    const QByteArray whole = head + "\r\n" + answer.body;
    if (answer.endless) {
        // Another copy of the body whenever the last one has left, for as long as the client reads.
        socket->write(whole);
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, body = answer.body] {
            // A new copy is written only once the last one has fully left, so the write buffer
            // stays bounded.
            if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState)
                socket->write(body);
        });
        return;
    }
    if (answer.trickleMs > 0) {
        auto* timer = new QTimer(socket);
        // One byte per tick: a 100-byte answer at 50 ms takes about 5 s before the connection
        // closes. The timer is a child of the socket and goes with it.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, whole, sent = qsizetype(0)]() mutable {
            if (sent < whole.size())
                socket->write(whole.mid(sent++, 1));
            if (sent == whole.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(answer.trickleMs);
        return;
    }
    socket->write(whole);
    socket->disconnectFromHost();
}
