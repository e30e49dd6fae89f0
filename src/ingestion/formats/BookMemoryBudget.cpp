/*
 * Sets how much memory one book may take, and checks a book's text against it. The budget is a
 * quarter of the smallest of three limits: physical memory, the address-space limit and the
 * control group's memory.max. Each probe returns kUnknown when it learns nothing, so std::min
 * passes over it. Text is checked at kBytesPerCharacter bytes per character.
 */
#include "formats/BookMemoryBudget.h"

#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace BookMemoryBudget {

namespace {

// As the largest qint64, an unknown limit never wins std::min and is easy to tell apart.
constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();

qint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * qint64(pageSize) : kUnknown;
}

qint64 addressSpaceLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kUnknown;
    // Clamped so that a limit beyond qint64's range cannot wrap negative.
    return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(kUnknown)));
}

// The memory.max of the process's control group (version 2), as /proc/self/cgroup names it.
qint64 controlGroupLimit()
{
    QFile membership(QStringLiteral("/proc/self/cgroup"));
    if (!membership.open(QIODevice::ReadOnly))
        return kUnknown;
    for (const QByteArray& line : membership.readAll().split('\n')) {
        // Only the single version-2 entry starts with "0::"; the rest of that line is the group's
        // path.
        if (!line.startsWith("0::"))
            continue;
        QFile max(QStringLiteral("/sys/fs/cgroup") + QString::fromUtf8(line.mid(3).trimmed()) + QStringLiteral("/memory.max"));
        if (!max.open(QIODevice::ReadOnly))
            return kUnknown;
        bool ok = false;
        const qint64 bytes = max.readAll().trimmed().toLongLong(&ok); // "max" when there is none
        return ok && bytes > 0 ? bytes : kUnknown;
    }
    return kUnknown;
}

} // namespace

qint64 defaultBudget()
{
    const qint64 memory = std::min({physicalMemory(), addressSpaceLimit(), controlGroupLimit()});
    // For example, 16 GiB physical with no other limit gives 4 GiB; with all three unknown, 1 GiB.
    return memory == kUnknown ? qint64(1) << 30 : memory / 4;
}

bool fits(qint64 characters, qint64 budgetBytes)
{
    // Dividing the budget, rather than multiplying the characters, cannot overflow.
    return characters <= budgetBytes / kBytesPerCharacter;
}

bool fits(const QList<ContentChunk>& chunks, qint64 budgetBytes)
{
    qint64 weight = 0;
    for (const ContentChunk& chunk : chunks)
        weight += chunk.weight;
    return fits(weight, budgetBytes);
}

QString refusal(qint64 needed, qint64 budget, const QString& path)
{
    // Shifting by 20 turns bytes into whole MB, rounded down.
    qWarning("Book content counted at %lld MB or more of memory, past the budget of %lld MB a book may have: %s",
             needed >> 20, budget >> 20, qUtf8Printable(path));
    return QStringLiteral("Book too large for the memory of this computer (%1 MB or more needed, %2 MB allowed): ")
               .arg(needed >> 20)
               .arg(budget >> 20)
        + path;
}

QString refusal(const BookCostMeter& meter, const QString& path)
{
    return refusal(meter.peak(), meter.budget(), path);
}

} // namespace BookMemoryBudget
