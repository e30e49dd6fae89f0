#include "ParagraphPreparer.h"

#include "BidiLevels.h"
#include "BreakOpportunities.h"
#include "ChunkLayout.h"
#include "GraphemeClusters.h"
#include "Hyphenator.h"
#include "LineJustifier.h"
#include "TextTransforms.h"
#include "text/CancelToken.h"

#include <algorithm>

namespace {

using KnuthPlass::Item;

// TeX's proportions: a space may grow by half and shrink by a third of its width.
constexpr double kSpaceStretch = 0.5;
constexpr double kSpaceShrink = 1.0 / 3.0;
constexpr double kHyphenPenalty = 50;
constexpr double kBeforeDashPenalty = 2 * kHyphenPenalty;
// Chinese, Japanese and Korean are set without spaces, and so are the words of Thai, Lao, Khmer
// and Burmese: a line breaks between two of their characters (or words) at glue of no width,
// never drawn as a gap. What it may stretch is what the letters before it may take as spacing
// (LineJustifier) at the breaker's first tolerance, so the breaker sees the line as it will be set:
// nothing for letters that take no spacing.
constexpr double kLetterStretch = LineJustifier::kMaxLetterSpacing / LineJustifier::kSpaceRatioCap;
constexpr int kTabStop = 8;
// How many characters of a run are taken between two looks at the thread's CancelToken: a run
// may hold millions, and a look for each would cost a tenth of the time.
constexpr qsizetype kCancelCheckInterval = 4096;

constexpr char16_t kSoftHyphen = 0x00AD;
constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kWordJoiner = 0x2060;

// Spaces between words; the no-break spaces stay inside their words.
bool isWordSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f' || u == u'\v';
}

} // namespace

ParagraphPreparer::ParagraphPreparer(IParagraphContext& chunk, const BlockItem& block)
    : m_chunk(chunk), m_block(block)
{
}

PreparedParagraph ParagraphPreparer::prepare()
{
    const TextDirection base = baseDirection();
    m_trackSources = needsBidi(base);
    m_paragraph.align = m_block.align;
    m_paragraph.alignLast = m_block.alignLast;
    m_paragraph.preformatted = m_block.preformatted;
    m_paragraph.baseStyle = m_chunk.styleIndex(m_block.style, m_block.fontSize);
    if (m_block.lineHeight > 0)
        m_paragraph.lineHeight = m_block.lineHeight * m_chunk.style(m_paragraph.baseStyle).request.pixelSize;

    if (m_block.indent != 0)
        m_items.append(Item::box(m_block.indent * m_chunk.scale()));
    if (!m_block.marker.isEmpty()) {
        // The marker is one box with its trailing space, so the first word stays beside it.
        const int style = m_paragraph.baseStyle;
        const double width = m_chunk.textMeasurer().advance(m_chunk.style(style).request, m_block.marker);
        addBox(PreparedRun::Kind::Text, style, m_block.marker, width);
        m_atLineStart = true; // a space after the marker is dropped like one at the line start
    }

    // A word of prose is a box and a glue, and words run about five letters: room for them at
    // once, rather than a list that grows and is copied again and again for a long paragraph.
    qsizetype letters = 0;
    for (const InlineRun& run : m_block.runs)
        letters += run.text.size();
    m_items.reserve(m_items.size() + letters / 3 + 8);

    collectText();
    for (qsizetype i = 0; i < m_block.runs.size() && !CancelToken::requested(); ++i) {
        const InlineRun& run = m_block.runs[i];
        if (m_trackSources)
            m_sourceStarts.append({m_items.size(), int(i)});
        switch (run.kind) {
        case InlineRun::Text:
            if (m_block.preformatted)
                addPreformattedText(i, m_chunk.styleIndex(run.style));
            else
                addText(i, m_chunk.styleIndex(run.style));
            break;
        case InlineRun::Image:
            if (!run.url.isEmpty())
                addImage(run, m_chunk.styleIndex(run.style));
            break;
        case InlineRun::LineBreak:
            addForcedBreak();
            break;
        default:
            break;
        }
    }
    KnuthPlass::finishParagraph(m_items);
    if (m_trackSources)
        resolveLevels(base);
    m_paragraph.widestWord = widestWord();
    m_paragraph.letterGlue = std::any_of(m_items.cbegin(), m_items.cend(), [](const Item& item) {
        return item.type == KnuthPlass::Glue && item.width == 0 && item.stretch > 0 && item.runIndex >= 0;
    });
    m_paragraph.items = PackedItems(m_items);
    m_paragraph.runs.squeeze();
    return std::move(m_paragraph);
}

