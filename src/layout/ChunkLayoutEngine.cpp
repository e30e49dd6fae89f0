/*
 * Wraps ChunkPreparer and ChunkLayouter behind one measurer that every copy of the engine shares.
 * prepare turns blocks into a PreparedChunk inside the measurer's measureBlocks call.
 * layoutPreparedChunk lays a prepared chunk out, first preparing it again from its kept source
 * blocks when the requested font size or family differs. The parameters pass through withinLimits
 * before each layout, and an engine copied by heightsOnly strips its layouts to height and width.
 */
#include "ChunkLayoutEngine.h"

#include "ChunkPreparer.h"
#include "QtTextMeasurer.h"

#include <algorithm>

namespace {

// The request held to what no setting reaches (LayoutParams' limits): a wider column or a taller
// reader's line would only ask for memory. A narrow column costs nothing, so only the reading
// model holds the low end.
LayoutParams withinLimits(LayoutParams params, const FontMetrics& readerFont)
{
    // The width is capped at kMaxWidth, and the line-height factor is capped so that it times the
    // reader's line spacing stays within kMaxLineHeight; the guard also keeps the division off a
    // zero spacing.
    params.width = std::min(params.width, LayoutParams::kMaxWidth);
    if (readerFont.lineSpacing > 0 && params.lineHeight > 0)
        params.lineHeight = std::min(params.lineHeight, LayoutParams::kMaxLineHeight / readerFont.lineSpacing);
    return params;
}

} // namespace

ChunkLayoutEngine::ChunkLayoutEngine() : m_measurer(std::make_shared<QtTextMeasurer>()) {}

// A null measurer falls back to QtTextMeasurer, so m_measurer is never null.
ChunkLayoutEngine::ChunkLayoutEngine(std::shared_ptr<const ITextMeasurer> measurer)
    : m_measurer(measurer ? std::move(measurer) : std::make_shared<QtTextMeasurer>())
{
}

ChunkLayoutEngine::PreparedChunk ChunkLayoutEngine::prepareChunk(const ContentChunk& chunk, int fontSize,
                                                                 IBookImageResolver* resolver) const
{
    return prepare(chunk.blocks, chunk.reopenedContainers, chunk.leadingMargin, fontSize, resolver);
}

ChunkLayoutEngine::PreparedChunk ChunkLayoutEngine::prepareBlocks(const QList<BlockItem>& blocks, int fontSize,
                                                                  IBookImageResolver* resolver) const
{
    // Bare blocks have no reopened containers and a default leading margin.
    return prepare(blocks, 0, CollapsingMargin(), fontSize, resolver);
}

ChunkLayoutEngine::PreparedChunk ChunkLayoutEngine::prepare(const QList<BlockItem>& blocks,
                                                            int reopenedContainers,
                                                            const CollapsingMargin& leadingMargin,
                                                            int fontSize, IBookImageResolver* resolver) const
{
    ChunkPreparer::ImageSizeLookup lookup;
    // Without a resolver the lookup stays empty.
    if (resolver)
        lookup = [resolver](const QString& url) { return resolver->imageSize(url); };
    PreparedChunk prepared;
    // Preparation runs inside the callback that measureBlocks is handed, which fills prepared; the
    // family passed is an empty string.
    m_measurer->measureBlocks(blocks, [&] {
        prepared = ChunkPreparer(*m_measurer, fontSize, QString(), lookup).prepare(blocks, reopenedContainers, leadingMargin);
    });
    return prepared;
}

ChunkLayout ChunkLayoutEngine::layoutPreparedChunk(const PreparedChunk& prepared, const LayoutParams& params,
                                                   const LineBreakObserver& observer) const
{
    // A font size of 0 or less in params keeps the prepared size.
    const bool otherSize = params.fontSize > 0 && params.fontSize != prepared.fontSize;
    ChunkLayout layout;
    // An empty prepared chunk is never measured again. Otherwise it is prepared anew from
    // sourceBlocks, reusing the image sizes it recorded; a URL it lacks gets (-1, -1).
    if (!prepared.isEmpty() && (otherSize || params.fontFamily != prepared.fontFamily)) {
        const QHash<QString, QSizeF> sizes = prepared.imageSizes;
        auto lookup = [sizes](const QString& url) { return sizes.value(url, QSizeF(-1, -1)); };
        const PreparedChunk remeasured =
            ChunkPreparer(*m_measurer, otherSize ? params.fontSize : prepared.fontSize, params.fontFamily, lookup)
                .prepare(prepared.sourceBlocks, prepared.reopenedContainers, prepared.sourceLeadingMargin);
        // The limits take the new reader metrics, since another font changes the line spacing the
        // cap divides by.
        layout = ChunkLayouter(remeasured, *m_measurer, withinLimits(params, remeasured.readerMetrics), observer).layout();
    } else {
        layout = ChunkLayouter(prepared, *m_measurer, withinLimits(params, prepared.readerMetrics), observer).layout();
    }
    // A heights-only engine still lays the chunk out fully, then keeps only the height and width.
    return m_keepsHeightsOnly ? heightOf(layout) : layout;
}

ChunkLayoutEngine ChunkLayoutEngine::heightsOnly() const
{
    // The copy shares m_measurer with this engine.
    ChunkLayoutEngine engine = *this;
    engine.m_keepsHeightsOnly = true;
    return engine;
}

ChunkLayout ChunkLayoutEngine::heightOf(const ChunkLayout& layout)
{
    ChunkLayout height;
    height.height = layout.height;
    height.width = layout.width;
    return height;
}
