#pragma once

// A lock file beside the settings store, held while one process saves: the QLockFile protocol
// (QSettings takes "<store>.lock" so, and instances "<store>.save-lock"), with what stands in the
// way of it taken over at once instead of being waited for:
// - a lock no live process holds, whatever the file says: every holder keeps a kernel lock on the
//   file, which ends with the process (an empty file is taken over once it has stayed so for one
//   retry, since a holder makes the file a moment before it locks it);
// - something no holder makes: a link (dangling or not), a named pipe, a socket or an empty folder
//   at the lock's path is removed.
// What cannot be removed (a folder with files in it, a device) leaves the lock unavailable: the
// caller goes on without it rather than waiting, or hanging on a pipe, at every save.
//
// Any thread; one object per attempt.

#include <QLockFile>
#include <QString>

class StoreLock {
public:
    enum class Outcome {
        Locked,      // held until the object goes
        TimedOut,    // a live process kept it for the whole wait
        Unavailable, // something that is not a lock stands at its path (problem() says what)
    };
    // How often a wait looks again at what stands at the lock's path.
    static constexpr int kRetryMs = 100;

    explicit StoreLock(const QString& path);

    Outcome lock(int waitMs);
    QString problem() const { return m_problem; }

private:
    // False when something that cannot be removed stands at the path.
    bool takeOverStale();

    QString m_path;
    QLockFile m_lock;
    QString m_problem;
    quint64 m_emptyUnheldInode = 0; // an empty lock file nobody held at the last look
};