double ParagraphPreparer::widestWord() const
{
    double widest = 0;
    double word = 0;
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        const Item& item = m_items[k];
        if (KnuthPlass::isBreakpoint(m_items, k)) {
            word = 0;
            continue;
        }
        const bool image = m_hasImage && item.type == KnuthPlass::Box && item.runIndex >= 0
            && m_paragraph.runs[item.runIndex].kind == PreparedRun::Kind::Image;
        if (item.type != KnuthPlass::Penalty && !image) // an image is narrowed to its column
            word += item.width;
        widest = std::max(widest, word);
    }
    return widest;
}

TextDirection ParagraphPreparer::baseDirection() const
{
    return m_block.style.unicodeBidi == UnicodeBidi::Plaintext ? TextDirection::Auto : m_block.style.direction;
}

bool ParagraphPreparer::needsBidi(TextDirection base) const
{
    if (base == TextDirection::RightToLeft || BidiLevels::mayReorder(m_block.marker))
        return true;
    for (const InlineRun& run : m_block.runs) {
        if (BidiLevels::mayReorder(run.text) || !BidiLevels::openingControls(run.style, base).isEmpty())
            return true;
    }
    return false;
}

void ParagraphPreparer::resolveLevels(TextDirection base)
{
    QList<BidiLevels::Piece> pieces;
    const QString text = bidiText(base, pieces);
    BidiLevels::Resolved resolved = BidiLevels::resolve(text, pieces, base);
    splitAtLevelChanges(resolved);
    // A break shows its hyphen beside the box it ends, in that box's direction.
    quint8 boxLevel = resolved.rightToLeft ? 1 : 0;
    bool reorders = resolved.rightToLeft;
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        const int type = m_items[k].type;
        if (type == KnuthPlass::Box)
            boxLevel = resolved.levels[k];
        else if (type == KnuthPlass::Penalty)
            resolved.levels[k] = boxLevel;
        reorders = reorders || resolved.levels[k] > 0;
    }
    m_paragraph.rightToLeft = resolved.rightToLeft;
    // Only a paragraph that reads right to left somewhere keeps its levels.
    if (reorders)
        m_paragraph.levels = std::move(resolved.levels);
}

void ParagraphPreparer::splitAtLevelChanges(BidiLevels::Resolved& resolved)
{
    // Each part of a box whose characters lie at different levels becomes a box of its own, with
    // no break between them, so that each part is put in its place on the line by its own level.
    if (resolved.changes.isEmpty())
        return;
    QList<Item> items;
    QList<quint8> levels;
    items.reserve(m_items.size() + resolved.changes.size());
    levels.reserve(items.capacity());
    qsizetype change = 0;
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        const Item& item = m_items[k];
        if (change >= resolved.changes.size() || resolved.changes[change].piece != k) {
            items.append(item);
            levels.append(resolved.levels[k]);
            continue;
        }
        const PreparedRun whole = m_paragraph.runs[item.runIndex];
        const FontRequest& font = m_chunk.style(whole.style).request;
        int runIndex = item.runIndex;
        qsizetype from = 0;
        quint8 level = resolved.levels[k];
        auto addPart = [&](qsizetype to) {
            PreparedRun part = whole;
            part.textStart = whole.textStart + int(from);
            part.textLength = int(to - from);
            if (runIndex < 0) {
                m_paragraph.runs.append(part);
                runIndex = int(m_paragraph.runs.size()) - 1;
            } else {
                m_paragraph.runs[runIndex] = part;
            }
            const double width = m_chunk.textMeasurer().advance(font, m_chunk.textOf(part).toString());
            items.append(Item::box(width, runIndex));
            levels.append(level);
            runIndex = -1;
        };
        for (; change < resolved.changes.size() && resolved.changes[change].piece == k; ++change) {
            addPart(resolved.changes[change].offset);
            from = resolved.changes[change].offset;
            level = resolved.changes[change].level;
        }
        addPart(whole.textLength);
    }
    m_items = std::move(items);
    resolved.levels = std::move(levels);
}

