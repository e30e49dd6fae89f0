/*
 * Computes an element's ComputedStyle from its parent's and from its own declarations. Declared
 * expands shorthands and keeps the last value for each known longhand; Computer then starts from
 * the parent's inherited fields and applies the properties in a fixed order: font size first,
 * because em lengths refer to it, and colours before the box, because backgrounds and borders fall
 * back to the text colour. CSS-wide keywords are handled in one place, value(), which runs an
 * inherit or initial action for each property. FontFamilyCache reuses parsed family lists across
 * elements, and the ComputedStyle helpers at the end turn logical alignment and line height into
 * BlockItem values.
 */
#include "css/CssComputedStyle.h"

#include "content/BookCostMeter.h"
#include "css/CssValues.h"

#include <QHash>

#include <optional>

#include <algorithm>

namespace Css {

namespace {

// The order must match the name table in propertyId, and each side group runs top, right, bottom,
// left so that computeBox can add a Side to the group's first member.
enum Property {
    FontFamily, FontSize, FontWeight, FontStyle, FontVariantCaps, TextTransform, LetterSpacing,
    TextDecorationLine, Color, BackgroundColor, VerticalAlign, TextAlignProperty, TextIndent, LineHeight,
    MarginTop, MarginRight, MarginBottom, MarginLeft,
    PaddingTop, PaddingRight, PaddingBottom, PaddingLeft,
    BorderTopWidth, BorderRightWidth, BorderBottomWidth, BorderLeftWidth,
    BorderTopStyle, BorderRightStyle, BorderBottomStyle, BorderLeftStyle,
    BorderTopColor, BorderRightColor, BorderBottomColor, BorderLeftColor,
    WhiteSpace, DisplayProperty, ListStyleType, Width, Height, MaxWidth, Direction, UnicodeBidiProperty,
    Position, TopOffset, RightOffset, LeftOffset, Filter, Hyphens, WordBreak, TextAlignLast,
    PropertyCount
};

// Sides in CSS order: top, right, bottom, left.
enum Side { Top, Right, Bottom, Left };

// Returns -1 for a property not modelled here, which Declared skips; the table is built once, on
// first use.
int propertyId(const QString& name)
{
    static const QHash<QString, int> kIds = [] {
        QHash<QString, int> table;
        const char* const names[PropertyCount] = {
            "font-family", "font-size", "font-weight", "font-style", "font-variant-caps", "text-transform",
            "letter-spacing", "text-decoration-line", "color", "background-color", "vertical-align", "text-align",
            "text-indent", "line-height",
            "margin-top", "margin-right", "margin-bottom", "margin-left",
            "padding-top", "padding-right", "padding-bottom", "padding-left",
            "border-top-width", "border-right-width", "border-bottom-width", "border-left-width",
            "border-top-style", "border-right-style", "border-bottom-style", "border-left-style",
            "border-top-color", "border-right-color", "border-bottom-color", "border-left-color",
            "white-space", "display", "list-style-type", "width", "height", "max-width", "direction",
            "unicode-bidi", "position", "top", "right", "left", "filter", "hyphens", "word-break",
            "text-align-last",
        };
        // Index i names property i, so the table follows the enum order.
        for (int i = 0; i < PropertyCount; ++i)
            table.insert(QString::fromLatin1(names[i]), i);
        // The prefixed names publishers' style sheets still use, the EPUB 3 ones among them.
        for (const char* name : {"-webkit-hyphens", "-epub-hyphens", "-moz-hyphens", "-ms-hyphens"})
            table.insert(QString::fromLatin1(name), Hyphens);
        table.insert(QStringLiteral("-epub-word-break"), WordBreak);
        table.insert(QStringLiteral("-epub-text-transform"), TextTransform);
        table.insert(QStringLiteral("-moz-text-align-last"), TextAlignLast);
        return table;
    }();
    return kIds.value(name, -1);
}

// Decides what unset and revert mean; direction inherits and unicode-bidi does not, as in CSS.
bool isInherited(int id)
{
    switch (id) {
    case FontFamily: case FontSize: case FontWeight: case FontStyle: case FontVariantCaps: case TextTransform:
    case LetterSpacing: case Color: case TextAlignProperty: case TextIndent: case LineHeight: case WhiteSpace:
    case ListStyleType: case Direction: case Hyphens: case WordBreak: case TextAlignLast:
        return true;
    default:
        return false;
    }
}

// The amount of the first invert() of a filter list: a number or a percentage, 1 without one,
// within 0..1; 0 for none or a list without invert().
double invertAmount(const QString& filter)
{
    // invert(50%) gives 0.5, invert() gives 1, invert(2) gives 1 after clamping, and an unreadable
    // amount gives 0; the first closing parenthesis after invert( ends the argument.
    const qsizetype start = filter.indexOf(QLatin1String("invert("), 0, Qt::CaseInsensitive);
    if (start < 0)
        return 0;
    // 7 is the length of "invert(".
    const qsizetype open = start + 7;
    const qsizetype close = filter.indexOf(u')', open);
    if (close < 0)
        return 0;
    QString argument = filter.mid(open, close - open).trimmed();
    if (argument.isEmpty())
        return 1;
    const bool percent = argument.endsWith(u'%');
    if (percent)
        argument.chop(1);
    bool ok = false;
    const double amount = argument.toDouble(&ok) / (percent ? 100 : 1);
    return ok ? std::clamp(amount, 0.0, 1.0) : 0;
}

enum class Keyword { None, Inherit, Initial };

// A value that is not a CSS-wide keyword yields None and is parsed by the property itself.
Keyword cssWideKeyword(int id, const QString& value)
{
    // Compared in place: a value may be a list of a million font families.
    const QStringView keyword = QStringView(value).trimmed();
    if (keyword.size() < 5 || keyword.size() > 7) // "unset" to "initial"
        return Keyword::None;
    const auto is = [keyword](QStringView name) { return keyword.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(u"inherit"))
        return Keyword::Inherit;
    if (is(u"initial"))
        return Keyword::Initial;
    // revert is handled the same way as unset.
    if (is(u"unset") || is(u"revert"))
        return isInherited(id) ? Keyword::Inherit : Keyword::Initial;
    return Keyword::None;
}

// Sides are in CSS order; any value other than Top, Right or Bottom reaches the left field.
double& marginField(BoxStyle& box, int side)
{
    switch (side) {
    case Top: return box.marginTop;
    case Right: return box.marginRight;
    case Bottom: return box.marginBottom;
    default: return box.marginLeft;
    }
}

double& paddingField(BoxStyle& box, int side)
{
    switch (side) {
    case Top: return box.paddingTop;
    case Right: return box.paddingRight;
    case Bottom: return box.paddingBottom;
    default: return box.paddingLeft;
    }
}

double& borderField(BoxStyle& box, int side)
{
    switch (side) {
    case Top: return box.borderTop;
    case Right: return box.borderRight;
    case Bottom: return box.borderBottom;
    default: return box.borderLeft;
    }
}

// The declared values of one element, one per property (the last declaration wins).
struct Declared {
    QString values[PropertyCount];
    bool set[PropertyCount] = {};

