/*
 * Ends a reflowable book's open: settle() refuses a book past its memory budget, clearing its
 * chunks and content hash, and gives an empty book a single blank row.
 */
#include "formats/TextBookChunks.h"

#include "formats/BookMemoryBudget.h"

#include <algorithm>

namespace TextBookChunks {

ContentChunk emptyChunk(const QString& id)
{
    ContentChunk chunk;
    chunk.id = id;
    chunk.blocks.append(BlockItem());
    return chunk;
}

bool settle(QList<ContentChunk>& chunks, const BookCostMeter& meter, BookMetadata& book)
{
    // The refusal names the larger of the meter's peak cost and what the chunks' text would need,
    // so the weights are summed before the chunks are cleared.
    if (meter.exceeded() || !BookMemoryBudget::fits(chunks, meter.budget())) {
        qint64 weight = 0;
        for (const ContentChunk& chunk : std::as_const(chunks))
            weight += chunk.weight;
        const qint64 needed = std::max(meter.peak(), weight * BookMemoryBudget::kBytesPerCharacter);
        chunks.clear();
        book.contentHash.clear();
        book.errorString = BookMemoryBudget::refusal(needed, meter.budget(), book.filePath);
        return false;
    }
    if (chunks.isEmpty())
        chunks.append(emptyChunk(book.filePath));
    return true;
}

} // namespace TextBookChunks
