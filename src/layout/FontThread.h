#pragma once

// A thread of its own on which jobs run one at a time, each while the thread that handed it over
// waits for it: what a font loaded there costs (its faces, the mapping of its file) is paid once,
// not once for every thread that measures text with it. Qt throws away a font's engines when a
// font made on one thread is used on another, so a font shared this way is only ever used here.
//
// Jobs are short (a word measured), so a hand-over must cost less than one: while jobs keep
// coming, a thread looks for the next one for a few microseconds before it sleeps, and a thread
// whose job is first in line looks for its answer as long before it sleeps.
//
// A long job (a whole chunk prepared for a thread that measures alone) calls answerWaiting()
// between its own measurements, so that the short jobs of other threads wait one measurement at
// most, not the whole job.
//
// run() and runLong() may be called from any number of threads at once, never from a job (it
// would wait for itself). The destructor lets the jobs handed over finish and waits for the thread.

#include <QMutex>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QThread;

class FontThread {
public:
    FontThread();
    ~FontThread();
    FontThread(const FontThread&) = delete;
    FontThread& operator=(const FontThread&) = delete;

    // Runs job on the thread and returns once it has.
    void run(const std::function<void()>& job);
    // The same for a job that takes long; the short ones are answered first, and while it runs.
    void runLong(const std::function<void()>& job);
    // From a long job: runs the short jobs waiting now.
    void answerWaiting();
    // Whether the calling thread is this one (inside a job).
    bool isCurrent() const { return current() == this; }
    // The font thread the calling thread is, or null.
    static const FontThread* current();

private:
    struct Request {
        const std::function<void()>* job;
        std::atomic<bool> done{false};
    };

    void hand(Request& request, std::deque<Request*>& queue);
    void serve();
    // The next request, a short one first; null when there is none (or no short one, for
    // shortOnly).
    Request* next(bool shortOnly);
    static void answer(Request& request);

    QMutex m_mutex; // guards the queues
    std::deque<Request*> m_short;
    std::deque<Request*> m_long;
    std::atomic<int> m_waiting{0}; // requests queued and not taken yet; the thread sleeps on it
    std::atomic<bool> m_stopping{false};
    std::unique_ptr<QThread> m_thread;
};