    // Declarations come in cascade order, so a later longhand, including one expanded from a
    // shorthand, overwrites an earlier one; each value is trimmed once here.
    explicit Declared(const QList<Declaration>& declarations)
    {
        for (const Declaration& declaration : declarations) {
            for (const Declaration& longhand : expandShorthand(declaration)) {
                const int id = propertyId(longhand.property);
                if (id < 0)
                    continue;
                values[id] = longhand.value.trimmed();
                set[id] = true;
            }
        }
    }
};

class Computer {
public:
    Computer(const ComputedStyle& parent, const QList<Declaration>& declarations, const ParseParams& params,
             FontFamilyCache* familyCache)
        : parent(parent), declared(declarations), params(params), familyCache(familyCache)
    {
    }

    // Each step writes style and may read what an earlier step wrote: computeBox reads the text
    // colour and ownBackground, and finish reads ownShift and ownBackground.
    ComputedStyle run()
    {
        inheritFromParent();
        // The font size first: em lengths of every other property refer to it.
        computeFontSize();
        computeColours();
        computeFont();
        computeText();
        computeBox();
        computeLayoutProperties();
        finish();
        return style;
    }

private:
    // The value to apply, or nothing: CSS-wide keywords are resolved here (inherit copies the
    // parent's field through `inherit`, initial restores the initial value through `initial`).
    template<typename InheritFn, typename InitialFn>
    const QString* value(int id, InheritFn inherit, InitialFn initial)
    {
        // For properties already copied from the parent, the inherit action is empty and initial
        // resets the field; for properties that start at their default, initial is empty and
        // inherit copies the parent's value.
        if (!declared.set[id])
            return nullptr;
        switch (cssWideKeyword(id, declared.values[id])) {
        case Keyword::Inherit:
            inherit();
            return nullptr;
        case Keyword::Initial:
            initial();
            return nullptr;
        case Keyword::None:
            break;
        }
        // The pointer refers into declared and lives as long as this Computer.
        return &declared.values[id];
    }

