#include "AppState.h"

#include "SettingsFile.h"
#include "StoreLock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtDebug>

#include <algorithm>

namespace {

const QString kVersionKey = QStringLiteral("version");

// A free name for a store kept aside: "<store><suffix>", then "-2", "-3", ..., so an older one
// kept aside is never overwritten.
QString freeAsidePath(const QString& storePath, const QString& suffix)
{
    QString candidate = storePath + suffix;
    for (int n = 2; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); ++n)
        candidate = storePath + suffix + QStringLiteral("-%1").arg(n);
    return candidate;
}

// The name a store of another layout is kept under says which layout it has.
QString versionSuffix(const QVariant& stored)
{
    const QString text = stored.toString();
    if (!stored.isValid() || text.isEmpty())
        return QStringLiteral(".unversioned");
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._+-]{1,16}$"));
    return QStringLiteral(".version-") + (plain.match(text).hasMatch() ? text : QStringLiteral("unknown"));
}

QString versionDescription(const QVariant& stored)
{
    const QString text = stored.toString();
    if (!stored.isValid() || text.isEmpty())
        return QStringLiteral("has no layout version");
    return QStringLiteral("has layout version \"%1\", not %2").arg(text).arg(AppState::kVersion);
}

// Values read back from an INI file are mostly text, the owners' values are typed: 16 and "16"
// are the same stored value.
bool sameStoredValue(const QVariant& stored, const QVariant& value)
{
    if (stored == value)
        return true;
    return stored.canConvert<QString>() && value.canConvert<QString>() && stored.metaType() != value.metaType()
        && stored.toString() == value.toString();
}

} // namespace

AppState::AppState(SettingsFile& file)
    : m_file(file)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(0);
    QObject::connect(&m_writeTimer, &QTimer::timeout, [this] { writeChanges(kBusyRetryMs); });
    if (m_file.fileName().isEmpty()) {
        m_leftAloneBecause = QStringLiteral("has no place to live: there is no home folder");
        qWarning().noquote() << "Settings are not kept: there is no home folder to keep them in; this run starts "
                                "from defaults and saves nothing";
        return;
    }
    switch (m_file.readOutcome()) {
    case SettingsFile::ReadOutcome::Unreadable:
        leaveStoreAlone(QStringLiteral("could not be read (%1)").arg(m_file.problem()));
        return;
    case SettingsFile::ReadOutcome::Refused:
        leaveStoreAlone(m_file.problem());
        return;
    case SettingsFile::ReadOutcome::Read:
    case SettingsFile::ReadOutcome::Damaged:
        break;
    }
    if (checkVersion())
        return;
    if (m_file.readOutcome() == SettingsFile::ReadOutcome::Damaged) {
        m_keptAsidePath = keepDamagedCopy();
        if (m_keptAsidePath.isEmpty()) {
            leaveStoreAlone(QStringLiteral("is damaged and could not be kept aside"));
            return;
        }
        qWarning().noquote() << "Settings store" << fileName()
                             << "is damaged: the lines that cannot be read are left out, and the store as it was is kept as"
                             << m_keptAsidePath;
        // Written again soon, without them, so that the next start finds a whole store.
        m_rewrite = true;
        scheduleWrite();
    }
}

AppState::~AppState()
{
    writeChanges(kSaveLockWaitMs);
}

QString AppState::fileName() const
{
    return m_file.fileName();
}

void AppState::leaveStoreAlone(const QString& what)
{
    // Not ours to repair or replace: a permission, a folder or a pipe in the way is the user's to
    // fix, and the data behind it must still be there when they do.
    m_leftAloneBecause = what;
    qWarning().noquote() << QStringLiteral("Settings store %1 %2; it is left as it is, and this run starts from "
                                           "defaults and saves nothing").arg(fileName(), what);
}

QString AppState::keepDamagedCopy()
{
    // A copy: the store stays in use, as far as it reads.
    const QString aside = freeAsidePath(fileName(), QStringLiteral(".corrupt"));
    return QFile::copy(fileName(), aside) ? aside : QString();
}

QString AppState::keepAside(const QString& suffix)
{
    const QString storePath = fileName();
    const QString aside = freeAsidePath(storePath, suffix);
    // Rename keeps the bytes exactly; a link stays where it is (it is the user's arrangement) and
    // the file it names is copied, as is a store that cannot be moved.
    const bool moved = !QFileInfo(storePath).isSymLink() && QFile::rename(storePath, aside);
    return moved || QFile::copy(storePath, aside) ? aside : QString();
}

