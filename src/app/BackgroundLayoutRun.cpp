/*
 * Carries out a layout run's two tasks over the global thread pool. Each index writes only its own
 * slot of the result list and of the prepared list, and checks staleness, so a superseded run
 * leaves its lists incomplete and returns false. measureChunk() decides for each chunk whether to
 * reuse its prepared entry or prepare one afresh.
 */
#include "BackgroundLayoutRun.h"

#include "formats/ParallelFor.h"
#include "PreparedRetention.h"

#include <QThreadPool>

namespace {

// An empty entry counts as missing only when the chunk has blocks; a chunk with no content is laid
// out from its empty entry.
bool lacksPreparation(const ChunkLayoutEngine::PreparedChunk& prepared, const ContentChunk& chunk)
{
    return prepared.isEmpty() && !chunk.blocks.isEmpty();
}

} // namespace

bool BackgroundLayoutRun::needsPreparation() const
{
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        if (lacksPreparation(prepared.at(i), chunks.at(i)))
            return true;
    }
    return false;
}

bool BackgroundLayoutRun::measurementTask()
{
    const CancelToken::Scope scope(cancel);
    // Sized before the parallel loop, so each index writes through the raw pointer into its own
    // element and the list never grows while threads run.
    layouts = QList<ChunkLayout>(chunks.size());
    ChunkLayout* out = layouts.data();
    ChunkLayoutEngine::PreparedChunk* kept = prepared.data(); // detached here, written by index below
    // Each index checks the token, so a superseded run stops within one chunk per thread instead
    // of finishing the whole book (the model's destructor waits for it).
    ParallelFor::run(*QThreadPool::globalInstance(), chunks.size(), [&](qsizetype index) {
        if (!isStale())
            out[index] = measureChunk(index, kept[index]);
    });
    return !isStale();
}

ChunkLayout BackgroundLayoutRun::measureChunk(qsizetype index, ChunkLayoutEngine::PreparedChunk& kept) const
{
    if (!lacksPreparation(kept, chunks.at(index)))
        return engine.layoutPreparedChunk(kept, params);
    // A fresh preparation is laid out first and kept only if PreparedRetention allows it;
    // otherwise it is released when this returns.
    ChunkLayoutEngine::PreparedChunk fresh = engine.prepareChunk(chunks.at(index), fontSize, resolver);
    ChunkLayout layout = engine.layoutPreparedChunk(fresh, params);
    const bool inWindow = index >= windowFirst && index <= windowLast;
    if (PreparedRetention::keeps(fresh, keepsAllPrepared, inWindow))
        kept = std::move(fresh);
    return layout;
}

bool BackgroundLayoutRun::relayoutTask()
{
    const CancelToken::Scope scope(cancel);
    // Sized from the prepared list, which holds one entry per chunk, so each result stays at its
    // chunk's index.
    layouts = QList<ChunkLayout>(prepared.size());
    ChunkLayout* out = layouts.data();
    ParallelFor::run(*QThreadPool::globalInstance(), prepared.size(), [&](qsizetype index) {
        if (!isStale())
            out[index] = engine.layoutPreparedChunk(prepared.at(index), params);
    });
    return !isStale();
}
