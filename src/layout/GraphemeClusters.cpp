/*
 * Lists or counts grapheme clusters by passing each boundary from the thread's ICU character
 * iterator into a list or a counter.
 */
#include "GraphemeClusters.h"

#include "IcuBreakIterator.h"

namespace GraphemeClusters {

QList<qsizetype> boundaries(QStringView text)
{
    QList<qsizetype> found;
    IcuBreakIterator::forEachBoundary(IcuBreakIterator::Characters, text, [&](qsizetype at) { found.append(at); });
    return found;
}

qsizetype count(QStringView text)
{
    if (text.isEmpty())
        return 0;
    // Boundaries lie strictly inside the text, so n boundaries make n + 1 clusters: "ab" has one
    // boundary and two clusters.
    qsizetype clusters = 1;
    IcuBreakIterator::forEachBoundary(IcuBreakIterator::Characters, text, [&](qsizetype) { ++clusters; });
    return clusters;
}

qsizetype syllables(QStringView text)
{
    if (text.isEmpty())
        return 0;
    qsizetype clusters = 1;
    IcuBreakIterator::forEachBoundary(IcuBreakIterator::Characters, text, [&](qsizetype at) {
        const char16_t before = text[at - 1].unicode();
        if (before != 0x17D2 && before != 0x1039)
            ++clusters;
    });
    return clusters;
}

} // namespace GraphemeClusters