    // The whole TextStyle is copied, including decorations, unicode-bidi, background and baseline
    // shift, and finish replaces the last two; box, display, sizes and invert are not copied and
    // start at their defaults.
    void inheritFromParent()
    {
        style.text = parent.text;
        style.align = parent.align;
        style.indent = parent.indent;
        style.lineHeightFactor = parent.lineHeightFactor;
        style.lineHeightPx = parent.lineHeightPx;
        style.preformatted = parent.preformatted;
        style.listStyleType = parent.listStyleType;
        style.alignLast = parent.alignLast;
    }

    // The element's own font size once computeFontSize has run; the lengths of every other
    // property are read against it.
    double size() const { return style.text.size; }

    void computeFontSize()
    {
        // Relative sizes are read against the parent's size, which style already holds, so inherit
        // needs no action.
        if (const QString* v = value(FontSize, [] {}, [&] { style.text.size = params.baseFontSize; })) {
            double px;
            if (parseFontSize(*v, parent.text.size, params, &px))
                style.text.size = px;
        }
    }

    void computeColours()
    {
        if (const QString* v = value(Color, [] {}, [&] { style.text.colour = QColor(); })) {
            // An invalid parsed colour is accepted and leaves the theme's text colour; only a
            // valid, fully transparent colour is ignored.
            QColor colour;
            // Text is never made invisible: a transparent colour leaves the inherited one.
            if (parseColour(*v, parent.text.colour, &colour) && (!colour.isValid() || colour.alpha() > 0))
                style.text.colour = colour;
        }
        // The background is not inherited: ownBackground starts invalid and inherit copies the
        // parent's own background. It is parsed against this element's text colour, just computed,
        // and a transparent background means none.
        if (const QString* v = value(BackgroundColor, [&] { ownBackground = parentOwnBackground(); }, [] {})) {
            QColor colour;
            if (parseColour(*v, style.text.colour, &colour))
                ownBackground = colour.isValid() && colour.alpha() > 0 ? colour : QColor();
        }
    }

    // An inline parent keeps its background on its text style, a block parent on its box.
    QColor parentOwnBackground() const
    {
        return parent.display == Display::Inline ? parent.text.background : parent.box.background;
    }

    void computeFont()
    {
        TextStyle& t = style.text;
        if (const QString* v = value(FontFamily, [] {}, [&] { t.families.clear(); })) {
            // With a cache, a value string shared across elements is parsed once; an empty list
            // leaves the inherited families.
            const QStringList families = familyCache ? familyCache->families(*v, params) : parseFontFamilies(*v);
            if (!families.isEmpty())
                t.families = families;
        }
        if (const QString* v = value(FontWeight, [] {}, [&] { t.weight = 400; })) {
            // Relative weights are read against the parent's weight; a result of 0 or less leaves
            // the inherited weight.
            const int weight = parseFontWeight(*v, parent.text.weight);
            if (weight > 0)
                t.weight = weight;
        }
        if (const QString* v = value(FontStyle, [] {}, [&] { t.italic = false; })) {
            const QString lower = v->toLower();
            // Any oblique form counts as italic; an unknown keyword leaves the inherited value.
            if (lower == u"normal")
                t.italic = false;
            else if (lower == u"italic" || lower.startsWith(u"oblique"))
                t.italic = true;
        }
        if (const QString* v = value(FontVariantCaps, [] {}, [&] { t.smallCaps = false; })) {
            const QString lower = v->toLower();
            // Petite caps and unicase are drawn as small caps.
            if (lower == u"normal")
                t.smallCaps = false;
            else if (lower.contains(u"small-caps") || lower.contains(u"petite-caps") || lower == u"unicase")
                t.smallCaps = true;
        }
    }

    void computeText()
    {
        computeLetterForms();
        computeDecorationAndShift();
        computeAlignment();
        computeBreaking();
        computeParagraphText();
    }

