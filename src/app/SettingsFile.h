#pragma once

// The settings store's file: an INI file in Qt's format (IniSyntax), held as the lines it was read
// as, so that what changes costs what it changes. A value is decoded when it is asked for; a write
// copies every line that did not change byte for byte and encodes only the ones that did.
//
// Keys are full paths with '/' between levels ("history/7/filePath"), as QSettings names them;
// a file written by QSettings reads the same here, and the other way round. Where a hand-edited
// file holds a key twice, the later line wins.
//
// The file is touched only while it is a regular file (or a link to one): a pipe, a device, a
// socket or a dangling link is never opened, read or replaced, so a start cannot hang on a pipe
// and a save cannot put a regular file in place of a device. A write goes to a new file beside
// the store that is renamed over it, so a crash or a full disk leaves the previous store whole.
//
// GUI thread only (or any single thread that owns the object).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <vector>

struct stat;

class SettingsFile {
public:
    enum class ReadOutcome {
        Read,       // a file was read (or there is none yet: an empty store)
        Damaged,    // read, but some lines are neither keys nor headers (they are left out)
        Refused,    // not a regular file: never opened (problem() says what it is)
        Unreadable, // could not be read (problem() says why)
    };
    struct WriteOutcome {
        bool written = false;
        int error = 0;   // errno of the failed step when not written
        QString problem; // what stood in the way, for the log
    };

    // A store of a million books, their history and their positions, takes half of this; a file
    // larger is not a store (a sparse file of gigabytes would otherwise be read into memory).
    static constexpr qint64 kMaxBytes = qint64(1) << 30;

    // Reads the file; an empty path is a store that lives in memory only.
    explicit SettingsFile(QString path);

    QString fileName() const { return m_path; }
    ReadOutcome readOutcome() const { return m_readOutcome; }
    QString problem() const { return m_problem; }

    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    bool contains(const QString& key) const;
    // The keys and the groups directly below `group` ("" for the top level), sorted.
    QStringList childKeys(const QString& group) const;
    QStringList childGroups(const QString& group) const;
    QStringList allKeys() const;
    // For each group directly below `group`, the keys directly in it with their values: an array's
    // elements in one pass.
    QList<std::pair<QString, QVariantMap>> childGroupValues(const QString& group) const;

    void setValue(const QString& key, const QVariant& value);
    // Removes the key and every key below it.
    void remove(const QString& key);
    void clear();
    // Whether something was set or removed since the last write.
    bool hasUnwrittenChanges() const { return !m_journal.empty(); }

    // Whether the file on disk is not the one this object last read or wrote (another process
    // wrote it, or it was edited, replaced or removed).
    bool changedOnDisk() const;
    // Reads the file again and makes the changes not written yet once more on top of it (a damaged
    // file as far as it reads). A file that cannot be read, or is no longer a regular file, is not
    // taken: the object keeps what it held, and problem() says why.
    ReadOutcome reread();
    // Writes what the object holds when anything is unwritten, or always with `force`.
    WriteOutcome write(bool force = false);
    // Rereads the file when it changed and writes, as QSettings::sync() does, without locking.
    WriteOutcome sync();
    // How many times a reread took in what someone else wrote.
    quint64 outsideChanges() const { return m_outsideChanges; }

    // The kind of file at `path` as the store sees it: "" for a regular file, a link to one or
    // nothing at all, else what it is ("a named pipe", "a folder", ...).
    static QString whatStandsAt(const QString& path);

private:
    struct Line {
        QByteArrayView text; // the whole line as it is written, without its line break
        QByteArrayView key;  // its key below the section, escaped the canonical way
        qsizetype valueStart = 0; // in text, after '='
        int section = 0;
        bool live = true;
    };
    struct Section {
        QByteArray group; // escaped like a key: "" for the top level, "saved-progress", ...
        std::vector<int> lines;
        // First key level -> its latest line, made when the section is first searched (a start
        // reads most sections whole, and the lines of one level mostly stand together, so the
        // index is made run by run).
        mutable std::unordered_map<std::string_view, int> children;
        mutable bool indexed = false;
    };
    struct Change {
        QString key;
        QVariant value;
        enum Kind { Set, Remove, Clear } kind = Set;
    };
    struct Identity {
        bool exists = false;
        quint64 device = 0, inode = 0;
        qint64 size = 0, modified = 0, changed = 0;
        bool operator==(const Identity&) const = default;
    };
    // Where a key of a section may live: the section and the key below it.
    struct Place {
        int section = -1;
        QByteArrayView key;
    };

    // Whether the path holds a regular file to read; else the outcome and the problem say why.
    bool lookAt(struct stat& info);
    void readRegularFile(const struct stat& seen);
    static Identity identityOf(const QString& path);
    static Identity identityFrom(const struct stat& info);
    // Builds the lines and sections; false when some line is one Qt calls damaged.
    bool parse(QByteArrayView data);
    int addSection(QByteArray group, bool first);
    void addLine(int section, QByteArrayView text, QByteArrayView key, qsizetype valueStart);
    QByteArrayView keep(QByteArrayView bytes);
    QByteArrayView canonical(QByteArrayView key);
    // The sections whose group a key of `escaped` may lie in, with the key below each.
    std::vector<Place> placesOf(QByteArrayView escaped) const;
    // The latest line of a first key level in a section (-1: none), and the one before it.
    int latestOfChild(int section, QByteArrayView child) const;
    int previousOfChild(int line) const { return m_previousOfChild[size_t(line)]; }
    void index(const Section& section) const;
    int findLine(const QString& key) const;
    void forEachLineUnder(QByteArrayView escaped, bool withKeyItself, const std::function<void(int)>& visit) const;
    void set(const QString& key, const QVariant& value);
    void erase(const QString& key);
    void eraseAll();
    QByteArray serialized() const;
    QString fullKey(const Line& line) const;
    // The line's key below `prefix` (which it lies below), escaped.
    QByteArray escapedBelow(const Line& line, QByteArrayView prefix) const;
    static QString decodedName(QByteArrayView escapedName);
    WriteOutcome writeBytes(const QByteArray& bytes);

    QString m_path;
    ReadOutcome m_readOutcome = ReadOutcome::Read;
    QString m_problem;
    Identity m_identity; // of the file as last read or written
    quint64 m_outsideChanges = 0;

    QByteArray m_file; // the bytes last read; lines point into it
    std::deque<QByteArray> m_added; // bytes of lines made since, in blocks that never move
    std::vector<Line> m_lines;
    mutable std::vector<int> m_previousOfChild; // by line: the previous line of its first key level
    std::vector<Section> m_sections;
    std::vector<int> m_order; // the sections in the order they are written
    QMap<QByteArray, std::vector<int>> m_sectionsOfGroup;
    std::vector<Change> m_journal; // since the last write
};