QString ParagraphPreparer::bidiText(TextDirection base, QList<BidiLevels::Piece>& pieces) const
{
    // The paragraph's text as the bidirectional algorithm sees it: each box's characters, a space
    // for each word gap, an object replacement character for each image, and the controls of the
    // embeddings its runs are in (runs of one embedding one after another share it).
    QString text;
    pieces.reserve(m_items.size());
    const TextStyle* embedding = nullptr; // the style whose embedding is open
    QString closing;
    qsizetype nextSource = 0;
    const TextStyle* source = nullptr; // the inline run the items come from; null for the marker
    for (qsizetype k = 0; k < m_items.size(); ++k) {
        const Item& item = m_items[k];
        while (nextSource < m_sourceStarts.size() && m_sourceStarts[nextSource].first <= k)
            source = &m_block.runs[m_sourceStarts[nextSource++].second].style;
        BidiLevels::Piece piece{text.size(), 0};
        const bool box = item.type == KnuthPlass::Box && item.runIndex >= 0;
        const bool space = item.type == KnuthPlass::Glue && item.runIndex >= 0;
        if (box || space) {
            const bool sameEmbedding = source && embedding && source->direction == embedding->direction
                && source->unicodeBidi == embedding->unicodeBidi;
            if (!sameEmbedding) {
                text += closing;
                closing = source ? BidiLevels::closingControls(*source, base) : QString();
                if (source)
                    text += BidiLevels::openingControls(*source, base);
                embedding = closing.isEmpty() ? nullptr : source;
            }
            piece.start = text.size();
        }
        if (box) {
            const PreparedRun& run = m_paragraph.runs[item.runIndex];
            if (run.kind == PreparedRun::Kind::Image)
                text += QChar(0xFFFC);
            else
                text += m_chunk.textOf(run);
        } else if (space) {
            text += u' ';
        }
        piece.length = text.size() - piece.start;
        pieces.append(piece);
    }
    text += closing;
    return text;
}

void ParagraphPreparer::collectText()
{
    // The paragraph's text as the reader sees it, transformed, with an object replacement
    // character for each image and a newline for each line break: where lines may break is a
    // question of the whole paragraph, across its runs.
    m_runStarts.resize(m_block.runs.size());
    m_runTexts.resize(m_block.runs.size());
    bool atWordStart = true;
    for (qsizetype i = 0; i < m_block.runs.size(); ++i) {
        const InlineRun& run = m_block.runs[i];
        m_runStarts[i] = m_text.size();
        switch (run.kind) {
        case InlineRun::Text:
            m_runTexts[i] = m_block.preformatted ? preformattedText(run.text)
                                                 : TextTransforms::applied(run.text, run.style, atWordStart);
            m_text += m_runTexts[i];
            break;
        case InlineRun::Image:
            m_text += QChar(0xFFFC);
            atWordStart = true;
            break;
        case InlineRun::LineBreak:
            m_text += u'\n';
            atWordStart = true;
            break;
        default:
            break;
        }
    }
    m_breaks = BreakOpportunities::find(m_text);
}

QString ParagraphPreparer::preformattedText(const QString& text)
{
    QString kept = text;
    kept.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    kept.replace(u'\r', u'\n');
    return kept;
}