    // Case and letter spacing.
    void computeLetterForms()
    {
        TextStyle& t = style.text;
        // The initial action resets both fields in one comma expression.
        if (const QString* v = value(TextTransform, [] {},
                                     [&] { t.textTransform = TextStyle::NoTransform, t.fullWidth = false; }))
            computeTextTransform(*v);
        if (const QString* v = value(LetterSpacing, [] {}, [&] { t.letterSpacing = 0; })) {
            double px;
            // Percentages are not accepted, and an unparsable length leaves the inherited spacing.
            if (v->compare(u"normal", Qt::CaseInsensitive) == 0)
                t.letterSpacing = 0;
            else if (!v->endsWith(u'%') && parseLength(*v, size(), params, &px))
                t.letterSpacing = px;
        }
    }

    // A case (or none) and full-width, in any order; an unknown word leaves the inherited value.
    void computeTextTransform(const QString& v)
    {
        static const QHash<QString, int> kCases = {
            { QStringLiteral("uppercase"), TextStyle::Uppercase },
            { QStringLiteral("lowercase"), TextStyle::Lowercase },
            { QStringLiteral("capitalize"), TextStyle::Capitalize },
        };
        // The words are read into locals and written only at the end, so an unknown word leaves
        // both fields inherited; "uppercase full-width" sets Uppercase and fullWidth, "none"
        // clears both, and full-size-kana is accepted but changes nothing.
        int textCase = TextStyle::NoTransform;
        bool fullWidth = false;
        for (const QString& word : splitValue(v.toLower())) {
            if (kCases.contains(word))
                textCase = kCases.value(word);
            else if (word == u"full-width")
                fullWidth = true;
            else if (word != u"none" && word != u"full-size-kana")
                return;
        }
        style.text.textTransform = textCase;
        style.text.fullWidth = fullWidth;
    }

    // Decoration lines and the baseline shift.
    void computeDecorationAndShift()
    {
        TextStyle& t = style.text;
        // Decorations of the ancestors stay drawn under the element's own (as in CSS, a
        // descendant cannot take them away); "inherit" and "initial" add nothing of its own.
        if (const QString* v = value(TextDecorationLine, [] {}, [] {})) {
            // The words are found by substring, so a value naming a line adds it, and none adds
            // nothing.
            const QString lower = v->toLower();
            t.underline = t.underline || lower.contains(u"underline");
            t.overline = t.overline || lower.contains(u"overline");
            t.lineThrough = t.lineThrough || lower.contains(u"line-through");
        }
        // Not inherited, so both keyword actions are empty; finish adds ownShift to the parent's
        // shift, for inline elements only.
        if (const QString* v = value(VerticalAlign, [] {}, [] {})) {
            const QString lower = v->toLower();
            double px;
            if (lower == u"super")
                ownShift = parent.text.size * 0.33;
            else if (lower == u"sub")
                ownShift = -parent.text.size * 0.2;
            else if (lower.endsWith(u'%'))
                ownShift = size() * 1.2 * lower.chopped(1).toDouble() / 100.0; // of a line height of 1.2 em
            else if (parseLength(lower, size(), params, &px))
                ownShift = px;
        }
    }

    // Alignment, direction and bidi embedding.
    void computeAlignment()
    {
        TextStyle& t = style.text;
        // Align keeps the logical start and end; paragraphAlign resolves them against the
        // direction later.
        if (const QString* v = value(TextAlignProperty, [] {}, [&] { style.align = Align::Justify; })) {
            if (const std::optional<Align> align = alignKeyword(v->toLower()))
                style.align = *align;
        }
        if (const QString* v = value(TextAlignLast, [] {}, [&] { style.alignLast.reset(); })) {
            const QString lower = v->toLower();
            // auto is stored as no value, which paragraphAlignLast turns into kAlignLastAuto.
            if (lower == u"auto")
                style.alignLast.reset();
            else if (const std::optional<Align> align = alignKeyword(lower))
                style.alignLast = align;
        }
        // The initial direction is left-to-right, not Auto.
        if (const QString* v = value(Direction, [] {}, [&] { t.direction = TextDirection::LeftToRight; })) {
            const QString lower = v->toLower();
            if (lower == u"ltr")
                t.direction = TextDirection::LeftToRight;
            else if (lower == u"rtl")
                t.direction = TextDirection::RightToLeft;
        }
        // Kept by the runs inside as the embedding they are reordered in, though CSS does not
        // inherit it: the runs of a span lie in its embedding.
        if (const QString* v = value(UnicodeBidiProperty, [&] { t.unicodeBidi = parent.text.unicodeBidi; },
                                     [&] { t.unicodeBidi = UnicodeBidi::Normal; })) {
            static const QHash<QString, UnicodeBidi> kBidiKinds = {
                { QStringLiteral("normal"), UnicodeBidi::Normal },
                { QStringLiteral("embed"), UnicodeBidi::Embed },
                { QStringLiteral("isolate"), UnicodeBidi::Isolate },
                { QStringLiteral("-webkit-isolate"), UnicodeBidi::Isolate },
                { QStringLiteral("bidi-override"), UnicodeBidi::BidiOverride },
                { QStringLiteral("isolate-override"), UnicodeBidi::IsolateOverride },
                { QStringLiteral("plaintext"), UnicodeBidi::Plaintext },
            };
            // An unknown keyword keeps the value copied from the parent.
            t.unicodeBidi = kBidiKinds.value(v->toLower(), t.unicodeBidi);
        }
    }

