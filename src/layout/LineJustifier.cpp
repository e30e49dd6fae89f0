#include "LineJustifier.h"

#include "ChunkLayout.h"

#include <algorithm>

namespace LineJustifier {

namespace {

using KnuthPlass::Item;

// Glue that stretches this much or more closes a paragraph or a line: it is never drawn.
constexpr double kFinishingStretch = 100000;

bool endsForced(const QList<Item>& items, const KnuthPlass::Line& line)
{
    const Item& endItem = items[line.end];
    return endItem.type == KnuthPlass::Penalty && endItem.penalty <= -KnuthPlass::kInfinity;
}

TextAlign alignOf(const PreparedParagraph& paragraph, bool last)
{
    const TextAlign start = paragraph.rightToLeft ? TextAlign::Right : TextAlign::Left;
    TextAlign align = paragraph.align;
    if (last && paragraph.alignLast != BlockItem::kAlignLastAuto)
        align = TextAlign(paragraph.alignLast);
    else if (last && align == TextAlign::Justify)
        align = start;
    return align;
}

// The ratio a last line's glue stretches to fill the column, its closing glue left out.
double lastLineRatio(const QList<Item>& items, const KnuthPlass::Line& line, double lineWidth)
{
    double natural = 0;
    double stretch = 0;
    for (int k = line.start; k < line.end; ++k) {
        const Item& item = items[k];
        if (item.type == KnuthPlass::Box) {
            natural += item.width;
        } else if (item.type == KnuthPlass::Glue && item.stretch < kFinishingStretch) {
            natural += item.width;
            stretch += item.stretch;
        }
    }
    return stretch > 0 && natural < lineWidth ? (lineWidth - natural) / stretch : 0;
}

double lineRatio(const PreparedParagraph& paragraph, const QList<Item>& items, const KnuthPlass::Line& line,
                 double lineWidth, TextAlign align)
{
    if (line.ratio < 0)
        return std::max(line.ratio, -1.0);
    if (align != TextAlign::Justify || paragraph.preformatted)
        return 0;
    return endsForced(items, line) ? lastLineRatio(items, line, lineWidth) : line.ratio;
}

void spreadIntoLetters(const PreparedChunk& chunk, const PreparedParagraph& paragraph, const QList<Item>& items,
                       const KnuthPlass::Line& line, LineSetting& setting)
{
    if (setting.ratio <= 0 || setting.ratio >= KnuthPlass::kInfinity)
        return; // tight or natural, or nothing to stretch at all
    if (!paragraph.letterGlue && setting.ratio <= kSpaceRatioCap)
        return; // well set by its spaces alone, as most lines are
    double spaceStretch = 0;
    double letterStretch = 0;
    for (int k = line.start; k < line.end; ++k) {
        const Item& item = items[k];
        if (item.type != KnuthPlass::Glue || item.stretch >= kFinishingStretch)
            continue;
        (item.width > 0 ? spaceStretch : letterStretch) += item.stretch;
    }
    const double ratio = setting.ratio;
    if (letterStretch <= 0 && ratio <= kSpaceRatioCap)
        return; // well set by its spaces alone, as most lines are
    int letters = 0;
    setting.letters.resize(std::max(line.end - line.start, 0));
    for (int k = line.start; k < line.end; ++k) {
        const Item& item = items[k];
        int count = 0;
        if (item.type == KnuthPlass::Box && item.runIndex >= 0) {
            const PreparedRun& run = paragraph.runs[item.runIndex];
            if (run.kind == PreparedRun::Kind::Text)
                count = spacedLetters(textOf(chunk, run));
            letters += count;
        }
        setting.letters[k - line.start] = count;
    }
    const double em = chunk.styles[paragraph.baseStyle].request.pixelSize;
    const double wanted = ratio * letterStretch + std::max(ratio - kSpaceRatioCap, 0.0) * spaceStretch;
    const double taken = letters > 0 ? std::min(wanted, letters * kMaxLetterSpacing * em) : 0;
    setting.letterSpacing = letters > 0 ? taken / letters : 0;
    // The spaces take the rest of the slack, the glue between letters none of it.
    const double rest = ratio * (spaceStretch + letterStretch) - taken;
    setting.ratio = spaceStretch > 0 ? rest / spaceStretch : 0;
}

} // namespace

LineSetting set(const PreparedChunk& chunk, const PreparedParagraph& paragraph, const QList<Item>& items,
                const KnuthPlass::Line& line, double lineWidth)
{
    LineSetting setting;
    setting.align = alignOf(paragraph, endsForced(items, line));
    setting.ratio = lineRatio(paragraph, items, line, lineWidth, setting.align);
    spreadIntoLetters(chunk, paragraph, items, line, setting);
    return setting;
}

} // namespace LineJustifier
