/*
 * Holds an INI-style settings store in memory and writes it back. The constructor reads the file
 * and parses it into lines that are views into the file's bytes or into the added blocks that
 * keep() fills; sections are indexed lazily by the first level of their keys so that lookups walk
 * only one chain. value, childKeys and the other readers go through findLine and forEachLineUnder,
 * while setValue, remove and clear record each edit in a journal and apply it by rewriting a line
 * or marking lines dead. sync rereads a file changed by another process, replays the journal over
 * it, then writes through a temporary file that replaces the store.
 */
#include "SettingsFile.h"

#include "IniSyntax.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room reserved for each block keep() opens; a larger piece gets a block of exactly its own size.
constexpr qsizetype kAddedBlockBytes = 64 * 1024;

// A key as QSettings takes it: no leading, trailing or doubled '/'.
QString normalized(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        // For "//a//b/", the leading slash is skipped because out is empty, the second slash of
        // each pair because out already ends in '/', and the trailing one is chopped, giving
        // "a/b".
        if (c == u'/' && (out.isEmpty() || out.back() == u'/'))
            continue;
        out += c;
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

QByteArray escaped(const QString& key)
{
    // An empty result means the root or a key made only of slashes, which the callers treat as no
    // key or as clear.
    return IniSyntax::escapedKey(normalized(key));
}

QByteArrayView firstLevel(QByteArrayView key)
{
    // The escaped form separates levels with a backslash, so "a\b\c" gives "a", and a one-level
    // key gives itself.
    const qsizetype slash = key.indexOf('\\');
    return slash < 0 ? key : key.first(slash);
}

bool startsBelow(QByteArrayView key, QByteArrayView group)
{
    // Needs the separator right after the prefix: "ab\c" is below "ab", but "abc" and "ab" itself
    // are not.
    return key.size() > group.size() && key.startsWith(group) && key[group.size()] == '\\';
}

QString kindName(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    // stat has already followed links, so every other kind not matched above ends up here.
    return QStringLiteral("not a regular file");
}

QString errorText(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("the disk is full");
    case EDQUOT: return QStringLiteral("the disk quota is used up");
    case EROFS: return QStringLiteral("the file system is read-only");
    // Both are reported as a read-only folder, since the temporary file is created in the folder.
    case EACCES:
    case EPERM: return QStringLiteral("its folder is read-only");
    default: return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The whole file, from a descriptor of a regular file of about `size` bytes.
bool readAll(int fd, qint64 size, QByteArray& bytes)
{
    // With size 100 the buffer holds 101; a read of 100 followed by one of 0 proves the end and
    // truncates to 100. A file that has grown fills all 101, and the buffer is doubled each time
    // it fills until it passes kMaxBytes.
    bytes.resize(qsizetype(size) + 1); // one more, to see the end (or a file that grew)
    qsizetype done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > SettingsFile::kMaxBytes) {
                // Set so that the caller, which reads errno on failure, reports it.
                errno = EFBIG; // grew past any store while being read
                return false;
            }
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (got == 0) {
            bytes.truncate(done);
            return true;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += got;
    }
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may put fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t put = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += put;
    }
    return true;
}

QByteArrayView withoutByteOrderMark(QByteArrayView data)
{
    // Drops a UTF-8 byte order mark so that the first key is not read with those bytes before it.
    return data.startsWith("\xef\xbb\xbf") ? data.sliced(3) : data;
}

} // namespace

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
{
    struct stat info {};
    // With an empty path, or when the file is absent or refused, m_file stays empty and the parse
    // below yields an empty store.
    if (!m_path.isEmpty() && lookAt(info))
        readRegularFile(info);
    // Only a file that was actually read can be marked damaged; a refused or unreadable one keeps
    // the outcome lookAt or readRegularFile gave it.
    if (!parse(m_file) && m_readOutcome == ReadOutcome::Read)
        m_readOutcome = ReadOutcome::Damaged;
}