    // The -webkit- forms map to the plain ones; nullopt makes the caller keep the inherited
    // alignment.
    static std::optional<Align> alignKeyword(const QString& lower)
    {
        if (lower == u"left" || lower == u"-webkit-left")
            return Align::Left;
        if (lower == u"right" || lower == u"-webkit-right")
            return Align::Right;
        if (lower == u"start")
            return Align::Start;
        if (lower == u"end")
            return Align::End;
        if (lower == u"center" || lower == u"-webkit-center")
            return Align::Center;
        if (lower == u"justify")
            return Align::Justify;
        return std::nullopt;
    }

    // Where lines may break inside words: hyphenation and word-break.
    void computeBreaking()
    {
        TextStyle& t = style.text;
        if (const QString* v = value(Hyphens, [] {}, [&] { t.hyphens = TextStyle::ManualHyphens; })) {
            static const QHash<QString, int> kHyphens = {
                { QStringLiteral("none"), TextStyle::NoHyphens },
                { QStringLiteral("manual"), TextStyle::ManualHyphens },
                { QStringLiteral("auto"), TextStyle::AutoHyphens },
            };
            // An unknown keyword keeps the inherited setting.
            t.hyphens = kHyphens.value(v->toLower(), t.hyphens);
        }
        if (const QString* v = value(WordBreak, [] {}, [&] { t.breakAll = false; })) {
            const QString lower = v->toLower();
            // keep-all and break-word are treated as normal; only break-all lets a line break
            // between any two letters.
            if (lower == u"break-all")
                t.breakAll = true;
            else if (lower == u"normal" || lower == u"keep-all" || lower == u"break-word")
                t.breakAll = false;
        }
    }

    // Indent, line height, white space and list marker.
    void computeParagraphText()
    {
        if (const QString* v = value(TextIndent, [] {}, [&] { style.indent = 0; })) {
            // Only the first word is read, so each-line and hanging are ignored: "2em hanging"
            // indents by 2em.
            const QStringList parts = splitValue(*v);
            double px;
            if (!parts.isEmpty() && parseLength(parts.first(), size(), params, &px))
                style.indent = px;
        }
        // The line height is held as a factor or as px, never both; zero in both means the
        // reader's spacing.
        if (const QString* v = value(LineHeight, [] {}, [&] { style.lineHeightFactor = style.lineHeightPx = 0; }))
            computeLineHeight(*v);
        if (const QString* v = value(WhiteSpace, [] {}, [&] { style.preformatted = false; })) {
            const QString lower = v->toLower();
            // pre-line and nowrap collapse spaces here, as normal does.
            if (lower == u"pre" || lower == u"pre-wrap" || lower == u"break-spaces")
                style.preformatted = true;
            else if (lower == u"normal" || lower == u"nowrap" || lower == u"pre-line")
                style.preformatted = false;
        }
        if (const QString* v = value(ListStyleType, [] {}, [&] { style.listStyleType = QStringLiteral("disc"); })) {
            const QString lower = v->toLower();
            static const QStringList kListStyleTypes = {
                QStringLiteral("disc"), QStringLiteral("circle"), QStringLiteral("square"), QStringLiteral("decimal"),
                QStringLiteral("decimal-leading-zero"), QStringLiteral("lower-roman"), QStringLiteral("upper-roman"),
                QStringLiteral("lower-alpha"), QStringLiteral("upper-alpha"), QStringLiteral("lower-latin"),
                QStringLiteral("upper-latin"), QStringLiteral("lower-greek"), QStringLiteral("none"),
            };
            // A quoted string is kept with its quotes and its original case; any other unknown
            // value leaves the inherited type.
            if (kListStyleTypes.contains(lower))
                style.listStyleType = lower;
            else if (v->size() >= 2 && (v->startsWith(u'"') || v->startsWith(u'\'')) && v->endsWith(v->at(0)))
                style.listStyleType = *v;
        }
    }

