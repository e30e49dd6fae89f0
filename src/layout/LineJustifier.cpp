#include "LineJustifier.h"

#include "ChunkLayout.h"

#include <algorithm>

namespace LineJustifier {

namespace {

using KnuthPlass::Item;

double lineRatio(const PreparedParagraph& paragraph, const QList<Item>& items, const KnuthPlass::Line& line)
{
    const Item& endItem = items[line.end];
    const bool forcedEnd = endItem.type == KnuthPlass::Penalty && endItem.penalty <= -KnuthPlass::kInfinity;
    const bool justify = paragraph.align == TextAlign::Justify && !paragraph.preformatted && !forcedEnd;
    double ratio = line.ratio;
    if (ratio < 0)
        ratio = std::max(ratio, -1.0);
    else if (!justify)
        ratio = 0;
    return ratio;
}

void spreadIntoLetters(const PreparedChunk& chunk, const PreparedParagraph& paragraph, const QList<Item>& items,
                       const KnuthPlass::Line& line, LineSetting& setting)
{
    if (setting.ratio <= kSpaceRatioCap || setting.ratio >= KnuthPlass::kInfinity)
        return; // well set, or nothing to stretch at all
    double stretch = 0;
    int letters = 0;
    setting.letters.resize(std::max(line.end - line.start, 0));
    for (int k = line.start; k < line.end; ++k) {
        const Item& item = items[k];
        int count = 0;
        if (item.type == KnuthPlass::Glue) {
            stretch += item.stretch;
        } else if (item.type == KnuthPlass::Box && item.runIndex >= 0) {
            const PreparedRun& run = paragraph.runs[item.runIndex];
            if (run.kind == PreparedRun::Kind::Text && spacesLetters(textOf(chunk, run)))
                count = run.textLength;
            letters += count;
        }
        setting.letters[k - line.start] = count;
    }
    if (letters == 0 || stretch <= 0)
        return;
    const double em = chunk.styles[paragraph.baseStyle].request.pixelSize;
    const double excess = (setting.ratio - kSpaceRatioCap) * stretch;
    setting.letterSpacing = std::min(excess / letters, kMaxLetterSpacing * em);
    setting.ratio -= setting.letterSpacing * letters / stretch;
}

} // namespace

LineSetting set(const PreparedChunk& chunk, const PreparedParagraph& paragraph, const QList<Item>& items,
                const KnuthPlass::Line& line)
{
    LineSetting setting;
    setting.ratio = lineRatio(paragraph, items, line);
    spreadIntoLetters(chunk, paragraph, items, line, setting);
    return setting;
}

} // namespace LineJustifier
