#include "text/PlainTextJoiner.h"

#include "text/IdeographicText.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace PlainText {

namespace {

// Characters of a text read at most for the words of its hyphenated line ends.
constexpr qsizetype kReadCharacters = qsizetype(512) * 1024;

// A hyphen after a letter, not a dash made of two.
bool endsInWordHyphen(QStringView visible)
{
    return visible.size() >= 2 && visible.back() == u'-' && visible.at(visible.size() - 2).isLetter();
}

// The letters of the text from its first, up to the first that is none.
QStringView leadingLetters(QStringView text)
{
    qsizetype k = 0;
    while (k < text.size() && text.at(k).isLetter())
        ++k;
    return text.first(k);
}

// The letters of the last word before the line's final hyphen.
QStringView headBeforeHyphen(QStringView visible)
{
    qsizetype start = visible.size() - 1; // the hyphen
    while (start > 0 && visible.at(start - 1).isLetter())
        --start;
    return visible.sliced(start, visible.size() - 1 - start);
}

// A word without the marks around it; hyphens inside it stay.
QStringView bareWord(QStringView word)
{
    qsizetype first = 0;
    qsizetype last = word.size();
    while (first < last && !word.at(first).isLetter())
        ++first;
    while (last > first && !word.at(last - 1).isLetter())
        --last;
    return word.sliced(first, last - first);
}

// FNV-1a over the units of the text in lower case (each unit alone, as QString::toLower does for
// the letters of the first plane).
quint64 lowerCaseHash(QStringView text, quint64 hash = 14695981039346656037ull)
{
    for (const QChar c : text) {
        hash ^= c.toLower().unicode();
        hash *= 1099511628211ull;
    }
    return hash;
}

// A word split at a line end, by its two parts in lower case, in one number.
quint64 keyOf(QStringView head, QStringView tail)
{
    return lowerCaseHash(tail, lowerCaseHash(head) ^ u'-');
}

// The word's length and its first and last units in lower case, in one number.
quint64 outlineOf(QStringView word)
{
    return quint64(word.size()) << 32 | quint64(word.front().toLower().unicode()) << 16 | word.back().toLower().unicode();
}

struct Forms {
    QString joined;
    QString hyphenated;
};

Forms formsOf(QStringView head, QStringView tail)
{
    const QString joined = (head.toString() + tail.toString()).toLower();
    return Forms{joined, joined.left(head.size()) + u'-' + joined.mid(head.size())};
}

} // namespace

LineJoiner::LineJoiner(std::span<const Line> lines, const TextShape& shape)
    : m_lines(lines)
    , m_shape(shape)
{
    countHyphenatedWords();
}

void LineJoiner::countHyphenatedWords()
{
    if (m_shape.wrapper == Wrapper::HardCut)
        return; // a cut hyphen is the text's own
    // Each word split at a line end once, however often it is: its forms, how often it is split.
    struct Split {
        Forms forms;
        qsizetype ends = 0;
    };
    QHash<quint64, Split> splits;
    QHash<QString, qsizetype> seen; // the forms of the words, and how often each stands inside a line
    for (qsizetype i = 0; i + 1 < std::ssize(m_lines); ++i) {
        const Line& line = m_lines[i];
        const Line& next = m_lines[i + 1];
        if (line.kind != LineKind::Text || next.kind != LineKind::Text || !endsInWordHyphen(line.visible()))
            continue;
        const QStringView tail = leadingLetters(next.visible());
        if (tail.isEmpty())
            continue;
        const QStringView head = headBeforeHyphen(line.visible());
        Split& split = splits[keyOf(head, tail)];
        if (split.ends++ == 0) {
            split.forms = formsOf(head, tail);
            seen.insert(split.forms.joined, 0);
            seen.insert(split.forms.hyphenated, 0);
        }
    }
    if (splits.isEmpty())
        return;
    countWords(seen);
    // Where the text does not tell, the split words go as most of its others did.
    qsizetype drops = 0;
    qsizetype keeps = 0;
    for (auto it = splits.cbegin(); it != splits.cend(); ++it) {
        const qsizetype joined = seen.value(it->forms.joined);
        const qsizetype hyphenated = seen.value(it->forms.hyphenated);
        drops += joined > hyphenated ? it->ends : 0;
        keeps += hyphenated > joined ? it->ends : 0;
    }
    for (auto it = splits.cbegin(); it != splits.cend(); ++it) {
        const qsizetype joined = seen.value(it->forms.joined);
        const qsizetype hyphenated = seen.value(it->forms.hyphenated);
        m_dropsHyphen.insert(it.key(), joined != hyphenated ? joined > hyphenated : drops > keeps);
    }
}

