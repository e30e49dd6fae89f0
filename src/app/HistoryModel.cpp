/*
 * Keeps the reading history as a list model sorted newest first. It loads the history from a
 * settings array and saves it back, and fills in titles, authors and covers from metadata reads on
 * pool threads. Each row's stored element (index, progress, date, and whether it is stored exactly
 * as a save writes it) is remembered in m_stored, so save() writes only the changed rows while no
 * other process has written the store. Once outsideChanges() has moved past the value seen at the
 * last load or save, saveMerged() combines both histories and rewrites the whole array. Removed
 * paths are remembered so that neither kind of save keeps them.
 */
#include "HistoryModel.h"

#include "AppState.h"
#include "formats/FormatReader.h"
#include "formats/FormatRegistry.h"
#include "formats/ReaderOpening.h"
#include "sources/FileKind.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

const QString kArray = QStringLiteral("history");
const QString kFilePath = QStringLiteral("filePath");
const QString kProgress = QStringLiteral("progress");
const QString kLastOpened = QStringLiteral("lastOpened");

using MetadataDelivery = std::function<void(const QString& title, const QString& author, const QString& cover, bool ok)>;

// Runs on a pool thread: a reader of its own, the registry read-only, the result posted back. A
// pipe or a device in the history is never opened: it would hold the thread, and the quit after it.
void metadataTask(const QString& path, const FormatRegistry* registry, const CancelToken& cancel,
                  const MetadataDelivery& deliver)
{
    // A cancelled task or a special path still delivers, with ok false, so every task that runs
    // posts one result.
    if (cancel.isCancelled() || FileKind::isSpecial(path))
        return deliver(QString(), QString(), QString(), false);
    const CancelToken::Scope scope(cancel);
    std::unique_ptr<FormatReader> reader = registry->createReader(path);
    QString error;
    // ok is false both when no reader exists for the path and when its metadata cannot be loaded;
    // the delivered fields are then empty.
    const bool ok = reader && ReaderOpening::loadMetadata(*reader, path, &error);
    deliver(ok ? reader->title() : QString(), ok ? reader->author() : QString(),
            ok ? reader->coverImageUrl() : QString(), ok);
}

} // namespace

HistoryModel::HistoryModel(FormatRegistry& registry, QObject* parent)
    : QAbstractListModel(parent)
    , m_registry(registry)
{
}

HistoryModel::~HistoryModel()
{
    cancelMetadataReads();
    for (QFuture<void>& task : m_metadataTasks)
        task.waitForFinished();
    // Results already posted are discarded with this object's pending events.
}

void HistoryModel::cancelMetadataReads()
{
    for (QFuture<void>& task : m_metadataTasks)
        task.cancel(); // a task that has not started never runs
    m_metadataCancel.cancel(); // and a running one stops within its current stage
}

int HistoryModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return QVariant();
    const HistoryEntry& entry = m_entries.at(index.row());
    switch (role) {
    case FilePathRole: return entry.filePath;
    case TitleRole: return entry.title;
    case AuthorRole: return entry.author;
    case FormatRole: return entry.format;
    case ProgressRole: return entry.progress;
    // An entry without a valid date reports an empty string rather than an invalid date.
    case LastOpenedRole: return entry.lastOpened.isValid() ? entry.lastOpened.toString(Qt::ISODate) : QString();
    case CoverImageUrlRole: return entry.coverImageUrl;
    }
    return QVariant();
}

