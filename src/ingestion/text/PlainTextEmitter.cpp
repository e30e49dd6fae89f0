#include "text/PlainTextEmitter.h"

#include "text/PlainTextLines.h"

namespace PlainText {

namespace {

using PlainTextParagraphs::Block;

bool endsSentenceAt(QStringView line, qsizetype i)
{
    const char16_t c = line.at(i).unicode();
    // Ideographic full stops need no space after them; Latin ones do, or "3.14" would be cut.
    if (c == u'\u3002' || c == u'\uFF01' || c == u'\uFF1F')
        return true;
    if (c == u'.' || c == u'!' || c == u'?' || c == u'\u2026')
        return i + 1 < line.size() && isSpace(line.at(i + 1));
    return false;
}

// Where to end the piece of text that starts one budget before from: after the first sentence
// end within the next budget; when there is none and limit is the end of the text, the rest
// stays whole; else at the first space before limit, else at from itself (not inside a
// surrogate pair).
qsizetype cutPosition(QStringView text, qsizetype from, qsizetype limit, int budget)
{
    const qsizetype sentenceLimit = qMin(limit, from + budget);
    for (qsizetype i = from - 1; i < sentenceLimit; ++i) {
        if (endsSentenceAt(text, i))
            return i + 1;
    }
    if (limit >= text.size())
        return text.size();
    for (qsizetype i = from; i < limit; ++i) {
        if (isSpace(text.at(i)))
            return i;
    }
    qsizetype cut = from;
    if (text.at(cut - 1).isHighSurrogate())
        ++cut;
    return cut;
}

} // namespace

void Emitter::separate(int kind)
{
    if (m_pending != Block::Break)
        m_pending = kind;
}

void Emitter::paragraph(const QString& whole)
{
    const qsizetype longLength = PlainTextParagraphs::longLineLength(m_budget);
    if (whole.size() <= longLength) {
        hand(Block::Paragraph, whole, false);
        return;
    }
    const QStringView text = whole;
    qsizetype start = 0;
    bool continues = false;
    while (text.size() - start > m_budget) {
        const qsizetype cut = cutPosition(text, start + m_budget, qMin(start + longLength, text.size()), m_budget);
        if (cut >= text.size())
            break;
        const QStringView piece = text.sliced(start, cut - start);
        if (!piece.trimmed().isEmpty()) {
            hand(Block::Paragraph, piece.toString(), continues);
            continues = true;
        }
        start = cut;
    }
    const QStringView rest = text.sliced(start);
    if (!rest.trimmed().isEmpty())
        hand(Block::Paragraph, rest.toString(), continues);
}

void Emitter::lines(const QList<QString>& texts)
{
    for (const QString& text : texts) {
        if (text.size() > PlainTextParagraphs::longLineLength(m_budget)) {
            // Not laid out by hand after all: no hand lays out lines of this length.
            for (const QString& line : texts)
                paragraph(line);
            return;
        }
    }
    QString piece;
    bool continues = false;
    for (const QString& text : texts) {
        if (!piece.isEmpty() && piece.size() + text.size() > m_budget) {
            hand(Block::Lines, piece, continues);
            piece.clear();
            continues = true;
        }
        if (!piece.isEmpty())
            piece.append(u'\n');
        piece.append(text);
    }
    hand(Block::Lines, piece, continues);
}

void Emitter::hand(int kind, const QString& text, bool continues)
{
    // Lines laid out by hand have no indent to set them apart from the text around them, so a gap
    // does, whether or not the text had a blank line there.
    if (m_pending < 0 && m_emitted && !continues && (kind == Block::Lines || m_lastKind == Block::Lines))
        m_pending = Block::Gap;
    if (m_pending >= 0 && m_emitted) {
        Block separator;
        separator.kind = m_pending;
        m_sink(separator);
    }
    m_pending = -1;
    m_emitted = true;
    m_lastKind = kind;
    Block block;
    block.kind = kind;
    block.text = text;
    block.continues = continues;
    m_sink(block);
}

void Recording::separate(int kind)
{
    m_calls.append(Call{Call::Separate, kind, {}, {}});
    m_separated = m_told;
}

void Recording::paragraph(QString whole)
{
    m_calls.append(Call{Call::Paragraph, 0, std::move(whole), {}});
    tell();
}

void Recording::lines(QList<QString> texts)
{
    m_calls.append(Call{Call::Lines, 0, {}, std::move(texts)});
    tell();
}

void Recording::replay(Emitter& out) const
{
    for (const Call& call : m_calls) {
        switch (call.kind) {
        case Call::Separate:
            out.separate(call.separator);
            break;
        case Call::Paragraph:
            out.paragraph(call.text);
            break;
        case Call::Lines:
            out.lines(call.texts);
            break;
        }
    }
}

// A gap or a break between two blocks of text of one section is surely handed on.
void Recording::tell()
{
    if (m_recorded && *m_recorded && !(*m_recorded)(m_separated))
        m_refused = true;
    m_told = true;
    m_separated = false;
}

} // namespace PlainText
