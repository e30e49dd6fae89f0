/*
 * Measures how loosely each line of a paragraph is set. For every line it asks LineJustifier how
 * that line is set, then takes the widest space as a multiple of its natural width and the largest
 * letter gap in pixels. These feed the line counters and the running maxima. add() merges the
 * values of separate threads: counts are summed and maxima are kept.
 */
#include "SpacingFigures.h"

#include "LineJustifier.h"

#include <algorithm>

namespace {

// A gap narrower than this is not seen (and rounding leaves some on well-set lines).
constexpr double kUnseen = 1e-3;

} // namespace

void SpacingFigures::addParagraph(const PreparedChunk& chunk, const PreparedParagraph& paragraph,
                                  const QList<KnuthPlass::Item>& items, double lineWidth,
                                  const QList<KnuthPlass::Line>& lines)
{
    // The font's pixel size is floored at 1, so the division into ems never uses zero or a
    // negative size.
    const double em = std::max(1, chunk.styles[paragraph.baseStyle].request.pixelSize);
    for (const KnuthPlass::Line& line : lines) {
        const LineSetting setting = LineJustifier::set(chunk, paragraph, items, line, lineWidth);
        double widestSpace = 0; // times natural
        double letters = 0;     // px
        for (int k = line.start; k < line.end; ++k) {
            const KnuthPlass::Item& item = items[k];
            if (item.type == KnuthPlass::Glue) {
                const double drawn = setting.glueWidth(item);
                // A glue with natural width 4 drawn at 14 gives 3.5, so the line counts toward
                // spaced3x but not toward spaced5x. A zero-width glue is a gap inside a word and
                // counts as a letter gap in pixels.
                if (item.width > 0)
                    widestSpace = std::max(widestSpace, drawn / item.width);
                else
                    letters = std::max(letters, drawn);
            } else if (setting.lettersAt(k - line.start) > 0) {
                letters = std::max(letters, setting.letterSpacing);
            }
        }
        m_wide3 += widestSpace >= 3 ? 1 : 0;
        m_wide5 += widestSpace >= 5 ? 1 : 0;
        m_letterSpaced += letters > kUnseen ? 1 : 0;
        m_maxSpace = std::max(m_maxSpace, widestSpace);
        // Letter gaps are stored in ems: a gap of 2 px at a 16 px font gives 0.125.
        m_maxLetter = std::max(m_maxLetter, letters / em);
    }
}

void SpacingFigures::add(const SpacingFigures& other)
{
    m_wide3 += other.m_wide3;
    m_wide5 += other.m_wide5;
    m_letterSpaced += other.m_letterSpaced;
    m_maxSpace = std::max(m_maxSpace, other.m_maxSpace);
    m_maxLetter = std::max(m_maxLetter, other.m_maxLetter);
}

QStringList SpacingFigures::fields() const
{
    return QStringList{
        QStringLiteral("spaced3x=%1").arg(m_wide3),
        QStringLiteral("spaced5x=%1").arg(m_wide5),
        QStringLiteral("letter_spaced=%1").arg(m_letterSpaced),
        QStringLiteral("max_space=%1").arg(m_maxSpace, 0, 'f', 2),
        QStringLiteral("max_letter_em=%1").arg(m_maxLetter, 0, 'f', 3),
    };
}
