/*
 * Value operations for the chunk layout types. Equality goes field by field, with doubles compared
 * by relativelyEqual and two colours that are both none equal whatever their rgba. spacedLetters
 * counts where letter spacing goes in a run's text. textOf and rectOf give a run's drawn text and
 * box from its chunk's text and style table. tileEdges walks the lines in increasing y and cuts at
 * the top of the first line that would overflow the current tile; it uses nextTileEdge only where
 * a line or a gap is itself taller than a tile.
 */
#include "ChunkLayout.h"

#include "GraphemeClusters.h"
#include "RelativeCompare.h"

#include <cmath>

// An invalid colour keeps the defaults: none, with rgba 0.
LayoutColour LayoutColour::of(const QColor& colour)
{
    LayoutColour result;
    if (colour.isValid()) {
        result.rgba = colour.rgba();
        result.none = false;
    }
    return result;
}

bool operator==(const LayoutColour& a, const LayoutColour& b)
{
    // rgba is compared only when neither colour is none, so a colour made from an invalid QColor
    // equals a default one.
    return a.none == b.none && (a.none || a.rgba == b.rgba);
}

bool operator==(const LayoutStyle& a, const LayoutStyle& b)
{
    return a.font == b.font && relativelyEqual(a.ascent, b.ascent) && relativelyEqual(a.descent, b.descent)
        && a.colour == b.colour && a.background == b.background && a.blockBackground == b.blockBackground
        && a.link == b.link && a.underline == b.underline && a.lineThrough == b.lineThrough
        && a.overline == b.overline;
}

bool operator==(const LayoutRun& a, const LayoutRun& b)
{
    return relativelyEqual(a.x, b.x) && relativelyEqual(a.width, b.width)
        && relativelyEqual(a.baseline, b.baseline) && a.style == b.style && a.textStart == b.textStart
        && a.textLength == b.textLength && a.hyphen == b.hyphen && a.rightToLeft == b.rightToLeft;
}

bool operator==(const LayoutLine& a, const LayoutLine& b)
{
    return relativelyEqual(a.x, b.x) && relativelyEqual(a.y, b.y) && relativelyEqual(a.width, b.width)
        && relativelyEqual(a.height, b.height) && relativelyEqual(a.baseline, b.baseline)
        && relativelyEqual(a.letterSpacing, b.letterSpacing) && a.runs == b.runs;
}

bool operator==(const LayoutImage& a, const LayoutImage& b)
{
    return a.source == b.source && relativelyEqual(a.rect, b.rect) && relativelyEqual(a.invert, b.invert);
}

bool operator==(const LayoutRule& a, const LayoutRule& b)
{
    return relativelyEqual(a.rect, b.rect) && a.colour == b.colour;
}

bool operator==(const LayoutBox& a, const LayoutBox& b)
{
    return relativelyEqual(a.rect, b.rect) && a.background == b.background
        && a.borderColour == b.borderColour && relativelyEqual(a.left, b.left)
        && relativelyEqual(a.top, b.top) && relativelyEqual(a.bottom, b.bottom)
        && relativelyEqual(a.right, b.right);
}

bool operator==(const ChunkLayout& a, const ChunkLayout& b)
{
    return a.lines == b.lines && a.styles == b.styles && a.text == b.text && a.images == b.images && a.rules == b.rules && a.boxes == b.boxes
        && relativelyEqual(a.height, b.height) && relativelyEqual(a.width, b.width);
}