void ParagraphPreparer::addText(qsizetype runIndex, int style)
{
    const InlineRun& run = m_block.runs[runIndex];
    const QString& text = m_runTexts[runIndex];
    const qsizetype start = m_runStarts[runIndex];
    startRun(runIndex);
    QString piece;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % kCancelCheckInterval == 0 && CancelToken::requested())
            return;
        const QChar c = text[i];
        const qsizetype at = start + i;
        if (c == QChar(kLineSeparator)) {
            addWord(piece, style);
            piece.clear();
            addForcedBreak();
            continue;
        }
        if (isWordSpace(c)) {
            addWord(piece, style);
            piece.clear();
            addGlue(style);
            m_inWord = false;
            continue;
        }
        if (c == QChar(kSoftHyphen) || c == QChar(kZeroWidthSpace)) {
            addWord(piece, style);
            piece.clear();
            const bool shown = c == QChar(kZeroWidthSpace) || run.style.hyphens != TextStyle::NoHyphens;
            if (shown && lastIsTextBox()) {
                if (c == QChar(kSoftHyphen))
                    setPendingBreak(true, kHyphenPenalty, true);
                else
                    setPendingBreak(false, 0, false);
            }
            m_breakMarked = true; // the break after it is this one
            continue;
        }
        if (c == QChar(kWordJoiner)) {
            // Not drawn; the breaks beside it are already forbidden. A break still pending lies
            // before the word in hand, away from the joiner, unless that is empty.
            if (piece.isEmpty())
                m_pendingBreak.reset();
            continue;
        }
        if (!m_inWord) {
            startWord(text, i);
        } else if (!m_breakMarked && (m_breaks.at(at) != BreakOpportunities::None || breaksBetweenLetters(at))) {
            addWord(piece, style);
            piece.clear();
            addInnerBreak(at, style);
        }
        piece += c;
        m_inWord = true;
        m_breakMarked = false;
    }
    addWord(piece, style);
}

void ParagraphPreparer::addPreformattedText(qsizetype runIndex, int style)
{
    const QString& text = m_runTexts[runIndex];
    const qsizetype start = m_runStarts[runIndex];
    startRun(runIndex);
    QString piece;
    int spaces = 0;
    auto flush = [&] {
        addWord(piece, style);
        piece.clear();
        addSpaces(style, spaces);
        spaces = 0;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % kCancelCheckInterval == 0 && CancelToken::requested())
            return;
        const QChar c = text[i];
        if (c == u'\n' || c == QChar(kLineSeparator)) {
            addWord(piece, style);
            piece.clear();
            spaces = 0; // trailing spaces of a line are dropped with its trailing glue
            addForcedBreak();
        } else if (c == u'\t' || c == u' ') {
            const int count = c == u' ' ? 1 : kTabStop - m_column % kTabStop;
            addWord(piece, style);
            piece.clear();
            spaces += count;
            m_column += count;
            m_inWord = false;
        } else {
            if (spaces > 0)
                flush();
            if (m_inWord && m_breaks.at(start + i) != BreakOpportunities::None) {
                addWord(piece, style);
                piece.clear();
                addInnerBreak(start + i, style);
            }
            piece += c;
            m_inWord = true;
            ++m_column;
        }
    }
    flush();
}

void ParagraphPreparer::startRun(qsizetype runIndex)
{
    m_run = &m_block.runs[runIndex];
    m_runStart = m_runStarts[runIndex];
    if (m_hyphenatorLanguage != m_run->style.language) {
        m_hyphenatorLanguage = m_run->style.language;
        m_hyphenatorLooked = false;
        m_hyphenator = nullptr;
    }
    m_clusterEnds.clear();
    if (m_run->style.breakAll) {
        for (const qsizetype boundary : GraphemeClusters::boundaries(m_runTexts[runIndex]))
            m_clusterEnds.insert(m_runStart + boundary);
    }
}

