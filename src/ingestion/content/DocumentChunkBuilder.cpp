/*
 * Turns a stream of paragraph, text, image, line-break, rule and container calls into a list of
 * ContentChunks. Inline calls collect runs into one open paragraph, which is trimmed and appended
 * when the next block begins or when build() is called. Each block goes through appendToChunk,
 * which charges the cost meter and tracks the trailing margin. Weight adds up per chunk, and
 * reaching the budget only sets a pending flag, so the cut is made at the start of the next block:
 * open containers are closed in the old chunk and reopened in the new one. build() comes last and
 * moves the chunks out.
 */
#include "content/DocumentChunkBuilder.h"
#include "text/HtmlWhiteSpace.h"
#include "text/MarkLimit.h"

#include "content/BlockMargins.h"

#include <algorithm>
#include <utility>

namespace {

// The line breaks within a text (kLineSeparator): most texts have none, and are searched for one
// at the speed of a vector scan.
qsizetype lineSeparators(const QString& text)
{
    return text.indexOf(QChar(kLineSeparator)) < 0 ? 0 : text.count(QChar(kLineSeparator));
}

bool isBlankText(const InlineRun& run)
{
    // An empty text also counts as blank, since all_of holds on an empty range, so trimming
    // removes emptied runs along with blank ones.
    return run.kind == InlineRun::Text && std::all_of(run.text.cbegin(), run.text.cend(), isAsciiSpace);
}

// A line break or a space, which a paragraph does not end with.
bool isTrailingSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(kLineSeparator);
}

// Every run of ASCII white space becomes one blank.
QString collapsedSpaces(const QString& text)
{
    // Decides whether position i must change: a tab, newline or other ASCII space below U+0021
    // always does, and a blank does only when the character before it is also ASCII space; in "a
    // b", index 1 stays and index 2 needs work.
    const auto needsWork = [&text](qsizetype i) {
        if (text.at(i) > u' ') // most characters, and no white space
            return false;
        return text.at(i) != u' ' ? isAsciiSpace(text.at(i)) : i > 0 && isAsciiSpace(text.at(i - 1));
    };
    // The untouched prefix is copied whole, and the loop rebuilds the rest from the first position
    // that needs work.
    qsizetype first = 0;
    while (first < text.size() && !needsWork(first))
        ++first;
    if (first == text.size())
        return text; // already collapsed, as the HTML walker hands most text over
    QString out = text.left(first);
    // Seeded from the prefix so that a blank ending the prefix still swallows the spaces right
    // after it: in "a \tb", first is 2, space starts true and the tab is dropped, giving "a b".
    bool space = first > 0 && text.at(first - 1) == u' ';
    for (qsizetype i = first; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!isAsciiSpace(c)) {
            out += c;
            space = false;
        } else if (!space) {
            out += u' ';
            space = true;
        }
    }
    return out;
}

// An end item may be closed with an empty box: then the box of the container it closes is written.
bool isEmptyBox(const BoxStyle& box)
{
    return box.marginTop == 0 && box.marginBottom == 0 && box.marginLeft == 0 && box.marginRight == 0
        && box.paddingTop == 0 && box.paddingBottom == 0 && box.borderLeft == 0 && !box.background.isValid();
}

// From the end, each text run loses trailing blanks and line separators, and runs left blank and
// line-break runs are dropped until an image or a text with content stops it; from the start,
// blank text runs are dropped and the first text run loses its leading blanks. A paragraph may
// come out with no runs, and the caller then drops it.
void trimParagraph(BlockItem& paragraph)
{
    QList<InlineRun>& runs = paragraph.runs;
    while (!runs.isEmpty()) {
        InlineRun& last = runs.last();
        if (last.kind == InlineRun::Text) {
            qsizetype end = last.text.size();
            while (end > 0 && isTrailingSpace(last.text.at(end - 1)))
                --end;
            last.text.truncate(end);
        }
        if (last.kind != InlineRun::LineBreak && !isBlankText(last))
            break;
        runs.removeLast();
    }
    while (!runs.isEmpty() && isBlankText(runs.first()))
        runs.removeFirst();
    if (!runs.isEmpty() && runs.first().kind == InlineRun::Text) {
        QString& text = runs.first().text;
        qsizetype start = 0;
        while (start < text.size() && text.at(start) == QLatin1Char(' '))
            ++start;
        text.remove(0, start);
    }
    // Trimming the edge spaces can leave an empty text run behind; no text run may be empty.
    runs.removeIf([](const InlineRun& run) { return run.kind == InlineRun::Text && run.text.isEmpty(); });
}

} // namespace

