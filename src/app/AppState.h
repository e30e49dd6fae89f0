#pragma once

// The only gate to the settings store: versions the store as a whole and reads and writes named
// groups and arrays as whole maps, over the store's file (SettingsFile). It caches nothing, so
// every read sees the last write.
//
// GUI thread only (the file it wraps is used from there alone).
//
// What a store can hold that this keeps from being lost or stuck:
// - a store that cannot be read at all (no permission, a folder in its place) or is not a regular
//   file (a named pipe, a device, a socket, a dangling link) is left exactly as it is: the run
//   starts from defaults, nothing is written to the store, and the log says so;
// - a damaged store (lines that are neither keys nor headers: a store cut short, a line of zero
//   bytes, a slip of a hand edit; found at start or written by someone while the application runs)
//   is copied aside to a ".corrupt" file as it was, and used as far as it reads: the lines that
//   cannot be read are left out when it is next written, and nothing else is lost;
// - a store of another layout version, or of none, is moved aside to ".version-<its version>" (or
//   ".unversioned") before the run starts from an empty store, as the layout asks;
// - writes replace the file whole (a new file renamed over it): a crash mid-write leaves the
//   previous store, and a write costs what changed plus copying the unchanged lines;
// - several processes may share the store: saveShared() runs a save under a lock beside the store,
//   after reading in what the others wrote, so that merges see it and nothing of theirs is lost.
//   A lock left by a process that is gone, or something else at the lock's path, is taken over.
// Changes made between saves (reading positions) reach the file when the event loop next runs.

#include <QList>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class SettingsFile;

class AppState {
public:
    static constexpr int kVersion = 4;
    // How long a save waits for another process's save on the same store before going ahead.
    static constexpr int kSaveLockWaitMs = 10000;
    // How long a write between saves (a reading position) waits for another process's write: the
    // reader is not kept waiting, the write is tried again later.
    static constexpr int kBusyRetryMs = 100;

    enum class SaveOutcome {
        Saved,      // on disk
        NotWritten, // the store could not be written (notWrittenBecause() says why)
        LeftAlone,  // the store could not be read at start, so nothing was written to it
        Busy,       // (between saves only) another process was writing it; tried again later
    };

    // One element of a settings array: its number (from 1) and its keys.
    struct ArrayElement {
        int index = 0;
        QVariantMap values;
    };

    // Keeps the reference (the caller owns the file and keeps it alive), then checks the store.
    explicit AppState(SettingsFile& file);
    // Writes what is still unwritten.
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // The store's path; empty when there is no place to keep one.
    QString fileName() const;

    QVariantMap loadSection(const QString& group) const;
    // The group holds exactly `values` afterwards (keys and subgroups it had before are removed).
    void saveSection(const QString& group, const QVariantMap& values);
    // Writes what the owner changed in the group since it read `before` from the store (the stored
    // values, and for keys the store lacked, the defaults the owner took instead): keys whose value
    // differs from `before`, or that the store lacks now, take the value of `values`; keys of
    // `before` that `values` lacks are removed; every other key keeps what the store holds now, so a
    // value another process saved in the meantime survives. Without other writers the group ends up
    // holding exactly `values`.
    void saveSectionChanges(const QString& group, const QVariantMap& before, const QVariantMap& values);
    // Every element stored under the array's numbered groups, in index order, whatever the stored
    // size says (a size cut short must not lose the elements that are there); an index with no
    // group is skipped, not read as an empty element.
    QList<QVariantMap> loadArray(const QString& name) const;
    QList<ArrayElement> loadArrayElements(const QString& name) const;
    // Replaces the whole array: elements of a longer earlier one are removed.
    void saveArray(const QString& name, const QList<QVariantMap>& elements);
    // Changes some elements only: each of `changed` holds exactly its values afterwards, each index
    // of `removed` is gone, and the stored size becomes `size` (the highest index in use).
    void saveArrayElements(const QString& name, const QList<ArrayElement>& changed, const QList<int>& removed, int size);
    // Grows each time what another process wrote is read in, so that an owner can tell whether the
    // store still holds only what it loaded and saved itself.
    quint64 outsideChanges() const;

    // Runs `save` as one step against the store on disk. Other processes' saves on the same store
    // wait for it (or it waits for theirs, at most kSaveLockWaitMs); what they wrote is read in
    // first, so that the loads and merges `save` makes see it; what `save` wrote is on disk when
    // this returns. A store left alone is not touched and `save` does not run.
    SaveOutcome saveShared(const std::function<void()>& save);
    // What kept the last save from the disk ("the disk is full"); empty after a save that wrote.
    QString notWrittenBecause() const { return m_notWrittenBecause; }

    // Where a damaged store was copied, or one of another version moved; empty when none was.
    QString keptAsidePath() const { return m_keptAsidePath; }
    // Whether the store is left as it is (it could not be read at start, is not a regular file, or
    // could not be kept aside): nothing is ever written to it.
    bool isLeftAlone() const { return !m_leftAloneBecause.isEmpty(); }
    // What is wrong with a store left alone ("could not be read (Permission denied)"); else empty.
    QString leftAloneBecause() const { return m_leftAloneBecause; }

private:
    // Keeps aside and empties a store of another layout; true when it did (or left the store alone).
    bool checkVersion();
    // Copies a damaged store to a free ".corrupt" name; empty when it cannot.
    QString keepDamagedCopy();
    // Moves the store to a free name made of `suffix` ("<store><suffix>", then "-2", ...); a link to
    // the store is left in place and its file copied. Empty when it could be neither moved nor
    // copied.
    QString keepAside(const QString& suffix);
    void leaveStoreAlone(const QString& what);
    SaveOutcome syncWith(const std::function<void()>& between, int lockWaitMs);
    // Reads in what others wrote; false (with the reason kept) when the store may not be written.
    bool readInOthersWrites(bool& mustWrite);
    void scheduleWrite();
    void writeChanges(int lockWaitMs);

    SettingsFile& m_file;
    QString m_keptAsidePath;
    QString m_leftAloneBecause;
    QString m_notWrittenBecause;
    QString m_lastReportedProblem;
    bool m_rewrite = false; // the file must be written even without changes (it is damaged)
    QTimer m_writeTimer;
};