bool HistoryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return false;
    HistoryEntry& entry = m_entries[index.row()];
    if (role == ProgressRole) {
        entry.progress = value.toDouble();
        Q_EMIT dataChanged(index, index, {ProgressRole});
        return true;
    }
    if (role == LastOpenedRole) {
        // A string also converts to QDateTime, so strings are sent to parseHistoryDate instead,
        // which also accepts a date alone.
        const QDateTime time = value.canConvert<QDateTime>() && value.metaType() != QMetaType::fromType<QString>()
            ? value.toDateTime()
            : parseHistoryDate(value.toString());
        if (!time.isValid())
            return false;
        // Copied because addOrUpdateBook may move rows, after which `entry` would refer to another
        // element.
        const HistoryEntry copy = entry;
        addOrUpdateBook(copy.filePath, copy.progress, time);
        return true;
    }
    return false;
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {FilePathRole, "filePath"}, {TitleRole, "title"}, {AuthorRole, "author"}, {FormatRole, "format"},
        {ProgressRole, "progress"}, {LastOpenedRole, "lastOpened"}, {CoverImageUrlRole, "coverImageUrl"},
    };
    return names;
}

int HistoryModel::indexOf(const QString& filePath) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).filePath == filePath)
            return int(i);
    }
    return -1;
}

void HistoryModel::addOrUpdateBook(const QString& filePath, double progress, const QDateTime& lastOpened)
{
    if (filePath.isEmpty() || !lastOpened.isValid())
        return;
    const int i = indexOf(filePath);
    if (i >= 0) {
        m_entries[i].progress = progress;
        m_entries[i].lastOpened = lastOpened;
        // j counts the other rows not opened before the new date, which gives the row's new
        // position. Example: dates 9, 7, 5 with row 2 reopened at 8: row 0 (9) is not before 8, so
        // j becomes 1; row 1 (7) is before 8, so the loop stops and row 2 moves to 1.
        int j = 0;
        for (qsizetype k = 0; k < m_entries.size(); ++k) {
            if (k == i)
                continue;
            if (openedBefore(m_entries.at(k).lastOpened, lastOpened))
                break;
            ++j;
        }
        if (j != i) {
            // Qt's destination is the row before which the row lands in the old numbering, one
            // past j when moving down: moving row 0 to position 2 passes 3.
            beginMoveRows(QModelIndex(), i, i, QModelIndex(), j > i ? j + 1 : j);
            m_entries.move(i, j);
            endMoveRows();
        }
        Q_EMIT dataChanged(index(j), index(j), {ProgressRole, LastOpenedRole});
        return;
    }
    m_removedPaths.remove(filePath); // opened again after a removal: it belongs to the history again
    HistoryEntry entry;
    entry.filePath = filePath;
    entry.progress = progress;
    entry.lastOpened = lastOpened;
    entry.format = formatLabelForPath(filePath);
    int j = 0;
    // The new row goes after every row with an equal or later date and ahead of earlier or undated
    // rows.
    while (j < m_entries.size() && !openedBefore(m_entries.at(j).lastOpened, lastOpened))
        ++j;
    beginInsertRows(QModelIndex(), j, j);
    m_entries.insert(j, entry);
    endInsertRows();
    Q_EMIT countChanged();
    // Only a new row fetches metadata; an update keeps the title and cover already read.
    requestMetadata(filePath);
}

void HistoryModel::addOrUpdateBook(const QString& filePath, double progress, const QString& lastOpened)
{
    const QDateTime time = parseHistoryDate(lastOpened);
    if (time.isValid())
        addOrUpdateBook(filePath, progress, time);
}

void HistoryModel::addOrUpdateBook(const QString& filePath, double progress)
{
    // A negative progress means keep the recorded one: an existing row's value (raised to 0 if
    // negative), or 0 for a new book.
    if (progress < 0) {
        const int i = indexOf(filePath);
        if (i >= 0)
            progress = m_entries.at(i).progress;
        progress = std::max(progress, 0.0);
    }
    addOrUpdateBook(filePath, progress, QDateTime::currentDateTimeUtc());
}

void HistoryModel::removeBook(const QString& filePath)
{
    const int i = indexOf(filePath);
    if (i < 0)
        return;
    beginRemoveRows(QModelIndex(), i, i);
    m_entries.removeAt(i);
    // Remembered so that the next save removes the stored element and a merge does not bring the
    // book back from another process's history.
    m_removedPaths.insert(filePath);
    endRemoveRows();
    Q_EMIT countChanged();
}

