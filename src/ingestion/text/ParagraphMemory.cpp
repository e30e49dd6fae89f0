#include "text/ParagraphMemory.h"

#include "text/LargeBuffer.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace {

constexpr qsizetype kHugePageUnits = qsizetype(1024) * 1024; // 2 MiB of UTF-16 units

qsizetype roundedUp(qsizetype count, qsizetype multiple)
{
    return (count + multiple - 1) / multiple * multiple;
}

// Below half a huge page of text, small pages serve as well.
bool takesHugePages(qsizetype units)
{
#ifdef Q_OS_LINUX
    return units >= kHugePageUnits / 2;
#else
    Q_UNUSED(units);
    return false;
#endif
}

// Room for the text's units from a huge page's start on, whole huge pages of them.
qsizetype roomFor(qsizetype units)
{
    return takesHugePages(units) ? roundedUp(units, kHugePageUnits) + kHugePageUnits : qMax<qsizetype>(1, units);
}

// The first unit of the text: at a huge page's start within the string, advised to be backed by
// huge pages (a fault for each 2 MiB rather than for each 4 KiB). The advice may be ignored.
char16_t* firstUnit(QString& whole, qsizetype units)
{
    char16_t* const data = whole.data_ptr().data();
    if (!takesHugePages(units))
        return data;
    constexpr quintptr kBytes = quintptr(kHugePageUnits) * sizeof(char16_t);
    char16_t* const aligned = reinterpret_cast<char16_t*>((quintptr(data) + kBytes - 1) & ~(kBytes - 1));
#ifdef Q_OS_LINUX
    madvise(aligned, size_t(roundedUp(units, kHugePageUnits)) * sizeof(char16_t), MADV_HUGEPAGE);
#endif
    return aligned;
}

} // namespace

ParagraphMemory::ParagraphMemory(qsizetype units)
    : m_whole(roomFor(units), Qt::Uninitialized)
    , m_units(firstUnit(m_whole, units)) // taken before any string shares the memory
    , m_room(units)
    , m_pages(takesHugePages(units))
{
}

ParagraphMemory::ParagraphMemory(QString text)
    : m_whole(std::move(text))
    , m_room(m_whole.size())
{
    m_units = reinterpret_cast<char16_t*>(m_whole.data()); // detaches a shared string
}

void ParagraphMemory::populate(qsizetype bytes) const
{
    if (m_pages)
        LargeBuffer::populate(m_units, qMin(bytes, m_room * qsizetype(sizeof(char16_t))));
}

char16_t* ParagraphMemory::unitsFor(QStringView part) const
{
    char16_t* const begin = const_cast<char16_t*>(part.utf16());
    Q_ASSERT(begin >= m_units && begin + part.size() <= m_units + m_room);
    return begin;
}

QString ParagraphMemory::string(const char16_t* begin, qsizetype size) const
{
    if (size <= 0)
        return QString();
    Q_ASSERT(begin >= m_units && begin + size <= m_units + m_room);
    // A string of part of another's memory, with a reference of its own: writing to it while
    // another shares the memory copies it first, as for any shared string.
    QString::DataPointer part(const_cast<QString&>(m_whole).data_ptr().d_ptr(), const_cast<char16_t*>(begin), size);
    part.ref();
    return QString(std::move(part));
}