    void computeLineHeight(const QString& v)
    {
        const QString lower = v.toLower();
        if (lower == u"normal") {
            style.lineHeightFactor = style.lineHeightPx = 0;
            return;
        }
        bool isNumber = false;
        const double factor = lower.toDouble(&isNumber);
        if (isNumber) {
            if (factor > 0 && factor < 100) {
                style.lineHeightFactor = factor;
                style.lineHeightPx = 0;
            }
            return;
        }
        double px;
        // A percentage is of the element's own size: 150% at 20 px gives 30 px, which
        // paragraphLineHeight later turns back into 1.5.
        if (lower.endsWith(u'%')) {
            bool ok = false;
            const double percent = lower.chopped(1).toDouble(&ok);
            if (!ok || percent <= 0)
                return;
            px = size() * percent / 100.0;
        } else if (!parseLength(lower, size(), params, &px) || px <= 0) {
            return;
        }
        // A fixed height replaces any inherited factor.
        style.lineHeightPx = px;
        style.lineHeightFactor = 0;
    }

    void computeBox()
    {
        BoxStyle& box = style.box;
        // MarginTop + side works because each side group in Property follows the Side order.
        for (int side = Top; side <= Left; ++side) {
            // Margins are not inherited, so only inherit has an action; initial leaves the zero
            // that the fresh box starts with.
            if (const QString* v = value(MarginTop + side, [&] { marginField(box, side) = parentBox.marginSide(side); }, [] {})) {
                double px;
                // auto margins become 0, and an unparsable length leaves the margin as it was.
                if (v->compare(u"auto", Qt::CaseInsensitive) == 0)
                    marginField(box, side) = 0;
                else if (parseLength(*v, size(), params, &px))
                    marginField(box, side) = std::max(0.0, px); // negative margins are not drawn
            }
            if (const QString* v = value(PaddingTop + side, [&] { paddingField(box, side) = parentBox.paddingSide(side); }, [] {})) {
                double px;
                // A negative padding is rejected and the previous value stays.
                if (parseLength(*v, size(), params, &px) && px >= 0)
                    paddingField(box, side) = px;
            }
            // Widths and styles are gathered per side and combined only after the loop, since a
            // width counts only with a drawn style.
            if (const QString* v = value(BorderTopWidth + side, [&] { borderWidth[side] = parentBorder(side); }, [] {})) {
                double px;
                if (parseBorderWidth(*v, size(), params, &px))
                    borderWidth[side] = px;
            }
            // The parent's BoxStyle keeps no border styles, so inherit assumes solid where the
            // parent's side has a width.
            if (const QString* v = value(BorderTopStyle + side, [&] { borderStyle[side] = parentBorder(side) > 0 ? QStringLiteral("solid") : QString(); }, [] {})) {
                if (isBorderStyle(*v))
                    borderStyle[side] = v->toLower();
            }
            // BoxStyle has one border colour for all sides, so inherit copies that one.
            if (const QString* v = value(BorderTopColor + side, [&] { borderColour[side] = parent.box.borderColour; }, [] {})) {
                QColor colour;
                if (parseColour(*v, style.text.colour, &colour))
                    borderColour[side] = colour.isValid() && colour.alpha() > 0 ? colour : QColor();
            }
        }
        QColor explicitColour;
        bool anyBorder = false;
        for (int side = Top; side <= Left; ++side) {
            // A side with no style, none or hidden gets width 0; a drawn style without a declared
            // width keeps the default of 3.
            const bool drawn = !borderStyle[side].isEmpty() && borderStyle[side] != u"none" && borderStyle[side] != u"hidden";
            borderField(box, side) = drawn ? borderWidth[side] : 0;
            if (borderField(box, side) > 0) {
                anyBorder = true;
                // The first drawn side with its own colour, in the order top, right, bottom, left,
                // colours all four sides; otherwise the text colour is used, and with no border
                // the colour stays invalid.
                if (!explicitColour.isValid() && borderColour[side].isValid())
                    explicitColour = borderColour[side];
            }
        }
        box.borderColour = anyBorder ? (explicitColour.isValid() ? explicitColour : style.text.colour) : QColor();
        box.background = ownBackground;

        // A rule is drawn in its border colour even when the border itself has no width.
        style.ruleColour = QColor();
        // Sides are tried in the order top, bottom, left, right, even sides whose border has no
        // width.
        for (int side : { Top, Bottom, Left, Right }) {
            if (!style.ruleColour.isValid() && borderColour[side].isValid())
                style.ruleColour = borderColour[side];
        }
        if (!style.ruleColour.isValid())
            style.ruleColour = ownBackground.isValid() ? ownBackground : style.text.colour;
    }

