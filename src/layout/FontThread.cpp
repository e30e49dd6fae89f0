#include "FontThread.h"

#include <QMutexLocker>
#include <QThread>

#include <chrono>

namespace {

// How long either side looks for the other before it sleeps: about a word shaped.
constexpr auto kLookingFor = std::chrono::microseconds(30);

// Looks until ready() or the time is up; whether ready() came true.
template<typename Ready>
bool lookFor(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kLookingFor;
    do {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
        }
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

thread_local const FontThread* t_current = nullptr;

} // namespace

FontThread::FontThread()
    : m_thread(QThread::create([this] { serve(); }))
{
    m_thread->setObjectName(QStringLiteral("Font thread"));
    m_thread->start();
}

FontThread::~FontThread()
{
    m_stopping = true;
    m_waiting.fetch_add(1);
    m_waiting.notify_one();
    m_thread->wait();
}

void FontThread::run(const std::function<void()>& job)
{
    Request request{&job};
    hand(request, m_short);
}

void FontThread::runLong(const std::function<void()>& job)
{
    Request request{&job};
    hand(request, m_long);
}

void FontThread::hand(Request& request, std::deque<Request*>& queue)
{
    bool firstInLine = false;
    {
        const QMutexLocker locker(&m_mutex);
        firstInLine = m_short.empty() && m_long.empty();
        queue.push_back(&request);
    }
    m_waiting.fetch_add(1);
    m_waiting.notify_one();
    // Behind other jobs the answer is far off: looking for it would only take a core from the
    // thread that works on them.
    if (!firstInLine || !lookFor([&] { return request.done.load(std::memory_order_acquire); }))
        request.done.wait(false, std::memory_order_acquire);
}

const FontThread* FontThread::current()
{
    return t_current;
}

FontThread::Request* FontThread::next(bool shortOnly)
{
    if (m_waiting.load() == 0)
        return nullptr;
    const QMutexLocker locker(&m_mutex);
    std::deque<Request*>& queue = !m_short.empty() || shortOnly ? m_short : m_long;
    if (queue.empty())
        return nullptr;
    Request* request = queue.front();
    queue.pop_front();
    m_waiting.fetch_sub(1);
    return request;
}

void FontThread::answer(Request& request)
{
    (*request.job)();
    request.done.store(true, std::memory_order_release);
    request.done.notify_one();
}

void FontThread::answerWaiting()
{
    while (Request* request = next(true))
        answer(*request);
}

void FontThread::serve()
{
    t_current = this;
    for (;;) {
        if (!lookFor([this] { return m_waiting.load() > 0; }))
            m_waiting.wait(0);
        if (Request* request = next(false))
            answer(*request);
        else if (m_stopping)
            return;
    }
}