// Every chunk made by this builder carries the same id; the chunks of one document differ only by
// their position in the list.
DocumentChunkBuilder::DocumentChunkBuilder(QString id, int chunkBudget)
    : m_chunkId(std::move(id))
    , m_budget(chunkBudget)
{
    m_current.id = m_chunkId;
}

// Text weighs one per character, line separators excepted; an image with both sides given and at
// most 48 px weighs 1, any other image kPageWeight; line breaks weigh nothing, so "ab" + U+2028 +
// "c" weighs 3.
int DocumentChunkBuilder::paragraphWeight(const BlockItem& paragraph)
{
    int weight = 0;
    for (const InlineRun& run : paragraph.runs) {
        if (run.kind == InlineRun::Text)
            weight += int(run.text.size() - lineSeparators(run.text));
        else if (run.kind == InlineRun::Image) {
            const bool icon = run.width > 0 && run.width <= 48 && run.height > 0 && run.height <= 48;
            weight += icon ? 1 : kPageWeight;
        }
    }
    return weight;
}

// Reaching the budget does not cut at once: checkPendingFlush reads the flag at the start of the
// next block, so a chunk can exceed its budget by the block that filled it.
void DocumentChunkBuilder::addWeight(int weight)
{
    m_current.weight += weight;
    if (m_current.weight >= m_budget)
        m_flushPending = true;
}

// Returns false once the meter reports it is exceeded, and the caller then drops its item. Costs
// gather in m_uncharged and are passed on in batches of at least 256 KiB, returning the meter's
// answer; smaller amounts always pass, and build() charges what is left.
bool DocumentChunkBuilder::charge(qint64 bytes)
{
    if (!m_meter)
        return true;
    if (m_meter->exceeded())
        return false;
    // A batch is small beside any budget, and spares the shared counter a write per run.
    constexpr qint64 kBatch = 256 * 1024;
    m_uncharged += bytes;
    if (m_uncharged < kBatch)
        return true;
    const qint64 batch = m_uncharged;
    m_uncharged = 0;
    return m_meter->charge(batch);
}

void DocumentChunkBuilder::checkPendingFlush()
{
    if (!m_flushPending)
        return;
    m_flushPending = false;
    flushCurrentChunk();
}

// Closing the previous paragraph may set the flush flag, so the check comes after it and the new
// paragraph lands in the new chunk.
void DocumentChunkBuilder::startParagraph(const ParagraphFormat& format)
{
    finishParagraph();
    checkPendingFlush();
    m_paragraph = BlockItem();
    m_paragraph.align = format.align;
    m_paragraph.alignLast = format.alignLast;
    m_paragraph.indent = format.indent;
    m_paragraph.lineHeight = format.lineHeight;
    m_paragraph.fontSize = format.fontSize;
    m_paragraph.preformatted = format.preformatted;
    m_paragraph.marker = format.marker;
    m_paragraph.style = format.style;
    m_paragraphOpen = true;
}