// Counts how often each word of seen stands in the text, inside its lines. Each word of the text is
// first looked up by its length and its first and last letters in lower case, without taking
// memory; only a word that one of seen shares them with is made a string. A long text is read one
// line in every few, evenly: a word that occurs often enough to tell is found all the same, at a
// bounded cost.
void LineJoiner::countWords(QHash<QString, qsizetype>& seen) const
{
    QSet<quint64> outlines;
    quint64 lengths = 0; // a bit for each length of a word, up to 63
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        outlines.insert(outlineOf(it.key()));
        lengths |= quint64(1) << qMin<qsizetype>(63, it.key().size());
    }
    qsizetype characters = 0;
    for (const Line& line : m_lines)
        characters += line.size;
    const qsizetype stride = qMax<qsizetype>(1, characters / kReadCharacters);
    for (qsizetype i = 0; i < std::ssize(m_lines); i += stride) {
        const Line& line = m_lines[i];
        if (line.kind != LineKind::Text)
            continue;
        const QStringView text = line.visible();
        const char16_t* const units = text.utf16();
        qsizetype start = 0;
        for (qsizetype end = 0; end <= text.size(); ++end) {
            // Printable ASCII is no space: most characters of most books are answered at once.
            if (end < text.size() && (units[end] - 0x21u < 0x5Eu || !isBreakingSpace(QChar(units[end]))))
                continue;
            // Most words are told apart by their length alone, before their marks are looked at.
            const QStringView word = bareWord(text.sliced(start, end - start));
            if (!word.isEmpty() && (lengths >> qMin<qsizetype>(63, word.size()) & 1) && outlines.contains(outlineOf(word))) {
                const auto found = seen.find(word.toString().toLower());
                if (found != seen.end())
                    ++found.value();
            }
            start = end + 1;
        }
    }
}

LineJoiner::Meeting LineJoiner::meeting(const Line& line, const Line& next) const
{
    if (m_shape.wrapper == Wrapper::HardCut)
        return line.trailingSpace || next.indent > 0 ? Meeting::Space : Meeting::Touching;
    const QStringView before = line.visible();
    const QStringView after = next.visible();
    if (isIdeographicAt(before, before.size() - 1) && isIdeographicAt(after, 0))
        return Meeting::Touching;
    if (m_dropsHyphen.isEmpty() || !endsInWordHyphen(before))
        return Meeting::Space;
    const QStringView tail = leadingLetters(after);
    if (tail.isEmpty())
        return Meeting::Space;
    if (tail.front().isUpper())
        return Meeting::Touching;
    return m_dropsHyphen.value(keyOf(headBeforeHyphen(before), tail)) ? Meeting::DropHyphen : Meeting::Touching;
}

char16_t* LineJoiner::join(qsizetype begin, qsizetype end, char16_t* out) const
{
    // out may stand over the lines (a paragraph is written where its lines stood): each line is
    // read, and its meeting with the next decided, before anything is written over it.
    for (qsizetype i = begin; i < end; ++i) {
        const QStringView visible = m_lines[i].visible();
        const Meeting after = i + 1 < end ? meeting(m_lines[i], m_lines[i + 1]) : Meeting::Touching;
        if (out != visible.utf16())
            std::memmove(out, visible.utf16(), size_t(visible.size()) * sizeof(char16_t));
        out += visible.size();
        switch (after) {
        case Meeting::Space:
            *out++ = u' ';
            break;
        case Meeting::Touching:
            break;
        case Meeting::DropHyphen:
            --out;
            break;
        }
    }
    return out;
}

QString LineJoiner::joined(qsizetype begin, qsizetype end) const
{
    qsizetype room = 0;
    for (qsizetype i = begin; i < end; ++i)
        room += m_lines[i].text.size() + 1;
    QString text(room, Qt::Uninitialized);
    char16_t* const start = reinterpret_cast<char16_t*>(text.data());
    text.truncate(join(begin, end, start) - start);
    return text;
}

} // namespace PlainText