bool AppState::checkVersion()
{
    const QVariant stored = m_file.value(kVersionKey);
    if (stored.toInt() == kVersion)
        return false;
    if (!m_file.allKeys().isEmpty()) {
        // The layout asks for a fresh store; the old one is the user's and is kept.
        m_keptAsidePath = keepAside(versionSuffix(stored));
        if (m_keptAsidePath.isEmpty()) {
            leaveStoreAlone(versionDescription(stored) + QStringLiteral(" and could not be kept aside"));
            return true;
        }
        qWarning().noquote() << "Settings store" << fileName() << versionDescription(stored) + QLatin1Char(';')
                             << "kept as" << m_keptAsidePath << "and starting with defaults";
    }
    m_file.clear();
    m_file.setValue(kVersionKey, kVersion);
    scheduleWrite();
    return true;
}

QVariantMap AppState::loadSection(const QString& group) const
{
    QVariantMap values;
    const QStringList keys = m_file.childKeys(group);
    for (const QString& key : keys)
        values.insert(key, m_file.value(group + QLatin1Char('/') + key));
    return values;
}

void AppState::saveSection(const QString& group, const QVariantMap& values)
{
    if (isLeftAlone())
        return;
    const QString prefix = group + QLatin1Char('/');
    for (const QString& key : m_file.childKeys(group)) {
        if (!values.contains(key))
            m_file.remove(prefix + key);
    }
    for (const QString& subgroup : m_file.childGroups(group))
        m_file.remove(prefix + subgroup);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_file.setValue(prefix + it.key(), it.value());
    scheduleWrite();
}

void AppState::saveSectionChanges(const QString& group, const QVariantMap& before, const QVariantMap& values)
{
    if (isLeftAlone())
        return;
    const QString prefix = group + QLatin1Char('/');
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!values.contains(it.key()))
            m_file.remove(prefix + it.key());
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto was = before.constFind(it.key());
        const bool changed = was == before.cend() || !sameStoredValue(was.value(), it.value());
        if (changed || !m_file.contains(prefix + it.key()))
            m_file.setValue(prefix + it.key(), it.value());
    }
    scheduleWrite();
}

QList<AppState::ArrayElement> AppState::loadArrayElements(const QString& name) const
{
    // The walk goes over the element groups that exist, so a size of a hundred million costs
    // nothing, and a size that is missing, broken or too small (a store cut off inside the array,
    // or edited by hand) loses none of them.
    QList<ArrayElement> elements;
    for (auto& [group, values] : m_file.childGroupValues(name)) {
        // Only the names QSettings itself writes ("7", never "07" or "+7").
        const int index = group.toInt();
        if (index >= 1 && QString::number(index) == group)
            elements.append({index, std::move(values)});
    }
    std::sort(elements.begin(), elements.end(), [](const ArrayElement& a, const ArrayElement& b) { return a.index < b.index; });
    return elements;
}

QList<QVariantMap> AppState::loadArray(const QString& name) const
{
    QList<QVariantMap> values;
    for (const ArrayElement& element : loadArrayElements(name))
        values.append(element.values);
    return values;
}

void AppState::saveArray(const QString& name, const QList<QVariantMap>& elements)
{
    if (isLeftAlone())
        return;
    // Elements of a longer earlier array go, so what the store holds is exactly what it says.
    m_file.remove(name);
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QString prefix = name + QStringLiteral("/%1/").arg(i + 1);
        for (auto it = elements.at(i).cbegin(); it != elements.at(i).cend(); ++it)
            m_file.setValue(prefix + it.key(), it.value());
    }
    m_file.setValue(name + QStringLiteral("/size"), int(elements.size()));
    scheduleWrite();
}

void AppState::saveArrayElements(const QString& name, const QList<ArrayElement>& changed, const QList<int>& removed,
                                 int size)
{
    if (isLeftAlone())
        return;
    for (int index : removed)
        m_file.remove(name + QStringLiteral("/%1").arg(index));
    for (const ArrayElement& element : changed)
        saveSection(name + QStringLiteral("/%1").arg(element.index), element.values);
    m_file.setValue(name + QStringLiteral("/size"), size);
    scheduleWrite();
}

quint64 AppState::outsideChanges() const
{
    return m_file.outsideChanges();
}