bool SettingsFile::lookAt(struct stat& info)
{
    const QByteArray path8 = QFile::encodeName(m_path);
    // stat follows links, so a failure with ENOENT may still mean a link whose target is gone,
    // which lstat checks.
    if (::stat(path8.constData(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path8.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            m_readOutcome = ReadOutcome::Refused;
            m_problem = QStringLiteral("is a link to a file that does not exist");
        } else if (error != ENOENT && error != ENOTDIR) { // else no store yet (its folder may be a file: a write says so)
            m_readOutcome = ReadOutcome::Unreadable;
            m_problem = QString::fromLocal8Bit(std::strerror(error));
        }
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        m_readOutcome = ReadOutcome::Unreadable;
        m_problem = QStringLiteral("its path is a folder");
    } else if (!S_ISREG(info.st_mode)) {
        struct stat link {};
        const bool linked = ::lstat(path8.constData(), &link) == 0 && S_ISLNK(link.st_mode);
        m_readOutcome = ReadOutcome::Refused;
        m_problem = (linked ? QStringLiteral("is a link to %1, not to a regular file") : QStringLiteral("is not a regular file but %1"))
                        .arg(kindName(info.st_mode));
    } else if (info.st_size > kMaxBytes) {
        m_readOutcome = ReadOutcome::Refused;
        m_problem = QStringLiteral("is larger (%1 bytes) than any store this application writes").arg(qint64(info.st_size));
    }
    // True only when no branch above recorded a problem, that is, for a regular file within
    // kMaxBytes.
    return m_readOutcome == ReadOutcome::Read;
}

void SettingsFile::readRegularFile(const struct stat& seen)
{
    // Opened without waiting, and taken only if what was opened is the regular file just seen.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    QByteArray bytes;
    // On success the later open and fstat are compared with the stat lookAt saw, so a file swapped
    // in between is not read.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        try {
            // Inode and device must match what lookAt saw; O_NONBLOCK keeps the open from blocking
            // if a named pipe was put there in the meantime.
            if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != seen.st_ino
                || opened.st_dev != seen.st_dev)
                error = EIO; // replaced between the look and the opening
            else if (!readAll(fd, opened.st_size, bytes))
                error = errno;
        } catch (const std::bad_alloc&) {
            // Thrown by the buffer growth in readAll.
            error = ENOMEM; // a store of the largest size, on a machine short of memory
        }
        ::close(fd);
    }
    // On failure m_file and m_identity are left as they were, so the store parses as empty.
    if (error != 0) {
        m_readOutcome = ReadOutcome::Unreadable;
        m_problem = QString::fromLocal8Bit(std::strerror(error));
        return;
    }
    // The identity is taken from the descriptor that was read, so changedOnDisk compares with
    // exactly these bytes.
    m_identity = identityFrom(opened);
    m_file = bytes;
}

SettingsFile::Identity SettingsFile::identityOf(const QString& path)
{
    struct stat info {};
    // A missing file or an empty path gives a default Identity, so a store that appears or
    // vanishes counts as changed.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return Identity();
    return identityFrom(info);
}

SettingsFile::Identity SettingsFile::identityFrom(const struct stat& info)
{
    Identity identity;
    identity.exists = true;
    identity.device = quint64(info.st_dev);
    identity.inode = quint64(info.st_ino);
    identity.size = qint64(info.st_size);
    // Nanoseconds since the epoch: seconds times 1e9 plus the nanosecond part, so a rewrite within
    // the same second still shows.
    identity.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changed = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}

