#pragma once

// Builds the Knuth-Plass items and measured runs of one paragraph; part of chunk preparation
// (ChunkPreparer), on the thread that prepares the chunk.
//
// Break opportunities come from one pass over the paragraph's text (BreakOpportunities: ICU's line
// breaking, and the separators of web addresses and paths), and become items by what lies on
// either side: a space is glue (after a box only; repeated spaces collapse), made unbreakable where
// the text allows no break after it ("word !"); a break after a dash inside a word is a flagged
// penalty of no width; Chinese, Japanese and Korean characters, emoji, and the words of Thai, Lao,
// Khmer and Burmese break at glue of no width, never drawn as a gap, that stretches as far as the
// letters before it may be spaced; any other break inside a word (after a slash, inside an
// address) is a penalty of no width. A soft hyphen (U+00AD) is a flagged penalty carrying the hyphen's
// width, so the hyphen shows only when a line ends there (none under hyphens: none); under
// hyphens: auto the words without soft hyphens are hyphenated for the run's language
// (Hyphenator) the same way; under word-break: break-all a line may break between any two grapheme
// clusters. A zero-width space is a free break; a word joiner (U+2060) is not drawn; the sides of
// an image are penalties of no width; a line break (a run of its own, or kLineSeparator in the
// text), and a newline in preformatted text, is a forced break closed like a paragraph end, so the
// line before it is not stretched.
// Preformatted text keeps its spaces as fixed glue (tabs to every 8th column) and still wraps at
// them, and at the other opportunities, when a line is too long for the column.
//
// Direction: a paragraph that may read right to left (BidiLevels::mayReorder, a right-to-left base
// direction, runs in embeddings of another direction) gets the embedding levels of its items, so
// that each line can be put in visual order after breaking; others get none and cost nothing.

#include "BidiLevels.h"
#include "content/ContentModel.h"
#include "IParagraphContext.h"
#include "KnuthPlass.h"
#include "PreparedChunk.h"

#include <QSet>

#include <optional>

class Hyphenator;

class ParagraphPreparer {
public:
    ParagraphPreparer(IParagraphContext& chunk, const BlockItem& block);

    PreparedParagraph prepare();

private:
    void collectText();
    static QString preformattedText(const QString& text);
    void addText(qsizetype runIndex, int style);
    void addPreformattedText(qsizetype runIndex, int style);
    void startRun(qsizetype runIndex);
    void startWord(const QString& text, qsizetype i);
    bool breaksBetweenLetters(qsizetype at) const;
    void addInnerBreak(qsizetype at, int style);
    void addImage(const InlineRun& run, int style);
    void addForcedBreak();
    void addWord(const QString& text, int style);
    const Hyphenator* hyphenatorOfRun();
    void addLetterGlue(int style);
    // What the letters of the last box may stretch as spacing at the breaker's first tolerance.
    double letterStretch(int style) const;
    void addMeasuredBox(const QString& text, int style);
    void addSpaces(int style, int count);
    void addGlue(int style);
    void addBox(PreparedRun::Kind kind, int style, const QString& text, double width, double height = 0);
    int spaceRun(int style);
    bool lastIsTextBox() const;
    void setPendingBreak(bool showsHyphen, double penalty, bool flagged);
    TextDirection baseDirection() const;
    bool needsBidi(TextDirection base) const;
    void resolveLevels(TextDirection base);
    void splitAtLevelChanges(BidiLevels::Resolved& resolved);
    double widestWord() const;
    // Fills one piece per item, where its characters lie in the returned text.
    QString bidiText(TextDirection base, QList<BidiLevels::Piece>& pieces) const;

    IParagraphContext& m_chunk;
    const BlockItem& m_block;
    PreparedParagraph m_paragraph;
    QList<KnuthPlass::Item> m_items; // packed into the paragraph once complete
    QHash<int, int> m_spaceRuns; // style -> index of its Space run
    int m_lastSpaceStyle = -1; // the style of the last space asked for, and its run: most
    int m_lastSpaceRun = -1;   // spaces of a paragraph are of one style
    std::optional<KnuthPlass::Item> m_pendingBreak; // goes in before the next box, unless glue comes
    bool m_atLineStart = true;
    bool m_inWord = false; // a character of a word came last: a break before the next is inside it
    bool m_breakMarked = false; // a soft hyphen or zero-width space came last, and made the break
    int m_column = 0;
    // The paragraph's text (collectText), where each text run's (transformed) text starts in it,
    // and where lines may break in it.
    QString m_text;
    QList<qsizetype> m_runStarts;
    QList<QString> m_runTexts;
    QList<quint8> m_breaks;
    const InlineRun* m_run = nullptr; // the text run in hand
    qsizetype m_runStart = 0;         // where its text starts in m_text
    QSet<qsizetype> m_clusterEnds;    // of a run under word-break: break-all, in m_text
    bool m_hyphenates = false;        // the word in hand is hyphenated (no soft hyphens, no address)
    QString m_hyphenatorLanguage;     // the language m_hyphenator was looked up for
    bool m_hyphenatorLooked = false;
    const Hyphenator* m_hyphenator = nullptr;
    bool m_hasImage = false; // an image box is among the items
    bool m_trackSources = false;
    QList<std::pair<qsizetype, int>> m_sourceStarts; // (first item, inline run) for each run's items
};