int spacedLetters(QStringView text)
{
    int letters = 0;
    bool clustered = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Each UTF-16 unit counts if it stands apart or is an ideograph. A Thai, Lao, Burmese or
        // Khmer unit marks the text as clustered, and any other unit returns 0 at once. A low
        // surrogate passes uncounted only after something was counted, so a supplementary
        // ideograph counts once, by its high half, and a leading low surrogate gives 0.
        const bool separate = (u < 0x0300 || (u >= 0x0370 && u < 0x0483) || (u >= 0x048A && u < 0x0591)
                               || (u >= 0x2000 && u < 0x2070))
            && !(u >= 0x2012 && u <= 0x2015); // a run of dashes draws one rule
        // Chinese, Japanese and Korean: radicals, punctuation, kana and ideographs, Hangul
        // syllables, compatibility ideographs, full-width forms; a supplementary ideograph counts
        // by its first half.
        const bool ideograph = (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7A3)
            || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) || (u >= 0xD840 && u <= 0xD8BF);
        if (separate || ideograph)
            ++letters;
        else if ((u >= 0x0E01 && u <= 0x0EFF) || (u >= 0x1000 && u <= 0x109F) || (u >= 0x1780 && u <= 0x17FF)
                 || (u >= 0xAA60 && u <= 0xAA7F) || (u >= 0xA9E0 && u <= 0xA9FF)) // Thai, Lao, Burmese, Khmer
            clustered = true;
        else if (!(u >= 0xDC00 && u <= 0xDFFF && letters > 0))
            return 0;
    }
    // Once any clustered unit is seen, the letters counted so far are dropped and the syllable
    // count of the whole text is the answer.
    return clustered ? int(GraphemeClusters::syllables(text)) : letters;
}

QString ChunkLayout::textOf(const LayoutRun& run) const
{
    QString drawn = text.mid(run.textStart, run.textLength);
    // With hyphen set, the drawn string is one character longer than textLength.
    if (run.hyphen)
        drawn += u'-';
    return drawn;
}

QRectF ChunkLayout::rectOf(const LayoutRun& run) const
{
    const LayoutStyle& style = styleOf(run);
    // For example, baseline 20, ascent 12 and descent 4 give a box from y 8, 16 high.
    return QRectF(run.x, run.baseline - style.ascent, run.width, style.ascent + style.descent);
}

double ChunkLayout::nextTileEdge(double top, double maxTileHeight)
{
    // top + maxTileHeight is rounded to the nearest double, which may lie just beyond the limit
    // (4096 + 9e-13 below a top of 16194.3): step down to the largest edge that keeps the tile
    // within it, as the painter measures it.
    double edge = top + maxTileHeight;
    // nextafter toward top lowers the edge one representable double at a time until the
    // difference, as computed, is within the limit.
    while (edge - top > maxTileHeight)
        edge = std::nextafter(edge, top);
    return edge;
}

QList<double> ChunkLayout::tileEdges(double maxTileHeight) const
{
    QList<double> edges;
    // This test also rejects NaN; zero, negative or NaN limits give no cuts.
    if (!(maxTileHeight > 0))
        return edges;
    double tileTop = 0;
    auto cutInside = [&](double until) {
        // Cuts full tiles below tileTop while the stretch down to until is still taller than a
        // tile; it is used only for a gap or a line that alone overflows.
        while (until - tileTop > maxTileHeight) {
            tileTop = nextTileEdge(tileTop, maxTileHeight);
            edges.append(tileTop);
        }
    };
    for (const LayoutLine& line : lines) {
        const double bottom = line.y + line.height;
        // A line that ends within the current tile needs no cut.
        if (bottom - tileTop <= maxTileHeight)
            continue;
        cutInside(line.y); // a gap taller than a tile (a huge margin) before this line
        // With a limit of 4096, lines at y 0 (3000 high) and y 3000 (2000 high) fit until the
        // second, whose bottom 5000 overflows; the cut lands at 3000, and the remaining 2000 needs
        // no more.
        if (line.y > tileTop) {
            tileTop = line.y;
            edges.append(tileTop);
        }
        cutInside(bottom);
    }
    // The space after the last line, down to the chunk's height, is cut as well.
    cutInside(height);
    // Cuts at or below height are dropped, so every edge lies strictly inside the chunk.
    while (!edges.isEmpty() && edges.last() >= height)
        edges.removeLast();
    return edges;
}

void registerChunkLayoutMetaType()
{
    qRegisterMetaType<ChunkLayout>("ChunkLayout");
}