AppState::SaveOutcome AppState::saveShared(const std::function<void()>& save)
{
    if (isLeftAlone())
        return SaveOutcome::LeftAlone;
    // The lock lives beside the store (the file's own ".lock" is taken for each write, so it
    // cannot be held around the reading in and the writing).
    StoreLock lock(fileName() + QStringLiteral(".save-lock"));
    switch (lock.lock(kSaveLockWaitMs)) {
    case StoreLock::Outcome::Locked:
        break;
    case StoreLock::Outcome::TimedOut:
        qWarning().noquote() << "Another process kept the settings store" << fileName() << "locked for"
                             << kSaveLockWaitMs << "ms; saving without waiting longer";
        break;
    case StoreLock::Outcome::Unavailable:
        qWarning().noquote() << "Saving the settings store without its lock:" << lock.problem();
        break;
    }
    const SaveOutcome outcome = syncWith(save, kSaveLockWaitMs);
    m_lastReportedProblem = m_notWrittenBecause; // the caller reports it
    return outcome;
}

bool AppState::readInOthersWrites(bool& mustWrite)
{
    if (!m_file.changedOnDisk())
        return true;
    switch (m_file.reread()) {
    case SettingsFile::ReadOutcome::Read:
        return true;
    case SettingsFile::ReadOutcome::Damaged: {
        // Damaged by someone else while this run went on: kept for inspection, and written again
        // without the lines that cannot be read.
        const QString aside = keepDamagedCopy();
        if (aside.isEmpty()) {
            m_notWrittenBecause = QStringLiteral("it was damaged while the application ran and could not be kept aside");
            return false;
        }
        qWarning().noquote() << "Settings store" << fileName()
                             << "was damaged while the application ran: the lines that cannot be read are left out, "
                                "and the store as it was is kept as"
                             << aside;
        mustWrite = true;
        return true;
    }
    case SettingsFile::ReadOutcome::Refused:
    case SettingsFile::ReadOutcome::Unreadable:
        m_notWrittenBecause = QStringLiteral("it can no longer be read (%1)").arg(m_file.problem());
        return false;
    }
    return false;
}

AppState::SaveOutcome AppState::syncWith(const std::function<void()>& between, int lockWaitMs)
{
    m_notWrittenBecause.clear();
    StoreLock lock(fileName() + QStringLiteral(".lock"));
    if (lock.lock(lockWaitMs) == StoreLock::Outcome::TimedOut && lockWaitMs < kSaveLockWaitMs)
        return SaveOutcome::Busy;
    // A store turned into something else while the application ran is not touched (nor read:
    // a pipe would hold the quit).
    const QString standing = SettingsFile::whatStandsAt(fileName());
    if (!standing.isEmpty()) {
        m_notWrittenBecause = QStringLiteral("it is now %1, not a regular file").arg(standing);
        return SaveOutcome::NotWritten;
    }
    bool mustWrite = false;
    if (!readInOthersWrites(mustWrite))
        return SaveOutcome::NotWritten;
    if (between)
        between();
    const SettingsFile::WriteOutcome written = m_file.write(mustWrite || m_rewrite);
    if (!written.written) {
        m_notWrittenBecause = written.problem;
        return SaveOutcome::NotWritten;
    }
    m_rewrite = false;
    return SaveOutcome::Saved;
}

void AppState::scheduleWrite()
{
    if (!m_writeTimer.isActive())
        m_writeTimer.start();
}

void AppState::writeChanges(int lockWaitMs)
{
    if (isLeftAlone() || (!m_file.hasUnwrittenChanges() && !m_rewrite))
        return;
    switch (syncWith({}, lockWaitMs)) {
    case SaveOutcome::Saved:
    case SaveOutcome::LeftAlone:
        break;
    case SaveOutcome::Busy:
        // Another process is writing the store: this run's changes follow it a little later,
        // rather than the reader waiting for it.
        m_writeTimer.start(kBusyRetryMs * 10);
        break;
    case SaveOutcome::NotWritten:
        // Said once per cause, not at every position the reader passes.
        if (m_notWrittenBecause != m_lastReportedProblem) {
            qWarning().noquote() << "Settings could not be written to" << fileName() + QLatin1Char(':') << m_notWrittenBecause;
            m_lastReportedProblem = m_notWrittenBecause;
        }
        break;
    }
}