    // Read through parentBox because its accessors are non-const.
    double parentBorder(int side) const { return parentBox.borderSide(side); }

    void computeLayoutProperties()
    {
        // display is not inherited, and inherit copies the parent's. list-item is tested first, so
        // "inline list-item" is a ListItem; inline-block, contents and ruby are inline; tables,
        // flex and grid become blocks; any other value keeps the default.
        if (const QString* v = value(DisplayProperty, [&] { style.display = parent.display; }, [] {})) {
            const QString lower = v->toLower();
            if (lower == u"none")
                style.display = Display::None;
            else if (lower == u"list-item" || lower.contains(u"list-item"))
                style.display = Display::ListItem;
            else if (lower.startsWith(u"inline") || lower == u"contents" || lower == u"ruby" || lower == u"ruby-text")
                style.display = Display::Inline;
            else if (lower == u"block" || lower.startsWith(u"table") || lower == u"flex" || lower == u"grid"
                     || lower == u"flow-root" || lower == u"run-in" || lower.startsWith(u"block "))
                style.display = Display::Block;
        }
        // The lambda's name hides the member size(), so the font size is reached as this->size();
        // the keyword given as none (auto or none) and initial both mean -1, and a negative length
        // is rejected.
        auto size = [&](int id, double* field, const char16_t* none) {
            if (const QString* v = value(id, [] {}, [&] { *field = -1; })) {
                double px;
                if (v->compare(QStringView(none), Qt::CaseInsensitive) == 0)
                    *field = -1;
                else if (parseLength(*v, this->size(), params, &px) && px >= 0)
                    *field = px;
            }
        };
        size(Width, &style.width, u"auto");
        size(Height, &style.height, u"auto");
        size(MaxWidth, &style.maxWidth, u"none");
        // Any filter value is read afresh, so none, or a filter without invert(), gives 0.
        if (const QString* v = value(Filter, [&] { style.invert = parent.invert; }, [&] { style.invert = 0; }))
            style.invert = invertAmount(*v);
        // Checked last, so it overrides any declared display.
        if (placedOffThePage())
            style.display = Display::None;
    }

    // Books hide text meant for screen readers only (a title page's heading beside its drawing) by
    // placing it far outside the page: `position: absolute; left: -999em`. The column has no
    // positioned boxes, so such an element is left out, as a reader of the page never sees it.
    bool placedOffThePage()
    {
        // Only absolute and fixed positions count, and only the top, right and left offsets are
        // read.
        const QString* position = value(Position, [] {}, [] {});
        if (!position || (position->compare(u"absolute", Qt::CaseInsensitive) != 0
                          && position->compare(u"fixed", Qt::CaseInsensitive) != 0))
            return false;
        for (const int id : {TopOffset, RightOffset, LeftOffset}) {
            double px;
            const QString* offset = value(id, [] {}, [] {});
            // The threshold is the reference width, 600 px: left: -999em at 16 px is -15984 px and
            // hides the element, while left: -100px does not.
            if (offset && parseLength(*offset, size(), params, &px) && px < -params.referenceWidth)
                return true;
        }
        return false;
    }

    void finish()
    {
        // A block's background belongs to its box, so its text background is cleared, and an
        // inline child of a block starts with no inherited text background.
        if (style.display == Display::Inline) {
            // An inline element paints its background behind its runs, and its descendants' runs.
            style.text.background = ownBackground.isValid() ? ownBackground : parent.text.background;
            // Shifts add up through nested inline elements: a sub inside a super, both at 16 px,
            // sits at 5.28 - 3.2 = 2.08 px.
            style.text.baselineShift = parent.text.baselineShift + ownShift;
        } else {
            style.text.background = QColor();
            style.text.baselineShift = 0;
        }
    }

    // Read-only views of the parent's box by CSS side.
    struct ParentBox {
        // A copy of the parent's box, so the side accessors can return fields without touching the
        // parent.
        BoxStyle box;
        double marginSide(int side) { return marginField(box, side); }
        double paddingSide(int side) { return paddingField(box, side); }
        double borderSide(int side) { return borderField(box, side); }
    };