void HistoryModel::clear()
{
    // Every path is remembered as removed, so no merge restores any of them.
    if (m_entries.isEmpty())
        return;
    beginRemoveRows(QModelIndex(), 0, int(m_entries.size()) - 1);
    for (const HistoryEntry& entry : std::as_const(m_entries))
        m_removedPaths.insert(entry.filePath);
    m_entries.clear();
    endRemoveRows();
    Q_EMIT countChanged();
}

HistoryModel::StoredRows HistoryModel::storedRows(const AppState& state)
{
    StoredRows rows;
    QHash<QString, qsizetype> rowOfPath;
    // highestIndex spans every element, dropped ones included, so new rows are numbered past all
    // of them.
    for (const AppState::ArrayElement& element : state.loadArrayElements(kArray)) {
        rows.highestIndex = std::max(rows.highestIndex, element.index);
        const QString path = element.values.value(kFilePath).toString();
        // An element without a path cannot be a row; its index is removed at the next save.
        if (path.isEmpty()) {
            rows.dropped.append(element.index);
            continue;
        }
        const QString dateText = element.values.value(kLastOpened).toString();
        const QDateTime time = parseHistoryDate(dateText);
        const auto seen = rowOfPath.constFind(path);
        if (seen != rowOfPath.cend()) {
            // The first element of a path is the row, unless it has no date and this one has.
            if (rows.entries.at(*seen).lastOpened.isValid() || !time.isValid()) {
                rows.dropped.append(element.index);
                continue;
            }
            rows.dropped.append(rows.elements.value(path).index);
        }
        const QVariant storedProgress = element.values.value(kProgress, 0.0);
        const double progress = storedProgress.toDouble();
        HistoryEntry entry;
        entry.filePath = path;
        entry.progress = std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0; // "nan" is a number to Qt
        entry.lastOpened = time;
        entry.format = formatLabelForPath(path);
        // Example: a progress stored as 1.5 is clamped to 1; the text "1.5" differs from "1", so
        // asWritten is false and the element is rewritten.
        StoredElement stored{element.index, entry.progress, time, true};
        // Stored otherwise than a save writes it (a value clamped, a date spelt another way, keys
        // added by hand): the next save writes the element anew.
        stored.asWritten = element.values.size() == (time.isValid() ? 3 : 2) && element.values.contains(kProgress)
            && storedProgress.toString() == QVariant(entry.progress).toString()
            && (!time.isValid() || dateText == time.toString(Qt::ISODate));
        rows.elements.insert(path, stored);
        if (seen != rowOfPath.cend()) {
            rows.entries[*seen] = entry;
        } else {
            rowOfPath.insert(path, rows.entries.size());
            rows.entries.append(entry);
        }
    }
    // Among equal dates rows keep store order; undated rows go last.
    sortNewestFirst(rows.entries);
    return rows;
}

bool HistoryModel::openedBefore(const QDateTime& a, const QDateTime& b)
{
    // An invalid date counts as earlier than any valid one, and nothing counts as earlier than an
    // invalid date, so undated rows sort last and never pass each other.
    if (!b.isValid())
        return false;
    return !a.isValid() || a < b;
}

void HistoryModel::sortNewestFirst(QList<HistoryEntry>& entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const HistoryEntry& a, const HistoryEntry& b) { return openedBefore(b.lastOpened, a.lastOpened); });
}

void HistoryModel::load(AppState& state)
{
    StoredRows rows = storedRows(state);
    beginResetModel();
    m_entries = rows.entries;
    m_removedPaths.clear();
    endResetModel();
    Q_EMIT countChanged();
    // After the reset, so the remembered elements and the outside-change count describe the rows
    // just shown.
    rememberStored(std::move(rows), state);
    for (const HistoryEntry& entry : std::as_const(m_entries))
        requestMetadata(entry.filePath);
}

