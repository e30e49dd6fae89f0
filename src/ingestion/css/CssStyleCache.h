#pragma once

// Css::StyleCache: the styles of elements, each computed once for each distinct parent style and
// list of declarations. Most elements of a book are paragraphs and spans that match the same rules
// under parents of the same style, chapter after chapter, and computing a style (parsing its
// values, expanding its shorthands) costs far more than finding it again.
//
// A style found here is the one ComputedStyle::compute gives for the same parent, declarations and
// parameters. At most kMaxStyles are kept; past them, or for other parameters, the cache starts
// afresh.
//
// Each thread has its own (ofThisThread); a cache is used by one thread only.

#include "css/CssComputedStyle.h"

#include <QHash>
#include <QList>

namespace Css {

class StyleCache {
public:
    static constexpr qsizetype kMaxStyles = 1024;
    // A style whose declarations hold more characters than this is computed but not kept: the
    // cache outlives the book, and must not hold on to megabytes of its style sheet (a list of a
    // million font families) once it is closed.
    static constexpr qsizetype kMaxKeptText = 4096;

    // The calling thread's cache.
    static StyleCache& ofThisThread();

    // families: as for ComputedStyle::compute, on a style not found.
    ComputedStyle compute(const ComputedStyle& parent, const QList<Declaration>& declarations, const ParseParams& params,
                          FontFamilyCache* families = nullptr);

private:
    struct Key {
        ComputedStyle parent;
        QList<Declaration> declarations;

        friend bool operator==(const Key&, const Key&) = default;
    };
    friend size_t qHash(const Key& key, size_t seed);

    // What compute reads of the parameters.
    double m_baseFontSize = 0;
    double m_referenceWidth = 0;
    QHash<Key, ComputedStyle> m_styles;
};

} // namespace Css
