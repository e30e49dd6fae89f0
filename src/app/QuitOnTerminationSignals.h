#pragma once

// Ends the event loop normally when the process is asked to stop (SIGINT from the terminal,
// SIGTERM from the session or a supervisor, SIGHUP when the terminal it was started from closes),
// so that the about-to-quit save still runs instead of the run's history, preferences and
// interface state being lost. A signal the process inherited as ignored (`nohup`) stays ignored. The signal handler only writes to
// a pipe; the event loop reads it, closes the shown windows (whose closing handlers run before the
// save) and calls QCoreApplication::quit(). Does nothing on platforms without these signals.
//
// A signal that comes during start-up, before the event loop runs, is kept and answered as soon as
// the loop starts, so that a process stopped while it is still starting saves what it was about to
// show instead of being killed. catchEarly() extends that to the time before the application object
// exists, and the launcher (launcher.c) to the time before main() runs: it starts the application
// with these signals held back, and catchEarly() lets them through once its handler is in place.
//
// GUI thread only; one object per process, alive while the event loop runs.

#include "text/CancelToken.h"

#include <QObject>

class QSocketNotifier;

class QuitOnTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Catches the signals from now on (once per process; the constructor does it if not done yet).
    // Call first thing in main(), before the application object is made.
    static void catchEarly();

    explicit QuitOnTerminationSignals(QObject* parent = nullptr);
    ~QuitOnTerminationSignals() override;

    // Cancelled by the signal itself, before the event loop hears of it: work on the GUI thread
    // that looks at it (laying out a paragraph of millions of characters) stops at once, so that
    // the loop gets to the quit. main() makes it the GUI thread's CancelToken (catchEarly first).
    static CancelToken quitRequest();

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
};
