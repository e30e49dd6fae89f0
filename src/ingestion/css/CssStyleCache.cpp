#include "css/CssStyleCache.h"

namespace Css {

size_t qHash(const StyleCache::Key& key, size_t seed)
{
    // What sets styles apart most often: the declarations, and the parent's font and boxes.
    const TextStyle& text = key.parent.text;
    seed = qHashMulti(seed, text.size, text.weight, text.italic, int(key.parent.display), key.parent.box.marginTop,
                      key.parent.box.marginLeft, key.parent.indent);
    for (const Declaration& declaration : key.declarations)
        seed = qHashMulti(seed, declaration.property, declaration.value, declaration.important);
    return seed;
}

StyleCache& StyleCache::ofThisThread()
{
    thread_local StyleCache cache;
    return cache;
}

ComputedStyle StyleCache::compute(const ComputedStyle& parent, const QList<Declaration>& declarations,
                                  const ParseParams& params)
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
    const ComputedStyle style = ComputedStyle::compute(parent, declarations, params);
    m_styles.insert(std::move(key), style);
    return style;
}

} // namespace Css