void DocumentChunkBuilder::appendText(const QString& text, const TextStyle& style, bool preserve)
{
    if (text.isEmpty())
        return;
    // Text outside any paragraph opens one at the run's size; preserve makes that paragraph
    // preformatted, so it is never trimmed.
    if (!m_paragraphOpen)
        startParagraph({.fontSize = style.size, .preformatted = preserve});
    QString collapsed = MarkLimit::apply(text);
    if (!preserve && !m_paragraph.preformatted) {
        collapsed = collapsedSpaces(collapsed);
        // A lone blank at the start of a paragraph would be trimmed anyway; dropping it here
        // spares a run and its charge.
        if (m_paragraph.runs.isEmpty() && collapsed == QLatin1String(" "))
            return;
    }
    const qint64 lines = lineSeparators(collapsed);
    // Collapsing can leave nothing, a refused charge drops the run, and each line separator is
    // charged on top of its character.
    if (collapsed.isEmpty()
        || !charge(BookCostMeter::kBytesPerRun + collapsed.size() * BookCostMeter::kBytesPerCharacter
                   + lines * BookCostMeter::kBytesPerLine))
        return;
    InlineRun run;
    run.kind = InlineRun::Text;
    run.text = collapsed;
    run.style = style;
    m_paragraph.runs.append(run);
}

void DocumentChunkBuilder::appendImage(const QString& url, double width, double height, double maxWidth,
                                       const TextStyle& style, double invert)
{
    // Unlike text, an image is charged before a paragraph is opened, so a refused image opens
    // none; url.size() * 2 is the byte size of the UTF-16 URL, and a font size of 0 or less gives
    // the paragraph kBookFontSize.
    if (url.isEmpty() || !charge(BookCostMeter::kBytesPerRun + url.size() * 2))
        return;
    if (!m_paragraphOpen)
        startParagraph({.fontSize = style.size > 0 ? style.size : kBookFontSize});
    InlineRun run;
    run.kind = InlineRun::Image;
    run.url = url;
    run.width = width;
    run.height = height;
    run.maxWidth = maxWidth;
    run.invert = invert;
    run.style = style;
    m_paragraph.runs.append(run);
}

void DocumentChunkBuilder::appendLineBreak()
{
    if (!charge(BookCostMeter::kBytesPerRun))
        return;
    if (!m_paragraphOpen)
        startParagraph(ParagraphFormat());
    InlineRun run;
    run.kind = InlineRun::LineBreak;
    m_paragraph.runs.append(run);
}

void DocumentChunkBuilder::appendRule(const QColor& colour)
{
    finishParagraph();
    checkPendingFlush();
    BlockItem rule;
    rule.kind = BlockItem::Rule;
    rule.ruleColour = colour;
    appendToChunk(rule);
    addWeight(1);
}

void DocumentChunkBuilder::startContainer(const BoxStyle& box)
{
    finishParagraph();
    checkPendingFlush();
    // The box is remembered so that a flush can close the container and reopen it in the next
    // chunk.
    m_openContainers.append(box);
    BlockItem start;
    start.kind = BlockItem::ContainerStart;
    start.box = box;
    appendToChunk(start);
}

void DocumentChunkBuilder::endContainer(const BoxStyle& box)
{
    finishParagraph();
    // An end without an open container would unbalance the chunk; the layout pops a box per end.
    if (m_openContainers.isEmpty())
        return;
    const BoxStyle popped = m_openContainers.takeLast();
    BlockItem end;
    end.kind = BlockItem::ContainerEnd;
    // A close item may carry its own box; an empty one stands for the box the container was opened
    // with.
    end.box = isEmptyBox(box) ? popped : box;
    appendToChunk(end);
    // The flush check comes after the end item, so a cut falls after the container closes and not
    // just inside it.
    checkPendingFlush();
}

