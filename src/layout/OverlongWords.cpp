#include "OverlongWords.h"

#include "ChunkLayout.h"
#include "GraphemeClusters.h"
#include "LineJustifier.h"
#include "text/CancelToken.h"

namespace OverlongWords {

namespace {

using KnuthPlass::Item;

// The stretch of a break between two clusters: a line's slack of less than one cluster spreads
// over its letters as spacing (LineJustifier), as much as the cluster takes at the breaker's first
// tolerance; letters of scripts that join take none.
constexpr double kLetterStretch = LineJustifier::kMaxLetterSpacing / LineJustifier::kSpaceRatioCap;
// A break inside a word costs what a hyphenation does; after a space the word holds (a no-break
// space, as in text that must not wrap but has to), nothing.
constexpr double kInsideWordPenalty = 50;
// Clusters between two looks at the thread's CancelToken: a word may hold millions.
constexpr qsizetype kCancelCheckInterval = 4096;
// A stretch wider than this many lines is no word anyone reads (a run of millions of letters or
// no-break spaces): it breaks at most this many times a line, between pieces of as many clusters
// as fit, rather than between every two, which would cost the breaker its millions of breaks each
// weighed against a hundred others, and as many items.
constexpr double kGatheredBeyondLines = 64;
constexpr double kBreaksPerLine = 32;

class Breaker {
public:
    Breaker(const PreparedChunk& chunk, const ITextMeasurer& measurer, PreparedParagraph& paragraph)
        : m_chunk(chunk), m_measurer(measurer), m_paragraph(paragraph)
    {
    }

    // items from..to-1 (no breakpoint among them) as pieces with breaks between them: each
    // cluster a piece, or with a pieceWidth, as many clusters as that width holds.
    void breakWord(const QList<Item>& items, qsizetype from, qsizetype to, double pieceWidth)
    {
        m_inWord = false;
        for (qsizetype k = from; k < to; ++k) {
            const Item& item = items[k];
            const quint8 level = levelOf(k);
            if (!isText(item)) {
                append(item, level);
                m_inWord = false;
                continue;
            }
            const PreparedRun& whole = m_paragraph.runs[item.runIndex];
            Piece piece{whole, textOf(m_chunk, whole).toString(), item.runIndex, level};
            const FontRequest& font = m_chunk.styles[whole.style].request;
            QList<qsizetype> ends = GraphemeClusters::boundaries(piece.text);
            ends.append(piece.text.size());
            for (const qsizetype end : std::as_const(ends)) {
                if (++m_clusters % kCancelCheckInterval == 0 && CancelToken::requested())
                    return;
                const double width = m_measurer.advance(font, piece.text.mid(piece.end, end - piece.end));
                if (piece.end > piece.start && (pieceWidth <= 0 || piece.width + width > pieceWidth))
                    addPiece(piece);
                piece.end = end;
                piece.width += width;
            }
            if (piece.end > piece.start)
                addPiece(piece);
        }
    }

    void keep(const Item& item, qsizetype k) { append(item, levelOf(k)); }

    QList<Item> takeItems() { return std::move(m_out); }
    QList<quint8> takeLevels() { return std::move(m_levels); }

private:
    // Clusters of one word's run gathered into one box.
    struct Piece {
        const PreparedRun whole;
        const QString text; // the run's
        int runIndex; // the first piece keeps the word's run
        quint8 level;
        qsizetype start = 0;
        qsizetype end = 0;
        double width = 0;
    };

    // The gathered clusters as a box, with the break before it unless a word starts with it.
    void addPiece(Piece& piece)
    {
        PreparedRun run = piece.whole;
        run.textStart = piece.whole.textStart + int(piece.start);
        run.textLength = int(piece.end - piece.start);
        if (piece.runIndex >= 0) {
            m_paragraph.runs[piece.runIndex] = run;
        } else {
            m_paragraph.runs.append(run);
            piece.runIndex = int(m_paragraph.runs.size()) - 1;
        }
        if (m_inWord) {
            const bool afterSpace = piece.start > 0 && piece.text[piece.start - 1].isSpace();
            append(Item::penaltyItem(0, afterSpace ? 0 : kInsideWordPenalty, false), piece.level);
            const double letters = spacedLetters(QStringView(piece.text).mid(piece.start, piece.end - piece.start));
            const double pixelSize = m_chunk.styles[run.style].request.pixelSize;
            append(Item::glue(0, pixelSize * kLetterStretch * letters, 0), piece.level);
            m_paragraph.letterGlue = m_paragraph.letterGlue || letters > 0;
        }
        append(Item::box(piece.width, piece.runIndex), piece.level);
        piece.runIndex = -1;
        piece.start = piece.end;
        piece.width = 0;
        m_inWord = true;
    }

    bool isText(const Item& item) const
    {
        return item.type == KnuthPlass::Box && item.runIndex >= 0
            && m_paragraph.runs[item.runIndex].kind == PreparedRun::Kind::Text;
    }
    quint8 levelOf(qsizetype k) const { return m_paragraph.levels.isEmpty() ? 0 : m_paragraph.levels[k]; }
    void append(const Item& item, quint8 level)
    {
        m_out.append(item);
        if (!m_paragraph.levels.isEmpty())
            m_levels.append(level);
    }

    const PreparedChunk& m_chunk;
    const ITextMeasurer& m_measurer;
    PreparedParagraph& m_paragraph;
    QList<Item> m_out;
    QList<quint8> m_levels;
    qsizetype m_clusters = 0; // counted for the looks at the thread's CancelToken
    bool m_inWord = false; // a piece came last: a break may follow it
};

double widthOf(const PreparedParagraph& paragraph, const QList<Item>& items, qsizetype from, qsizetype to)
{
    double width = 0;
    for (qsizetype k = from; k < to; ++k) {
        const Item& item = items[k];
        const bool image = item.type == KnuthPlass::Box && item.runIndex >= 0
            && paragraph.runs[item.runIndex].kind == PreparedRun::Kind::Image;
        if (item.type != KnuthPlass::Penalty && !image)
            width += item.width;
    }
    return width;
}

} // namespace

PreparedParagraph broken(const PreparedChunk& chunk, const ITextMeasurer& measurer,
                         const PreparedParagraph& paragraph, double width, QList<Item>& items)
{
    PreparedParagraph result = paragraph;
    Breaker breaker(chunk, measurer, result);
    qsizetype wordStart = 0;
    const qsizetype n = items.size();
    for (qsizetype k = 0; k <= n; ++k) {
        if (k % kCancelCheckInterval == 0 && CancelToken::requested())
            break;
        if (k < n && !KnuthPlass::isBreakpoint(items, k))
            continue;
        // items wordStart..k-1: one stretch no line may break inside.
        const double stretchWidth = widthOf(paragraph, items, wordStart, k);
        if (stretchWidth > width) {
            breaker.breakWord(items, wordStart, k, stretchWidth > kGatheredBeyondLines * width ? width / kBreaksPerLine : 0);
        } else {
            for (qsizetype i = wordStart; i < k; ++i)
                breaker.keep(items[i], i);
        }
        if (k < n)
            breaker.keep(items[k], k);
        wordStart = k + 1;
    }
    items = breaker.takeItems();
    result.items = PackedItems(items);
    if (!result.levels.isEmpty())
        result.levels = breaker.takeLevels();
    return result;
}

} // namespace OverlongWords
