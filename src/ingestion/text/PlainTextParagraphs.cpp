#include "text/PlainTextParagraphs.h"

#include "text/CancelToken.h"
#include "text/ParagraphMemory.h"
#include "text/PlainTextBreaks.h"
#include "text/PlainTextEmitter.h"
#include "text/PlainTextJoiner.h"
#include "text/PlainTextLines.h"
#include "text/PlainTextShape.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace {

using namespace PlainText;
using PlainTextParagraphs::Block;

// No one lays out by hand a line longer than this.
constexpr int kWidestHandLine = 120;

// Lines of a text found apart from the rest: a section starts after a blank line, where the
// finder holds no unfinished block, with the counts the finder carries over from the lines before.
struct Section {
    qsizetype begin = 0;
    qsizetype end = 0;
    int blankRun = 0;      // blank lines right before begin
    bool seenText = false; // a text line before begin
};

// Characters in each section: enough for the work to outweigh the handing out.
constexpr qsizetype kSectionCharacters = 65536;

QList<Section> sectionsOf(std::span<const Line> lines)
{
    QList<Section> sections;
    Section current;
    int blankRun = 0;
    bool seenText = false;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < std::ssize(lines); ++i) {
        if (characters >= kSectionCharacters && lines[i - 1].kind == LineKind::Blank) {
            current.end = i;
            sections.append(current);
            current = Section{i, 0, blankRun, seenText};
            characters = 0;
        }
        const Line& line = lines[i];
        characters += line.text.size() + 1;
        blankRun = line.kind == LineKind::Blank ? blankRun + 1 : 0;
        seenText = seenText || line.kind == LineKind::Text;
    }
    current.end = std::ssize(lines);
    sections.append(current);
    return sections;
}

// The line without trailing white space and without the first columns of its indent.
QString withoutIndent(QStringView text, int columns)
{
    int removed = 0;
    qsizetype k = 0;
    while (k < text.size() && removed < columns && isSpace(text.at(k))) {
        removed = advance(removed, text.at(k));
        ++k;
    }
    text = text.sliced(k);
    while (!text.isEmpty() && isSpace(text.back()))
        text.chop(1);
    return text.toString();
}

// Cuts the runs of text lines of one section into paragraphs and hand-laid blocks, as the breaks
// between their lines were decided, and records them.
class Finder {
public:
    Finder(std::span<const Line> lines, const TextShape& shape, const LineJoiner& joiner, const ParagraphMemory& memory,
           Recording& out)
        : lines(lines), shape(shape), breakFinder(lines, shape), joiner(joiner), memory(memory), out(out)
    {
    }

    // The breaks of every block of the section are decided before any paragraph is written over
    // its lines, as the decisions read the lines around each block.
    void run(const Section& section)
    {
        breakFinder.prepare(section.begin, section.end);
        sectionBegin = section.begin;
        breaks.resize(section.end - section.begin);
        if (!shape.linesAreParagraphs) {
            forEachBlock(section, [this](qsizetype begin, qsizetype end) {
                breakFinder.decide(begin, end, blockBreaks);
                std::copy(blockBreaks.cbegin(), blockBreaks.cend(), breaks.begin() + (begin - sectionBegin));
            }, [](int) {});
        }
        forEachBlock(section, [this](qsizetype begin, qsizetype end) { emit(begin, end); },
                     [this](int separator) { out.separate(separator); });
    }

private:
    // Calls block for each run of text lines of the section, and separate for each gap and break
    // between them, in order.
    template<typename Block, typename Separate>
    void forEachBlock(const Section& section, Block block, Separate separate)
    {
        int blankRun = section.blankRun;
        bool seenText = section.seenText;
        qsizetype first = -1;
        const auto flush = [&](qsizetype end) {
            if (first >= 0)
                block(std::exchange(first, -1), end);
        };
        for (qsizetype i = section.begin; i < section.end && !CancelToken::requested() && !out.stopped(); ++i) {
            const Line& line = lines[i];
            if (line.kind == LineKind::Blank) {
                flush(i);
                ++blankRun;
                continue;
            }
            if (line.kind == LineKind::Mark) {
                flush(i);
                separate(PlainTextParagraphs::Block::Break);
                blankRun = 0;
                continue;
            }
            if (seenText && blankRun > shape.separatorRun)
                separate(PlainTextParagraphs::Block::Gap);
            blankRun = 0;
            seenText = true;
            if (first < 0)
                first = i;
        }
        flush(section.end);
    }