void ParagraphPreparer::startWord(const QString& text, qsizetype i)
{
    // The space before it may not end a line when the text allows no break after it ("word !").
    const qsizetype n = m_items.size();
    if (m_breaks.at(m_runStart + i) == BreakOpportunities::None && n >= 2) {
        const Item& space = m_items.at(n - 1);
        if (space.type == KnuthPlass::Glue && space.width > 0 && m_items.at(n - 2).type == KnuthPlass::Box)
            m_items.insert(n - 1, Item::penaltyItem(0, KnuthPlass::kInfinity, false));
    }
    // A word with soft hyphens is hyphenated at them alone, and a web address or a path not at all.
    m_hyphenates = m_run->style.hyphens == TextStyle::AutoHyphens;
    for (qsizetype k = i; m_hyphenates && k < text.size() && !isWordSpace(text[k]); ++k)
        m_hyphenates = text[k] != QChar(kSoftHyphen) && m_breaks.at(m_runStart + k) != BreakOpportunities::Address;
}

bool ParagraphPreparer::breaksBetweenLetters(qsizetype at) const
{
    return !m_clusterEnds.isEmpty() && m_clusterEnds.contains(at);
}

void ParagraphPreparer::addInnerBreak(qsizetype at, int style)
{
    switch (breaksBetweenLetters(at) ? BreakOpportunities::Letters : m_breaks.at(at)) {
    case BreakOpportunities::Letters:
        addLetterGlue(style);
        break;
    case BreakOpportunities::AfterDash:
        setPendingBreak(false, kHyphenPenalty, true);
        break;
    case BreakOpportunities::BeforeDash:
        setPendingBreak(false, kBeforeDashPenalty, false);
        break;
    case BreakOpportunities::Address:
        // The pieces of an address broken over lines fill them with their letters' spacing: the
        // glue after the break, kept when the line goes on.
        setPendingBreak(false, kHyphenPenalty, false);
        if (lastIsTextBox()) {
            m_items.append(*m_pendingBreak);
            m_pendingBreak.reset();
            m_items.append(Item::glue(0, letterStretch(style), 0, spaceRun(style)));
        }
        break;
    default:
        setPendingBreak(false, kHyphenPenalty, false);
        break;
    }
}

void ParagraphPreparer::addImage(const InlineRun& run, int style)
{
    const QSizeF size = m_chunk.imageRunSize(run);
    // Images break from their neighbours, so that two pictures in a row do not make one line.
    if (!m_items.isEmpty() && m_items.last().type == KnuthPlass::Box && !m_atLineStart)
        m_items.append(Item::penaltyItem(0, 0, false));
    m_pendingBreak.reset();
    addBox(PreparedRun::Kind::Image, style, run.url, size.width(), size.height());
    m_hasImage = true;
    if (run.invert > 0)
        m_paragraph.inverts.insert(int(m_paragraph.runs.size()) - 1, run.invert);
    setPendingBreak(false, 0, false);
    m_inWord = false;
}

void ParagraphPreparer::addForcedBreak()
{
    m_pendingBreak.reset();
    KnuthPlass::finishLine(m_items);
    m_atLineStart = true;
    m_inWord = false;
    m_column = 0;
}

void ParagraphPreparer::addWord(const QString& text, int style)
{
    if (text.isEmpty())
        return;
    const Hyphenator* hyphenator = m_hyphenates ? hyphenatorOfRun() : nullptr;
    if (!hyphenator) {
        addMeasuredBox(text, style);
        return;
    }
    const QList<qsizetype> points = hyphenator->points(text);
    qsizetype from = 0;
    for (const qsizetype point : points) {
        addMeasuredBox(text.mid(from, point - from), style);
        setPendingBreak(true, kHyphenPenalty, true);
        from = point;
    }
    addMeasuredBox(from == 0 ? text : text.mid(from), style);
}

