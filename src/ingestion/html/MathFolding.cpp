/*
 * Folds a MathML formula into one marker element, one text node per piece. Each node holds a kind
 * character, then the piece's scale and shift as raw double bits in four UTF-16 units each, then
 * its text. fold appends that marker to the math element instead of the formula's content.
 * formulaOf reads the marker back when it is the element's only child, and otherwise linearizes
 * the markup again. formulaBytes counts the bytes of markup that lie inside math elements.
 */
#include "html/MathFolding.h"

#include "text/MarkupTags.h"


#include <bit>
#include <cstring>

namespace {

const QString& markerName()
{
    static const QString kName = QStringLiteral("-folded-math");
    return kName;
}

// Each piece is one text node of the marker: its kind ('a' for the text alternative), its scale and
// shift as the bits of the numbers (read back exactly, and cheaply), then its text.
constexpr qsizetype kNumberUnits = 4;
// The layout is: kind at 0, scale in units 1 to 4, shift in units 5 to 8, text from unit 9.
constexpr qsizetype kTextAt = 1 + 2 * kNumberUnits;

void appendNumber(QString& out, double value)
{
    // Unit i holds bits 16i to 16i+15, lowest first, so numberAt rebuilds the identical double.
    const auto bits = std::bit_cast<quint64>(value);
    for (qsizetype i = 0; i < kNumberUnits; ++i)
        out += QChar(char16_t(bits >> (16 * i)));
}

double numberAt(const QString& stored, qsizetype at)
{
    quint64 bits = 0;
    for (qsizetype i = 0; i < kNumberUnits; ++i)
        bits |= quint64(stored.at(at + i).unicode()) << (16 * i);
    return std::bit_cast<double>(bits);
}

QString pieceText(QChar kind, double scale, double shift, const QString& text)
{
    QString stored;
    stored.reserve(kTextAt + text.size());
    stored += kind;
    appendNumber(stored, scale);
    appendNumber(stored, shift);
    return stored + text;
}

bool readPiece(const QString& stored, MathFolding::Formula* formula)
{
    // A node shorter than nine units holds no piece; false makes formulaOf drop the marker and
    // read the markup instead.
    if (stored.size() < kTextAt)
        return false;
    // The numbers of an 'a' piece are not read; fold writes them as 1 and 0.
    if (stored.front() == u'a') {
        formula->alternative = stored.sliced(kTextAt);
        return true;
    }
    MathPiece piece;
    // Every kind other than 'b' reads back as Text.
    piece.kind = stored.front() == u'b' ? MathPiece::Kind::LineBreak : MathPiece::Kind::Text;
    piece.scale = numberAt(stored, 1);
    piece.shift = numberAt(stored, 1 + kNumberUnits);
    piece.text = stored.sliced(kTextAt);
    formula->pieces.append(piece);
    return true;
}

bool holdsText(const QList<MathPiece>& pieces)
{
    for (const MathPiece& piece : pieces) {
        // Text of white space alone counts as none, so a formula of spaces and breaks falls to the
        // alternative.
        if (piece.kind == MathPiece::Kind::Text && !piece.text.trimmed().isEmpty())
            return true;
    }
    return false;
}

// The markup set as it stands wherever it can be; the book's text alternative only where it
// cannot (content markup, an empty formula), since an alttext is often a stand-in or TeX source.
MathFolding::Formula formulaFromMarkup(const MathTree& math)
{
    MathFolding::Formula formula;
    formula.pieces = MathLinearizer::linearize(math);
    if (!holdsText(formula.pieces)) {
        formula.pieces.clear();
        formula.alternative = MathLinearizer::textAlternative(math);
    }
    return formula;
}

} // namespace

void MathFolding::fold(QDomDocument& document, QDomElement& math, const MathTree& formulaTree)
{
    // A formula with no content at its root gets its content appended as it is, with no marker.
    if (!formulaTree.rootHasContent()) {
        formulaTree.appendContentTo(document, math);
        return;
    }
    QDomElement marker = document.createElement(markerName());
    const Formula formula = formulaFromMarkup(formulaTree);
    // From formulaFromMarkup the alternative is non-empty only when there are no pieces.
    if (!formula.alternative.isEmpty())
        marker.appendChild(document.createTextNode(pieceText(u'a', 1, 0, formula.alternative)));
    for (const MathPiece& piece : formula.pieces) {
        const QChar kind = piece.kind == MathPiece::Kind::LineBreak ? u'b' : u't';
        marker.appendChild(document.createTextNode(pieceText(kind, piece.scale, piece.shift, piece.text)));
    }
    math.appendChild(marker);
}

MathFolding::Formula MathFolding::formulaOf(const QDomElement& math)
{
    Formula formula;
    const QDomElement marker = math.firstChildElement();
    // The first and last child both being the marker means it is the only child.
    if (!marker.isNull() && marker.tagName() == markerName() && math.firstChild() == marker
        && math.lastChild() == marker) {
        bool read = true;
        for (QDomNode piece = marker.firstChild(); read && !piece.isNull(); piece = piece.nextSibling())
            read = piece.isText() && readPiece(piece.nodeValue(), &formula);
        if (read)
            return formula;
    }
    return formulaFromMarkup(MathTree::fromDom(math));
}

qsizetype MathFolding::formulaBytes(const QByteArray& markup)
{
    const auto isClosing = [&](qsizetype at) {
        return at + 7 <= markup.size() && std::memcmp(markup.constData() + at, "</math>", 7) == 0;
    };
    qsizetype inside = 0;
    for (qsizetype at = MarkupTags::nextAngle(markup, 0); at >= 0; at = MarkupTags::nextAngle(markup, at + 1)) {
        // This is the character after "<math": '/' means a self-closing element with nothing
        // inside.
        const char next = at + 5 < markup.size() ? markup.at(at + 5) : '\0';
        if (!MarkupTags::startsTag(markup, at, "math") || next == '/')
            continue;
        qsizetype end = MarkupTags::nextAngle(markup, at);
        while (end >= 0 && !isClosing(end))
            end = MarkupTags::nextAngle(markup, end + 1);
        // A math element that is never closed ends the count, and its bytes are not added.
        if (end < 0)
            break;
        // For "<math><mi>x</mi></math>", at 0 and end 16 give 16 + 7 - 0 = 23, the whole element
        // with its tags.
        inside += end + 7 - at;
        // The scan resumes after the closing tag, so its bytes are not counted again.
        at = end;
    }
    return inside;
}
