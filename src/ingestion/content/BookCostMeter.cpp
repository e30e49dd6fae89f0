/*
 * Keeps three atomic counters that several builder threads update without a lock: the running
 * charge, its highest value and a sticky exceeded flag. The static counters are single passes that
 * bound how many elements or lines a text can become.
 */
#include "content/BookCostMeter.h"

#include "text/MarkupTags.h"

namespace {

bool opensTag(int next)
{
    // Letters, underscore or a non-ASCII unit may start a name; "</", "<!" and "<?" are not
    // counted.
    return (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '_' || next >= 0x80;
}


} // namespace

BookCostMeter::BookCostMeter(qint64 budgetBytes)
    : m_budget(budgetBytes)
{
}

bool BookCostMeter::charge(qint64 bytes)
{
    const qint64 total = m_charged.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    qint64 peak = m_peak.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads peak; the loop ends once peak is at least total.
    while (total > peak && !m_peak.compare_exchange_weak(peak, total, std::memory_order_relaxed)) {
    }
    if (total > m_budget)
        m_exceeded.store(true, std::memory_order_relaxed);
    // Reads the flag, not total: after one overrun, every later charge fails even if refunds bring
    // the total back under the budget.
    return !exceeded();
}

void BookCostMeter::refund(qint64 bytes)
{
    m_charged.fetch_sub(bytes, std::memory_order_relaxed);
}

bool BookCostMeter::chargeTree(qint64 tags, qint64* tree)
{
    *tree = tags * kBytesPerElement;
    const qint64 blocks = tags * kBytesPerBlock;
    const bool fits = charge(*tree + blocks);
    // For 10 tags: tree 5120, blocks 15360, 20480 charged; if it fits, 15360 is refunded and 5120
    // stays; otherwise all 20480 is refunded.
    refund(fits ? blocks : *tree + blocks);
    if (!fits)
        *tree = 0;
    return fits;
}

qint64 BookCostMeter::tagCount(QByteArrayView markup)
{
    qint64 count = 0;
    // A '<' in the last position is skipped, since it has no next character to test.
    for (qsizetype i = MarkupTags::nextAngle(markup, 0); i >= 0 && i + 1 < markup.size();
         i = MarkupTags::nextAngle(markup, i + 1)) {
        if (opensTag(uchar(markup[i + 1])))
            ++count;
    }
    return count;
}

qint64 BookCostMeter::tagCount(QStringView markup)
{
    qint64 count = 0;
    for (qsizetype i = 0; i + 1 < markup.size(); ++i) {
        if (markup[i] == u'<' && opensTag(markup[i + 1].unicode()))
            ++count;
    }
    return count;
}

qint64 BookCostMeter::lineCount(QStringView text)
{
    // Starts at 1, so empty text is one line; "\r\n" counts as two breaks.
    qint64 count = 1;
    for (const QChar c : text)
        count += c == u'\n' || c == u'\r' || c == u'\f';
    return count;
}
