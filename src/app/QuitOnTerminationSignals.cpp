#include "QuitOnTerminationSignals.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
CancelToken g_quitRequest; // made before the handlers are set; cancelling it only stores a flag

// Interrupt from the terminal, the session's or a supervisor's stop, and the terminal closing.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void onTerminationSignal(int)
{
    g_quitRequest.cancel();
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a request to quit.
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}

void setHandler(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

// A signal the starting process was told to ignore stays ignored: `nohup` asks for exactly that
// about the terminal closing, and a shell about Ctrl+C for a job it put in the background.
bool inheritedAsIgnored(int signal)
{
    struct sigaction current = {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

} // namespace

void QuitOnTerminationSignals::catchEarly()
{
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0)
        return;
    g_quitRequest = CancelToken::create();
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : kStopSignals) {
        if (!inheritedAsIgnored(signal))
            setHandler(signal, onTerminationSignal);
        sigaddset(&stops, signal);
    }
    // The launcher holds these back while the libraries load; one that came meanwhile is pending
    // and reaches the handler now.
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

QuitOnTerminationSignals::QuitOnTerminationSignals(QObject* parent)
    : QObject(parent)
{
    catchEarly();
    if (g_pipe[0] < 0)
        return;
    // A byte written before this point is still in the pipe: the notifier fires once the loop runs.
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitOnTerminationSignals::onSignal);
}

QuitOnTerminationSignals::~QuitOnTerminationSignals()
{
    if (!m_notifier)
        return;
    for (int signal : kStopSignals) {
        if (!inheritedAsIgnored(signal))
            setHandler(signal, SIG_DFL);
    }
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void QuitOnTerminationSignals::onSignal()
{
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(g_pipe[1], &byte, 1);
    // The windows close first, as when the user closes them, so that what the interface does on
    // closing (the text view reporting its place) comes before the about-to-quit save.
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (window->isVisible())
            window->close();
    }
    QCoreApplication::quit();
}

CancelToken QuitOnTerminationSignals::quitRequest()
{
    return g_quitRequest;
}

#else

QuitOnTerminationSignals::QuitOnTerminationSignals(QObject* parent)
    : QObject(parent)
{
}

QuitOnTerminationSignals::~QuitOnTerminationSignals() = default;

void QuitOnTerminationSignals::catchEarly() {}

void QuitOnTerminationSignals::onSignal() {}

CancelToken QuitOnTerminationSignals::quitRequest()
{
    return CancelToken();
}

#endif