    void emit(qsizetype begin, qsizetype end)
    {
        if (shape.linesAreParagraphs) {
            for (qsizetype i = begin; i < end; ++i) {
                const qsizetype last = isNoteNumberBefore(i, end) ? i + 1 : i;
                joined(i, last + 1);
                i = last;
            }
            return;
        }
        qsizetype unitStart = begin;
        QList<std::pair<qsizetype, qsizetype>> units;
        for (qsizetype i = begin; i < end; ++i) {
            const Break after = breaks.at(i - sectionBegin);
            if (after == Break::Wrap)
                continue;
            units.append({unitStart, i + 1});
            if (after == Break::Paragraph) {
                if (units.size() == 1)
                    joined(units.first().first, units.first().second);
                else
                    handLaid(units);
                units.clear();
            }
            unitStart = i + 1;
        }
    }

    // The lines' visible text joined, written where the first line stands.
    void joined(qsizetype begin, qsizetype end)
    {
        char16_t* const start = memory.unitsFor(lines[begin].text);
        char16_t* const stop = joiner.join(begin, end, start);
        out.paragraph(memory.string(start, stop - start));
    }

    // A line of nothing but a number of up to three digits above one that goes on in lower case:
    // the number of a note, set on a line of its own before the note's text.
    bool isNoteNumberBefore(qsizetype i, qsizetype end) const
    {
        if (i + 1 >= end || !lines[i + 1].has(StartsLowerCase))
            return false;
        const QStringView text = lines[i].visible();
        return !text.isEmpty() && text.size() <= 3
            && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    }

    // Each unit (a line, or a line and its hanging continuations) keeps its indent past the least
    // of the block, as printed books indent verse. A line longer than anyone lays out by hand, or
    // twice the wrap width, is a paragraph of its own among them (the prose of a preface or a note
    // in a book of verse).
    void handLaid(const QList<std::pair<qsizetype, qsizetype>>& units)
    {
        int common = shape.bodyIndent;
        for (const auto& [begin, end] : units)
            common = std::min(common, lines[begin].indent);
        const int longest = std::min(kWidestHandLine, 2 * shape.wrapWidth);
        QList<QString> texts;
        for (qsizetype u = 0; u < units.size(); ++u) {
            const auto [begin, end] = units.at(u);
            const bool note = end == begin + 1 && u + 1 < units.size() && isNoteNumberBefore(begin, begin + 2);
            const qsizetype last = note ? units.at(u + 1).second : end;
            if (lines[last - 1].length() > longest && last == begin + 1) {
                if (!texts.isEmpty())
                    out.lines(std::exchange(texts, {}));
                joined(begin, last);
                continue;
            }
            QString text = withoutIndent(lines[begin].text, common);
            const qsizetype indent = text.size() - lines[begin].visible().size();
            texts.append(text.left(indent) + joiner.joined(begin, last));
            if (note)
                ++u;
        }
        if (!texts.isEmpty())
            out.lines(texts);
    }

    std::span<const Line> lines;
    const TextShape& shape;
    BreakFinder breakFinder;
    const LineJoiner& joiner;
    const ParagraphMemory& memory;
    Recording& out;
    qsizetype sectionBegin = 0;
    QList<Break> breaks;      // of each line of the section
    QList<Break> blockBreaks; // of the block being decided
};

} // namespace

namespace PlainTextParagraphs {

qsizetype longLineLength(int budget)
{
    return 16 * qsizetype(budget);
}

void split(QStringView text, int budget, const std::function<void(const Block&)>& sink, const ForEach& forEach,
           const Recorded& told)
{
    ParagraphMemory memory(text.toString());
    split(memory, text.size(), budget, sink, forEach, told);
}

void split(ParagraphMemory& memory, qsizetype size, int budget, const std::function<void(const Block&)>& sink,
           const ForEach& forEach, const Recorded& told)
{
    budget = qMax(budget, 1);
    const QStringView text = memory.text(size);
    LineTable table(text);
    table.read(text);
    const std::span<const Line> lines = table.lines();
    const TextShape shape = measureText(lines);
    const LineJoiner joiner(lines, shape);
    const QList<Section> sections = sectionsOf(lines);
    QList<Recording> recordings(sections.size(), Recording(&told));
    Recording* const recorded = recordings.data(); // each call writes its own section
    const std::function<void(qsizetype)> find = [&](qsizetype k) {
        Finder(lines, shape, joiner, memory, recorded[k]).run(sections.at(k));
    };
    if (forEach) {
        forEach(sections.size(), find);
    } else {
        for (qsizetype k = 0; k < sections.size(); ++k)
            find(k);
    }
    for (const Recording& recording : std::as_const(recordings)) {
        if (recording.stopped())
            return;
    }
    Emitter out(budget, sink);
    for (const Recording& recording : std::as_const(recordings)) {
        if (CancelToken::requested())
            return; // a cancelled open throws the paragraphs away
        recording.replay(out);
    }
}

} // namespace PlainTextParagraphs
