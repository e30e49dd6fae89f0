#include "css/CssStyleCache.h"

#include <algorithm>

namespace Css {

size_t qHash(const StyleCache::Key& key, size_t seed)
{
    // What sets styles apart most often: the declarations, and the parent's font and boxes.
    const TextStyle& text = key.parent.text;
    seed = qHashMulti(seed, text.size, text.weight, text.italic, int(key.parent.display), key.parent.box.marginTop,
                      key.parent.box.marginLeft, key.parent.indent);
    // A value may be a list of a million font families, looked up for every paragraph: its length
    // and first characters tell it apart, and equality decides.
    for (const Declaration& declaration : key.declarations) {
        const QStringView head = QStringView(declaration.value).first(std::min<qsizetype>(declaration.value.size(), 64));
        seed = qHashMulti(seed, declaration.property, head, declaration.value.size(), declaration.important);
    }
    return seed;
}

StyleCache& StyleCache::ofThisThread()
{
    thread_local StyleCache cache;
    return cache;
}

ComputedStyle StyleCache::compute(const ComputedStyle& parent, const QList<Declaration>& declarations,
                                  const ParseParams& params, FontFamilyCache* families)
{
    if (params.baseFontSize != m_baseFontSize || params.referenceWidth != m_referenceWidth) {
        m_styles.clear();
        m_baseFontSize = params.baseFontSize;
        m_referenceWidth = params.referenceWidth;
    }
    Key key{parent, declarations};
    const auto found = m_styles.constFind(key);
    if (found != m_styles.constEnd())
        return found.value();
    if (m_styles.size() >= kMaxStyles)
        m_styles.clear();
    const ComputedStyle style = ComputedStyle::compute(parent, declarations, params, families);
    qsizetype text = 0;
    for (const Declaration& declaration : declarations)
        text += declaration.value.size();
    if (text <= kMaxKeptText)
        m_styles.insert(std::move(key), style);
    return style;
}

} // namespace Css