void HistoryModel::rememberStored(StoredRows rows, const AppState& state)
{
    m_stored = std::move(rows.elements);
    m_droppedElements = std::move(rows.dropped);
    m_highestIndex = rows.highestIndex;
    // The snapshot save() compares against to tell whether another process has written since.
    m_outsideChangesSeen = state.outsideChanges();
}

QVariantMap HistoryModel::elementOf(const HistoryEntry& entry)
{
    // Two keys, or three with a date: the shape storedRows() checks when it sets asWritten.
    QVariantMap element{{kFilePath, entry.filePath}, {kProgress, entry.progress}};
    if (entry.lastOpened.isValid())
        element.insert(kLastOpened, entry.lastOpened.toString(Qt::ISODate));
    return element;
}

void HistoryModel::save(AppState& state)
{
    // An unchanged count means the store still holds only this model's writes, so a partial update
    // is enough.
    if (state.outsideChanges() == m_outsideChangesSeen)
        saveChangedRows(state);
    else
        saveMerged(state);
}

void HistoryModel::saveChangedRows(AppState& state)
{
    // The store holds what this model loaded and saved: the rows that changed since are all there
    // is to write, whatever the length of the history.
    QList<AppState::ArrayElement> changed;
    // Indices dropped at load (pathless or duplicate elements) are removed here once and then
    // forgotten.
    QList<int> removed = m_droppedElements;
    m_droppedElements.clear();
    for (const HistoryEntry& entry : std::as_const(m_entries)) {
        const auto stored = m_stored.constFind(entry.filePath);
        if (stored != m_stored.cend() && stored->asWritten && stored->progress == entry.progress
            && stored->lastOpened == entry.lastOpened)
            continue;
        // A row never stored takes the next index past every index seen, so it cannot collide with
        // an element still in the store.
        const int index = stored != m_stored.cend() ? stored->index : ++m_highestIndex;
        changed.append({index, elementOf(entry)});
        m_stored.insert(entry.filePath, {index, entry.progress, entry.lastOpened, true});
    }
    for (const QString& path : std::as_const(m_removedPaths)) {
        const auto stored = m_stored.constFind(path);
        if (stored != m_stored.cend()) {
            removed.append(stored->index);
            m_stored.erase(stored);
        }
    }
    // m_highestIndex becomes the stored size, whatever rows were removed below it.
    state.saveArrayElements(kArray, changed, removed, m_highestIndex);
}

void HistoryModel::saveMerged(AppState& state)
{
    // Another instance on the same store has saved since this one loaded: its books stay, and of
    // a book both know, the later opening wins. Only the user's removals here drop one. Rows are
    // found by path through an index, so a long history merges in linear time.
    QList<HistoryEntry> merged = m_entries;
    QHash<QString, qsizetype> rowOfPath;
    rowOfPath.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i)
        rowOfPath.insert(merged.at(i).filePath, i);
    // storedRows() reads the store again, now including what other processes wrote.
    for (const HistoryEntry& stored : storedRows(state).entries) {
        if (m_removedPaths.contains(stored.filePath))
            continue;
        const auto known = rowOfPath.constFind(stored.filePath);
        if (known == rowOfPath.cend()) {
            rowOfPath.insert(stored.filePath, merged.size());
            merged.append(stored);
        } else if (openedBefore(merged.at(known.value()).lastOpened, stored.lastOpened)) {
            HistoryEntry& entry = merged[known.value()];
            entry.progress = stored.progress;
            entry.lastOpened = stored.lastOpened;
        }
    }
    sortNewestFirst(merged);
    QList<QVariantMap> elements;
    elements.reserve(merged.size());
    StoredRows written;
    for (const HistoryEntry& entry : std::as_const(merged)) {
        elements.append(elementOf(entry));
        // Indices are the 1-based positions in the rewritten array, which saveArray() replaces
        // whole, so the remembered elements match the store exactly.
        written.elements.insert(entry.filePath, {int(elements.size()), entry.progress, entry.lastOpened, true});
    }
    written.highestIndex = int(elements.size());
    state.saveArray(kArray, elements);
    // Also takes a new outside-change snapshot, so the saves that follow go back to partial
    // writes.
    rememberStored(std::move(written), state);
}