const Hyphenator* ParagraphPreparer::hyphenatorOfRun()
{
    if (!m_run || m_run->style.hyphens != TextStyle::AutoHyphens || m_run->style.language.isEmpty())
        return nullptr;
    if (!m_hyphenatorLooked) {
        m_hyphenator = Hyphenator::forLanguage(m_run->style.language);
        m_hyphenatorLooked = true;
    }
    return m_hyphenator;
}

void ParagraphPreparer::addLetterGlue(int style)
{
    if (m_items.isEmpty() || m_items.last().type != KnuthPlass::Box || m_items.last().runIndex < 0)
        return;
    m_pendingBreak.reset();
    m_items.append(Item::glue(0, letterStretch(style), 0, spaceRun(style)));
}

double ParagraphPreparer::letterStretch(int style) const
{
    const QStringView before = m_chunk.textOf(m_paragraph.runs[m_items.last().runIndex]);
    return m_chunk.style(style).request.pixelSize * kLetterStretch * spacedLetters(before);
}

void ParagraphPreparer::addMeasuredBox(const QString& text, int style)
{
    const double width = m_chunk.textMeasurer().advance(m_chunk.style(style).request, text);
    addBox(PreparedRun::Kind::Text, m_chunk.styleFor(style, text), text, width);
}

void ParagraphPreparer::addSpaces(int style, int count)
{
    if (count <= 0)
        return;
    const double width = m_chunk.style(style).spaceWidth * count;
    if (m_atLineStart) {
        // Indentation of a preformatted line: a box, since glue at a line start is discarded.
        addBox(PreparedRun::Kind::Text, style, QString(count, u' '), width);
        return;
    }
    m_pendingBreak.reset();
    m_items.append(Item::glue(width, 0, 0, spaceRun(style)));
}

void ParagraphPreparer::addGlue(int style)
{
    if (m_atLineStart || m_items.isEmpty() || m_items.last().type == KnuthPlass::Glue)
        return;
    m_pendingBreak.reset();
    const double width = m_chunk.style(style).spaceWidth;
    m_items.append(Item::glue(width, width * kSpaceStretch, width * kSpaceShrink, spaceRun(style)));
}

int ParagraphPreparer::spaceRun(int style)
{
    if (style == m_lastSpaceStyle)
        return m_lastSpaceRun;
    m_lastSpaceStyle = style;
    const auto found = m_spaceRuns.constFind(style);
    if (found != m_spaceRuns.constEnd())
        return m_lastSpaceRun = found.value();
    m_paragraph.runs.append(PreparedRun{PreparedRun::Kind::Space, style});
    const int index = int(m_paragraph.runs.size()) - 1;
    m_spaceRuns.insert(style, index);
    return m_lastSpaceRun = index;
}

void ParagraphPreparer::addBox(PreparedRun::Kind kind, int style, const QString& text, double width, double height)
{
    if (m_pendingBreak) {
        if (!m_items.isEmpty() && m_items.last().type == KnuthPlass::Box)
            m_items.append(*m_pendingBreak);
        m_pendingBreak.reset();
    }
    m_paragraph.runs.append(PreparedRun{kind, style, m_chunk.storeText(text), int(text.size()), height});
    m_items.append(Item::box(width, int(m_paragraph.runs.size()) - 1));
    m_atLineStart = false;
}

bool ParagraphPreparer::lastIsTextBox() const
{
    if (m_items.isEmpty())
        return false;
    const Item& last = m_items.last();
    return last.type == KnuthPlass::Box && last.runIndex >= 0
        && m_paragraph.runs[last.runIndex].kind == PreparedRun::Kind::Text;
}

void ParagraphPreparer::setPendingBreak(bool showsHyphen, double penalty, bool flagged)
{
    // The break belongs to the box before it: a hyphen shown there takes that box's style.
    const int runIndex = m_items.isEmpty() ? -1 : m_items.last().runIndex;
    const double width = showsHyphen && runIndex >= 0
        ? m_chunk.style(m_paragraph.runs[runIndex].style).hyphenWidth : 0;
    m_pendingBreak = Item::penaltyItem(width, penalty, flagged, runIndex);
}