QString SettingsFile::whatStandsAt(const QString& path)
{
    const QByteArray path8 = QFile::encodeName(path);
    struct stat info {};
    if (::stat(path8.constData(), &info) == 0)
        return S_ISREG(info.st_mode) ? QString() : kindName(info.st_mode);
    struct stat link {};
    if (::lstat(path8.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        return QStringLiteral("a link to a file that does not exist");
    return QString();
}

bool SettingsFile::parse(QByteArrayView data)
{
    // Every index is rebuilt from the data, because reread parses into a fresh object and replays
    // the journal over it.
    m_lines.clear();
    m_previousOfChild.clear();
    m_sections.clear();
    m_order.clear();
    m_sectionsOfGroup.clear();
    m_added.clear();
    data = withoutByteOrderMark(data);
    const qsizetype lineCount = data.size() / 24 + 1; // about a line per 24 bytes in a long store
    m_lines.reserve(size_t(lineCount));
    m_previousOfChild.reserve(size_t(lineCount));
    bool whole = true;
    // The top-level section always exists and comes first in the order, so set can always find a
    // home for a one-level key.
    int section = addSection(QByteArray(), true);
    qsizetype at = 0;
    IniSyntax::Line line;
    while (IniSyntax::nextLine(data, at, line)) {
        const QByteArrayView text = data.sliced(line.begin, line.end - line.begin);
        if (text.startsWith('[')) {
            const qsizetype close = text.indexOf(']');
            // A header without ']' still opens a section named up to the end of the line, but the
            // file counts as damaged.
            whole = whole && close > 0;
            const QByteArrayView name = text.sliced(1, (close < 0 ? text.size() : close) - 1);
            section = addSection(IniSyntax::escapedKey(IniSyntax::sectionGroup(name)), false);
            continue;
        }
        if (line.equals < 0) {
            whole = false; // Qt skips such a line too, and calls the file damaged
            continue;
        }
        // Keys are stored in canonical escaped form so that lookups compare bytes; a key that is
        // already canonical stays a view into the file.
        const QByteArrayView key = canonical(data.sliced(line.begin, line.equals - line.begin).trimmed());
        if (line.open) {
            // Its quote or its last escape runs to the end of the file: written as it stands it
            // would swallow the lines written after it, so it is written anew.
            const QByteArray remade = key.toByteArray() + '=' + IniSyntax::encodedValue(
                IniSyntax::decodedValue(text.sliced(line.equals - line.begin + 1)));
            const QByteArrayView kept = keep(remade);
            // The key is the start of the remade text, and the value begins after its '='.
            addLine(section, kept, kept.first(key.size()), key.size() + 1);
            continue;
        }
        // A plain line keeps a view into the parsed data, so m_file must not change while these
        // lines live.
        addLine(section, text, key, line.equals - line.begin + 1);
    }
    // False makes the constructor report Damaged, though every readable line was kept.
    return whole;
}

int SettingsFile::addSection(QByteArray group, bool first)
{
    const int index = int(m_sections.size());
    Section section;
    section.group = std::move(group);
    // A group may open several sections, so each group maps to all of its section indices in file
    // order.
    m_sectionsOfGroup[section.group].push_back(index);
    m_sections.push_back(std::move(section));
    if (first)
        m_order.insert(m_order.begin(), index);
    else
        m_order.push_back(index);
    return index;
}

void SettingsFile::addLine(int section, QByteArrayView text, QByteArrayView key, qsizetype valueStart)
{
    const int index = int(m_lines.size());
    Line line;
    line.text = text;
    line.key = key;
    line.valueStart = valueStart;
    line.section = section;
    m_lines.push_back(line);
    // Each line links to the previous line of its section with the same first level, so findLine
    // walks only that chain, newest first.
    m_previousOfChild.push_back(-1);
    Section& owner = m_sections[size_t(section)];
    owner.lines.push_back(index);
    // An unindexed section gets its chains built later by index(); an indexed one is kept current
    // here, line by line.
    if (owner.indexed) {
        const QByteArrayView child = firstLevel(key);
        int& latest = owner.children.try_emplace(std::string_view(child.data(), size_t(child.size())), -1).first->second;
        m_previousOfChild.back() = latest;
        latest = index;
    }
}

void SettingsFile::index(const Section& section) const
{
    section.children.clear();
    std::string_view runChild;
    int runLast = -1;
    const auto endRun = [&] {
        if (runLast >= 0)
            section.children[runChild] = runLast;
    };
    for (int i : section.lines) {
        const QByteArrayView child = firstLevel(m_lines[size_t(i)].key);
        const std::string_view name(child.data(), size_t(child.size()));
        // Consecutive lines of one child skip the map lookup; the map is written once, when the
        // run ends.
        if (runLast >= 0 && name == runChild) {
            m_previousOfChild[size_t(i)] = runLast;
            runLast = i;
            continue;
        }
        endRun();
        const auto earlier = section.children.find(name);
        m_previousOfChild[size_t(i)] = earlier == section.children.end() ? -1 : earlier->second;
        runChild = name;
        runLast = i;
    }
    endRun();
    section.indexed = true;
}

int SettingsFile::latestOfChild(int sectionIndex, QByteArrayView child) const
{
    const Section& section = m_sections[size_t(sectionIndex)];
    // Chains are built on the first lookup in each section, not during parse.
    if (!section.indexed)
        index(section);
    const auto latest = section.children.find(std::string_view(child.data(), size_t(child.size())));
    return latest == section.children.end() ? -1 : latest->second;
}

QByteArrayView SettingsFile::keep(QByteArrayView bytes)
{
    // A block is appended to only within the room it reserved, so the bytes behind views already
    // handed out do not move; a piece that does not fit starts a new block.
    if (m_added.empty() || m_added.back().capacity() - m_added.back().size() < bytes.size()) {
        m_added.emplace_back();
        m_added.back().reserve(std::max(kAddedBlockBytes, bytes.size()));
    }
    QByteArray& block = m_added.back();
    const qsizetype start = block.size();
    block.append(bytes);
    return QByteArrayView(block).sliced(start, bytes.size());
}

QByteArrayView SettingsFile::canonical(QByteArrayView key)
{
    if (IniSyntax::isCanonicalKey(key))
        return key;
    // A non-canonical spelling is unescaped and escaped again, so two spellings of one key compare
    // equal.
    return keep(IniSyntax::escapedKey(IniSyntax::unescapedKey(key)));
}

std::vector<SettingsFile::Place> SettingsFile::placesOf(QByteArrayView escapedKey) const
{
    // A key "a\b\c" may lie in the top-level part as "a\b\c", under [a] as "b\c", under [a/b] as "c".
    std::vector<Place> places;
    qsizetype slash = -1;
    for (;;) {
        const QByteArray group = slash < 0 ? QByteArray() : escapedKey.first(slash).toByteArray();
        const auto sections = m_sectionsOfGroup.constFind(group);
        if (sections != m_sectionsOfGroup.cend()) {
            for (int section : *sections)
                places.push_back({section, escapedKey.sliced(slash + 1)});
        }
        slash = escapedKey.indexOf('\\', slash + 1);
        if (slash < 0)
            return places;
    }
}

int SettingsFile::findLine(const QString& key) const
{
    const QByteArray wanted = escaped(key);
    if (wanted.isEmpty())
        return -1;
    int found = -1;
    for (const Place& place : placesOf(wanted)) {
        // Walks the chain from the newest line and stops at the first live match or once older
        // than the best match so far, so across places the highest line index wins, as the later
        // line does in the file.
        for (int i = latestOfChild(place.section, firstLevel(place.key)); i > found; i = previousOfChild(i)) {
            const Line& line = m_lines[size_t(i)];
            if (line.live && line.key == place.key) {
                found = i;
                break;
            }
        }
    }
    return found;
}

void SettingsFile::forEachLineUnder(QByteArrayView escapedKey, bool withKeyItself, const std::function<void(int)>& visit) const
{
    const auto visitLive = [&](int i) {
        if (m_lines[size_t(i)].live)
            visit(i);
    };
    // Sections that open the key's own group or one below it hold nothing but keys below it.
    for (auto it = m_sectionsOfGroup.lowerBound(escapedKey.toByteArray()); it != m_sectionsOfGroup.cend(); ++it) {
        // The groups are visited in sorted order from the key itself, and the walk stops at the
        // first group that is neither the key nor below it.
        if (it.key() != escapedKey && !startsBelow(it.key(), escapedKey))
            break;
        for (int section : it.value()) {
            for (int i : m_sections[size_t(section)].lines)
                visitLive(i);
        }
    }
    // Sections above it hold its keys below a prefix.
    for (const Place& place : placesOf(escapedKey)) {
        // An empty rest means the section's group is the key itself, which the loop above has
        // already covered.
        if (place.key.isEmpty())
            continue;
        for (int i = latestOfChild(place.section, firstLevel(place.key)); i >= 0; i = previousOfChild(i)) {
            const QByteArrayView key = m_lines[size_t(i)].key;
            // With withKeyItself the line of the key is visited too, which erase needs.
            if ((withKeyItself && key == place.key) || startsBelow(key, place.key))
                visitLive(i);
        }
    }
}

QVariant SettingsFile::value(const QString& key, const QVariant& fallback) const
{
    const int i = findLine(key);
    if (i < 0)
        return fallback;
    const Line& line = m_lines[size_t(i)];
    return IniSyntax::decodedValue(line.text.sliced(line.valueStart));
}

bool SettingsFile::contains(const QString& key) const
{
    return findLine(key) >= 0;
}

QStringList SettingsFile::childKeys(const QString& group) const
{
    const QByteArray prefix = escaped(group);
    QSet<QString> keys;
    forEachLineUnder(prefix, false, [&](int i) {
        // Strips the group and its slash from the full slash-form key; a name with no further
        // slash is a direct child.
        const QString below = fullKey(m_lines[size_t(i)]).sliced(group.isEmpty() ? 0 : normalized(group).size() + 1);
        if (!below.contains(u'/'))
            keys.insert(below);
    });
    QStringList sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList SettingsFile::childGroups(const QString& group) const
{
    const QByteArray prefix = escaped(group);
    QSet<QString> groups;
    const qsizetype skip = group.isEmpty() ? 0 : normalized(group).size() + 1;
    const auto take = [&](int i) {
        const QString below = fullKey(m_lines[size_t(i)]).sliced(skip);
        const qsizetype slash = below.indexOf(u'/');
        // Only names that have text before a slash, and so stand for a group under the given one,
        // are kept.
        if (slash > 0)
            groups.insert(below.first(slash));
    };
    // forEachLineUnder with an empty prefix reaches only sections with an empty group, so the root
    // case scans every line.
    if (prefix.isEmpty()) {
        for (int i = 0; i < int(m_lines.size()); ++i) {
            if (m_lines[size_t(i)].live)
                take(i);
        }
    } else {
        forEachLineUnder(prefix, false, take);
    }
    QStringList sorted(groups.cbegin(), groups.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QStringList SettingsFile::allKeys() const
{
    QSet<QString> keys;
    for (const Line& line : m_lines) {
        if (line.live)
            keys.insert(fullKey(line));
    }
    QStringList sorted(keys.cbegin(), keys.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QList<std::pair<QString, QVariantMap>> SettingsFile::childGroupValues(const QString& group) const
{
    const QByteArray prefix = escaped(group);
    std::vector<int> found;
    forEachLineUnder(prefix, false, [&](int i) { found.push_back(i); });
    // In file order, so that of a key written twice the later line wins.
    std::sort(found.begin(), found.end());
    QList<std::pair<QString, QVariantMap>> groups;
    QHash<QByteArray, qsizetype> groupAt;
    QHash<QByteArray, QString> keyNames; // the same few names again and again
    QByteArray lastGroup;
    qsizetype at = -1;
    for (int i : found) {
        const Line& line = m_lines[size_t(i)];
        const QByteArray below = escapedBelow(line, prefix);
        const qsizetype slash = below.indexOf('\\');
        // Keeps only keys exactly two levels below the prefix: with prefix "books", "b1\pos" gives
        // group "b1" and key "pos", while "b1" and "b1\x\y" are skipped.
        if (slash <= 0 || below.indexOf('\\', slash + 1) >= 0)
            continue;
        const QByteArrayView group = QByteArrayView(below).first(slash);
        // The lines of one group mostly stand together: looked up only where the group changes.
        if (at < 0 || group != lastGroup) {
            lastGroup = group.toByteArray();
            at = groupAt.value(lastGroup, -1);
            if (at < 0) {
                at = groups.size();
                groupAt.insert(lastGroup, at);
                groups.append({decodedName(group), QVariantMap()});
            }
        }
        const QByteArray keyBytes = below.sliced(slash + 1);
        auto name = keyNames.constFind(keyBytes);
        if (name == keyNames.cend())
            name = keyNames.insert(keyBytes, decodedName(keyBytes));
        // insert overwrites, so the sort by line index above lets the later duplicate win.
        groups[at].second.insert(*name, IniSyntax::decodedValue(line.text.sliced(line.valueStart)));
    }
    return groups;
}

QByteArray SettingsFile::escapedBelow(const Line& line, QByteArrayView prefix) const
{
    const QByteArray& group = m_sections[size_t(line.section)].group;
    if (group == prefix)
        return line.key.toByteArray();
    if (prefix.isEmpty())
        return group.isEmpty() ? line.key.toByteArray() : group + '\\' + line.key.toByteArray();
    if (startsBelow(group, prefix))
        return group.sliced(prefix.size() + 1) + '\\' + line.key.toByteArray();
    // The section lies above the prefix: the key spells the rest of it.
    const qsizetype rest = group.isEmpty() ? prefix.size() + 1 : prefix.size() - group.size();
    return line.key.sliced(rest).toByteArray();
}

QString SettingsFile::decodedName(QByteArrayView escapedName)
{
    // Most names are plain ASCII and need no unescaping.
    if (IniSyntax::isCanonicalKey(escapedName) && !escapedName.contains('\\'))
        return QString::fromLatin1(escapedName);
    return IniSyntax::unescapedKey(escapedName);
}

QString SettingsFile::fullKey(const Line& line) const
{
    const QByteArray& group = m_sections[size_t(line.section)].group;
    if (group.isEmpty())
        return IniSyntax::unescapedKey(line.key);
    QByteArray full;
    full.reserve(group.size() + 1 + line.key.size());
    full.append(group).append('\\').append(line.key);
    return IniSyntax::unescapedKey(full);
}

void SettingsFile::setValue(const QString& key, const QVariant& value)
{
    // An empty or all-slash key sets nothing and is not journaled.
    if (escaped(key).isEmpty())
        return;
    // The same text again is no change: nothing to write, and nothing to put back over what
    // another process may write meanwhile.
    const int existing = findLine(key);
    if (existing >= 0) {
        const Line& line = m_lines[size_t(existing)];
        if (line.text.sliced(line.valueStart) == IniSyntax::encodedValue(value))
            return;
    }
    // The edit is journaled before it is applied, so reread can replay it over a newer file.
    m_journal.push_back({key, value, Change::Set});
    set(key, value);
}

void SettingsFile::remove(const QString& key)
{
    m_journal.push_back({key, QVariant(), escaped(key).isEmpty() ? Change::Clear : Change::Remove});
    if (m_journal.back().kind == Change::Clear)
        eraseAll();
    else
        erase(key);
}

void SettingsFile::clear()
{
    m_journal.push_back({QString(), QVariant(), Change::Clear});
    eraseAll();
}

void SettingsFile::set(const QString& key, const QVariant& value)
{
    const QByteArray encoded = IniSyntax::encodedValue(value);
    const int existing = findLine(key);
    if (existing >= 0) {
        // Rewritten where it stands: the file keeps its order.
        Line& line = m_lines[size_t(existing)];
        // The new text goes into an added block, and the key view is moved there too, because the
        // old line's text may be a view into m_file.
        const QByteArrayView text = keep(line.key.toByteArray() + '=' + encoded);
        line.text = text;
        line.key = text.first(line.key.size());
        line.valueStart = line.key.size() + 1;
        return;
    }
    // A new key goes where QSettings puts it: in the section of its first level, the top-level
    // section for a key of one level.
    const QByteArray full = escaped(key);
    const qsizetype slash = full.indexOf('\\');
    const QByteArray group = slash < 0 ? QByteArray() : full.first(slash);
    const QByteArrayView below = slash < 0 ? QByteArrayView(full) : QByteArrayView(full).sliced(slash + 1);
    const auto sections = m_sectionsOfGroup.constFind(group);
    // For "reader/font" the group is "reader" and the line "font=…" goes into the last [reader]
    // section, or into a new one added at the end; a one-level key always finds the top-level
    // section.
    const int section = sections != m_sectionsOfGroup.cend() ? sections->back() : addSection(group, false);
    const QByteArrayView text = keep(below.toByteArray() + '=' + encoded);
    addLine(section, text, text.first(below.size()), below.size() + 1);
}

void SettingsFile::erase(const QString& key)
{
    const QByteArray full = escaped(key);
    std::vector<int> gone;
    // Indices are collected first and then marked; dead lines stay in memory and are dropped only
    // by serialized.
    forEachLineUnder(full, true, [&](int i) { gone.push_back(i); });
    for (int i : gone)
        m_lines[size_t(i)].live = false;
}

void SettingsFile::eraseAll()
{
    // Marks every line dead; serialized then writes no section, so the store becomes empty.
    for (Line& line : m_lines)
        line.live = false;
}

QByteArray SettingsFile::serialized() const
{
    qsizetype estimate = m_file.size();
    for (const QByteArray& block : m_added)
        estimate += block.size();
    QByteArray out;
    out.reserve(estimate + 64 * qsizetype(m_sections.size()));
    for (int index : m_order) {
        const Section& section = m_sections[size_t(index)];
        const auto live = [this](int i) { return m_lines[size_t(i)].live; };
        // A section with no live line is left out, header and all.
        if (std::none_of(section.lines.cbegin(), section.lines.cend(), live))
            continue;
        if (!out.isEmpty())
            out += '\n';
        // An empty group gets a header only when something comes before it, so the top-level lines
        // stay headerless at the start.
        if (!out.isEmpty() || !section.group.isEmpty())
            out += IniSyntax::sectionHeader(IniSyntax::unescapedKey(section.group)) + '\n';
        for (int i : section.lines) {
            if (live(i)) {
                out += m_lines[size_t(i)].text;
                out += '\n';
            }
        }
    }
    return out;
}

bool SettingsFile::changedOnDisk() const
{
    // A store with no path never counts as changed on disk.
    return !m_path.isEmpty() && identityOf(m_path) != m_identity;
}

SettingsFile::ReadOutcome SettingsFile::reread()
{
    SettingsFile fresh(m_path);
    const ReadOutcome outcome = fresh.m_readOutcome;
    // A store that cannot be read again keeps its current contents and journal; only the problem
    // is updated.
    if (outcome == ReadOutcome::Refused || outcome == ReadOutcome::Unreadable) {
        m_problem = fresh.m_problem;
        return outcome;
    }
    // Taken out before the assignment, which would otherwise replace them with those of the fresh
    // object.
    const std::vector<Change> journal = std::move(m_journal);
    const quint64 outsideChanges = m_outsideChanges + 1;
    *this = std::move(fresh);
    m_outsideChanges = outsideChanges;
    m_journal = journal;
    // set, erase and eraseAll apply the edits without journaling them again, so the journal holds
    // each edit once, ready for the coming write.
    for (const Change& change : m_journal) {
        switch (change.kind) {
        case Change::Set: set(change.key, change.value); break;
        case Change::Remove: erase(change.key); break;
        case Change::Clear: eraseAll(); break;
        }
    }
    return outcome;
}

SettingsFile::WriteOutcome SettingsFile::write(bool force)
{
    // Nothing to write: reports success without touching the disk.
    if (!force && m_journal.empty())
        return {true, 0, QString()};
    const WriteOutcome outcome = writeBytes(serialized());
    if (outcome.written) {
        m_journal.clear();
        // Taking the identity of what was just written keeps this process's own write from
        // counting as an outside change.
        m_identity = identityOf(m_path);
    }
    return outcome;
}

SettingsFile::WriteOutcome SettingsFile::sync()
{
    // Outside changes are merged first, so the write keeps them beneath this process's edits.
    if (changedOnDisk())
        reread();
    return write();
}

SettingsFile::WriteOutcome SettingsFile::writeBytes(const QByteArray& bytes)
{
    if (m_path.isEmpty())
        return {false, 0, QStringLiteral("it has no file")};
    const QString standing = whatStandsAt(m_path);
    // A folder, pipe, device or dangling link at the path is refused rather than replaced.
    if (!standing.isEmpty())
        return {false, 0, QStringLiteral("it is %1").arg(standing)};
    // A link to a regular file stays a link: the file it names is the one replaced.
    const QFileInfo store(m_path);
    // whatStandsAt has already refused a dangling link, so a link here resolves to a regular file
    // or to nothing yet.
    const QString target = store.isSymLink() ? store.canonicalFilePath() : store.absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        const QFileInfo standing(folder);
        return {false, ENOTDIR, standing.exists() && !standing.isDir() ? QStringLiteral("its folder is not a folder")
                                                                       : QStringLiteral("its folder does not exist and cannot be made")};
    }
    const QByteArray target8 = QFile::encodeName(target);
    struct stat existing {};
    const bool exists = ::stat(target8.constData(), &existing) == 0;
    // Checked up front, because the rename below would replace a read-only file its folder lets it
    // replace.
    if (exists && ::access(target8.constData(), W_OK) != 0)
        return {false, errno, QStringLiteral("the file is read-only")};

    QByteArray temporary = target8 + ".XXXXXX";
    // mkstemp replaces the six X's and creates the file next to the target, so the rename stays
    // within one file system.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        return {false, error, errorText(error)};
    }
    // A new store is the user's alone (it holds what they read); an existing one keeps its mode.
    const mode_t mode = exists ? (existing.st_mode & 07777) : 0600;
    int error = 0;
    // fsync comes before the rename so that the new contents are on disk before they replace the
    // old.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0 || ::fchmod(fd, mode) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target8.constData()) != 0)
        error = errno;
    // On any failure the temporary file is removed and the old store is left untouched.
    if (error != 0) {
        ::unlink(temporary.constData());
        return {false, error, errorText(error)};
    }
    return {true, 0, QString()};
}