QString HistoryModel::filePath(int row) const
{
    // An out-of-range row gives an empty path here, zero progress and an invalid date below.
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).filePath : QString();
}

double HistoryModel::progress(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).progress : 0.0;
}

QDateTime HistoryModel::lastOpened(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).lastOpened : QDateTime();
}

void HistoryModel::requestMetadata(const QString& path)
{
    // Finished tasks are pruned when the list has doubled since the last time, so that loading a
    // history of a hundred thousand books costs a hundred thousand steps, not their square.
    if (m_metadataTasks.size() >= m_prunedTaskCount * 2) {
        m_metadataTasks.erase(std::remove_if(m_metadataTasks.begin(), m_metadataTasks.end(),
                                             [](const QFuture<void>& task) { return task.isFinished(); }),
                              m_metadataTasks.end());
        // The floor of 16 keeps a small list from being scanned at every request. Example: after a
        // prune that leaves 10 tasks, the next prune comes when the list reaches 32.
        m_prunedTaskCount = std::max<qsizetype>(m_metadataTasks.size(), 16);
    }
    // The model waits for its tasks when destroyed, so it is alive while a task posts; a call still
    // queued when the model goes is dropped with it.
    MetadataDelivery deliver = [model = this, path](const QString& title, const QString& author, const QString& cover, bool ok) {
        QMetaObject::invokeMethod(model, [self = QPointer<HistoryModel>(model), path, title, author, cover, ok] {
            if (self)
                self->onMetadataLoaded(path, title, author, cover, ok);
        }, Qt::QueuedConnection);
    };
    m_metadataTasks.append(QtConcurrent::run(QThreadPool::globalInstance(), metadataTask, path, &m_registry,
                                             m_metadataCancel, deliver));
}

void HistoryModel::onMetadataLoaded(const QString& path, const QString& title, const QString& author,
                                    const QString& cover, bool ok)
{
    // A failed read leaves the row's metadata as it was; a row removed in the meantime is not
    // found and the result is ignored.
    if (!ok)
        return;
    const int i = indexOf(path);
    if (i < 0)
        return;
    m_entries[i].title = title;
    m_entries[i].author = author;
    m_entries[i].coverImageUrl = cover;
    Q_EMIT dataChanged(index(i), index(i), {TitleRole, AuthorRole, CoverImageUrlRole});
}

QDateTime HistoryModel::parseHistoryDate(const QString& text)
{
    if (text.isEmpty())
        return QDateTime();
    // A full ISO date-time is tried first, then a date alone, which becomes the start of that day
    // in local time.
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (time.isValid())
        return time;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? date.startOfDay() : QDateTime();
}

QString HistoryModel::formatLabelForPath(const QString& path)
{
    // A directory is labelled Folder even when its name contains a dot.
    if (QFileInfo(path).isDir())
        return QStringLiteral("Folder");
    // Checked before the plain suffix rule, which labels by the last extension alone and would
    // give "novel.fb2.zip" the label ZIP.
    if (path.endsWith(QLatin1String(".fb2.zip"), Qt::CaseInsensitive))
        return QStringLiteral("FB2");
    if (path.endsWith(QLatin1String(".fbz"), Qt::CaseInsensitive))
        return QStringLiteral("FBZ");
    if (path.endsWith(QLatin1String(".fb2"), Qt::CaseInsensitive))
        return QStringLiteral("FB2");
    // Any other path is labelled by its last extension in upper case: "epub" gives EPUB.
    return path.section(QLatin1Char('.'), -1).toUpper();
}
