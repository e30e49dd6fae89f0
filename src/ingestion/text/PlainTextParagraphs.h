#pragma once

// Finds the paragraphs of decoded plain text. Stateless; any thread. Stops early, with the blocks found
// so far, when the thread's CancelToken is set.
//
// The finding runs in stages, one file each: the lines are read and measured (PlainTextLines), the
// text's shape is measured once from all of them (PlainTextShape: its wrap width, the wrapper that
// made it, its indents and blank lines, how its words end), each line break is decided on the
// evidence of the lines around it (PlainTextBreaks: a wrap, a line laid out by hand, or a paragraph
// end), the lines of each paragraph or verse line are joined (PlainTextJoiner: spaces, cut words,
// hyphens, East Asian text) and the blocks are handed on (PlainTextEmitter).
// - Blank lines end blocks; in a blank-separated text a run longer than the most common one is a
//   gap (a scene break), in others every run is one.
// - Every choice is made from counts gathered in a few passes over the lines, and the blocks are
//   cut in one more: the time is linear in the length of the text.
// - Blocks laid out by hand have no indent to set them apart, so a gap stands between one and the
//   text next to it, whether or not the text had a blank line there.
// A paragraph longer than 16 budgets is cut at sentence ends (else spaces) into pieces of about
// one budget, and a hand-laid block into pieces of about one budget of whole lines, so that no
// chunk grows to thousands of lines.

#include <QString>
#include <QStringView>

#include <functional>

class ParagraphMemory;

namespace PlainTextParagraphs {

struct Block {
    enum Kind : int {
        Paragraph = 0, // text to reflow
        Lines = 1,     // lines laid out by hand, joined by "\n", the body indent removed
        Gap = 2,       // a visible gap between scenes (no text)
        Break = 3,     // a section break (no text)
    };
    int kind = Paragraph;
    QString text;
    bool continues = false; // a later piece of a paragraph cut for its length
};

// Length above which a paragraph is cut into several pieces: 16 budgets.
qsizetype longLineLength(int budget);

// Runs job(0) to job(count - 1), each once, in any order and on any threads, and returns when
// every call has returned.
using ForEach = std::function<void(qsizetype count, const std::function<void(qsizetype)>& job)>;

// Told of each paragraph or block of lines as the finder records it, before any block is handed
// on; each becomes one block or more, and when separated, a gap or a break stands before it too.
// On the threads forEach runs its jobs on, several at once. Answering false stops the finder:
// split then hands on no block at all, so a caller counting what the blocks will cost stops a
// text that costs too much before its blocks are made.
using Recorded = std::function<bool(bool separated)>;

// Calls sink once per block, in order, on the calling thread. Paragraphs and lines are never
// blank; a gap or a break never comes first or last, and never next to another gap or break.
// With forEach, the sections of a long text are cut side by side through it (they start after
// blank lines, so the blocks are the same); without, one after another.
void split(QStringView text, int budget, const std::function<void(const Block&)>& sink,
           const ForEach& forEach = {}, const Recorded& recorded = {});
// The same for the text written into memory, its first size units, without a copy: the paragraphs
// are joined over it, which leaves no text to read there once split returns.
void split(ParagraphMemory& memory, qsizetype size, int budget, const std::function<void(const Block&)>& sink,
           const ForEach& forEach = {}, const Recorded& recorded = {});

} // namespace PlainTextParagraphs