void DocumentChunkBuilder::appendBlock(const BlockItem& item)
{
    // Closing and flushing first puts a Paragraph item into a fresh chunk when the budget was
    // reached; the container and rule cases call both again, which then do nothing.
    finishParagraph();
    checkPendingFlush();
    switch (item.kind) {
    case BlockItem::ContainerStart:
        startContainer(item.box);
        break;
    case BlockItem::ContainerEnd:
        endContainer(item.box);
        break;
    case BlockItem::Rule:
        appendRule(item.ruleColour);
        break;
    case BlockItem::Paragraph: {
        // A paragraph without runs would break what every consumer may assume of a paragraph.
        if (item.runs.isEmpty())
            break;
        // A ready paragraph is appended as given, without collapsing or trimming; its runs and
        // characters are charged here, and the block charge follows in appendToChunk.
        qint64 characters = 0;
        for (const InlineRun& run : item.runs)
            characters += run.text.size();
        if (!charge(item.runs.size() * BookCostMeter::kBytesPerRun + characters * BookCostMeter::kBytesPerCharacter))
            break;
        appendToChunk(item);
        addWeight(paragraphWeight(item));
        break;
    }
    default:
        break;
    }
}

void DocumentChunkBuilder::finishParagraph()
{
    if (!m_paragraphOpen)
        return;
    // Preformatted paragraphs keep their spaces; a paragraph that trimming empties is dropped and
    // adds no weight.
    if (!m_paragraph.preformatted)
        trimParagraph(m_paragraph);
    if (!m_paragraph.runs.isEmpty()) {
        appendToChunk(m_paragraph);
        addWeight(paragraphWeight(m_paragraph));
    }
    m_paragraphOpen = false;
    m_paragraph = BlockItem();
}

void DocumentChunkBuilder::appendToChunk(const BlockItem& block)
{
    // A refused block is dropped without changing the trailing margin.
    if (!charge(BookCostMeter::kBytesPerBlock))
        return;
    m_current.blocks.append(block);
    // The margin is folded in block by block, so at a cut the next chunk's leadingMargin holds the
    // bottom margins still open to collapse.
    m_trailingMargin = BlockMargins::of(block.kind, block.box).meet(m_trailingMargin);
}

void DocumentChunkBuilder::flushCurrentChunk()
{
    if (m_current.blocks.isEmpty())
        return;
    // Open containers are closed innermost first with zero bottom edges, since they go on in the
    // next chunk; these items bypass appendToChunk, so they are not charged and leave
    // m_trailingMargin as the real blocks set it.
    for (qsizetype i = m_openContainers.size() - 1; i >= 0; --i) {
        BlockItem end;
        end.kind = BlockItem::ContainerEnd;
        end.box = m_openContainers.at(i);
        end.box.marginBottom = 0;
        end.box.paddingBottom = 0;
        end.box.borderBottom = 0;
        m_current.blocks.append(end);
    }
    // A book keeps every chunk for as long as it is open: blocks are large, room to spare is not.
    m_current.blocks.squeeze();
    m_chunks.append(m_current);
    m_current = ContentChunk();
    m_current.id = m_chunkId;
    // The new chunk reopens the containers outermost first with zero top edges, and records how
    // many starts were added this way.
    m_current.reopenedContainers = int(m_openContainers.size());
    m_current.leadingMargin = m_trailingMargin;
    for (const BoxStyle& open : std::as_const(m_openContainers)) {
        BlockItem start;
        start.kind = BlockItem::ContainerStart;
        start.box = open;
        start.box.marginTop = 0;
        start.box.paddingTop = 0;
        start.box.borderTop = 0;
        m_current.blocks.append(start);
    }
}

QList<ContentChunk> DocumentChunkBuilder::build()
{
    // The pending flag is cleared: whatever is left becomes the last chunk, however large it is.
    finishParagraph();
    m_flushPending = false;
    if (m_meter && m_uncharged > 0)
        m_meter->charge(std::exchange(m_uncharged, 0));
    if (refused())
        return {}; // part of a book that is refused: nothing of it is kept
    if (!m_current.blocks.isEmpty()) {
        m_current.blocks.squeeze();
        m_chunks.append(m_current);
        m_current = ContentChunk();
        m_current.id = m_chunkId;
    }
    // The list is moved out, so build() is meant to be called once.
    return std::move(m_chunks);
}