    const ComputedStyle& parent;
    // mutable so that const members such as parentBorder can call the non-const accessors.
    mutable ParentBox parentBox { parent.box };
    Declared declared;
    const ParseParams& params;
    FontFamilyCache* familyCache; // null: each value is parsed where it applies
    ComputedStyle style;
    QColor ownBackground;
    // The element's own vertical-align shift, before the parent's shift is added.
    double ownShift = 0;
    double borderWidth[4] = { 3, 3, 3, 3 }; // "medium", drawn only with a style
    // Lower-case style keyword per side; empty when none was declared or inherited.
    QString borderStyle[4];
    QColor borderColour[4];
};

} // namespace

// True when any longhand of the declaration, after shorthand expansion, is a property computed
// here.
bool ComputedStyle::supports(const Declaration& declaration)
{
    for (const Declaration& longhand : expandShorthand(declaration)) {
        if (propertyId(longhand.property) >= 0)
            return true;
    }
    return false;
}

// The root's style: the base font size and block display, with every other field at its default.
ComputedStyle ComputedStyle::initial(const ParseParams& params)
{
    ComputedStyle style;
    style.text.size = params.baseFontSize;
    style.display = Display::Block;
    return style;
}

ComputedStyle ComputedStyle::compute(const ComputedStyle& parent, const QList<Declaration>& declarations,
                                     const ParseParams& params, FontFamilyCache* families)
{
    // A fresh Computer per element; it holds references to parent and params only for the length
    // of this call.
    return Computer(parent, declarations, params, families).run();
}

QStringList FontFamilyCache::families(const QString& value, const ParseParams& params)
{
    // The key is the address of the value's characters, so only the same shared string hits and an
    // equal copy does not; the length must match as well.
    const auto found = m_parsed.constFind(value.constData());
    if (found != m_parsed.constEnd() && found->value.size() == value.size())
        return found->families;
    Parsed parsed{value, parseFontFamilies(value)};
    // Only a miss is charged to the cost meter, for each family parsed.
    if (params.costMeter)
        params.costMeter->charge(parsed.families.size() * BookCostMeter::kBytesPerFontFamily);
    return m_parsed.insert(value.constData(), parsed)->families;
}

namespace {

// start and end follow the direction, and Auto counts as left-to-right: with rtl, start gives
// Right and end gives Left.
TextAlign resolvedAlign(Align align, TextDirection direction)
{
    const bool rightToLeft = direction == TextDirection::RightToLeft;
    switch (align) {
    case Align::Justify:
        return TextAlign::Justify;
    case Align::Left:
        return TextAlign::Left;
    case Align::Center:
        return TextAlign::Center;
    case Align::Right:
        return TextAlign::Right;
    case Align::Start:
        return rightToLeft ? TextAlign::Right : TextAlign::Left;
    case Align::End:
        return rightToLeft ? TextAlign::Left : TextAlign::Right;
    }
    // Reached only for a value outside the enum.
    return TextAlign::Justify;
}

} // namespace

TextAlign ComputedStyle::paragraphAlign() const
{
    return resolvedAlign(align, text.direction);
}

int ComputedStyle::paragraphAlignLast() const
{
    // No text-align-last gives kAlignLastAuto (-1) instead of a TextAlign.
    return alignLast ? int(resolvedAlign(*alignLast, text.direction)) : BlockItem::kAlignLastAuto;
}

double ComputedStyle::paragraphLineHeight() const
{
    // A factor is returned as it is; a px height is divided by the font size, 30 px at 20 px
    // giving 1.5; 0 leaves the reader's spacing.
    if (lineHeightFactor > 0)
        return lineHeightFactor;
    if (lineHeightPx > 0 && text.size > 0)
        return lineHeightPx / text.size;
    return 0;
}

// Any positive side or a background counts; a border colour alone does not, since it has no width
// to draw.
bool ComputedStyle::hasBox() const
{
    return box.marginTop > 0 || box.marginBottom > 0 || box.marginLeft > 0 || box.marginRight > 0
        || box.paddingTop > 0 || box.paddingBottom > 0 || box.paddingLeft > 0 || box.paddingRight > 0
        || box.borderTop > 0 || box.borderBottom > 0 || box.borderLeft > 0 || box.borderRight > 0
        || box.background.isValid();
}

} // namespace Css
