/*
 * Builds the facts the cascade matches selectors against, as a document walk pushes and pops
 * elements. push fills an ElementFacts from the element's tag and attributes, takes prefixes,
 * default namespace and lang from the open parent, and numbers the element from its previous
 * sibling and the level's per-name counts. Sibling counts and emptiness are worked out on first
 * query and kept in mutable fields. Selector answers are held inline up to a limit and then in a
 * hash. pop clears the level that holds the popped element's children, so their facts are freed
 * with it.
 */
#include "css/CssElementTree.h"
#include "text/HtmlWhiteSpace.h"

#include <QDomNamedNodeMap>


namespace Css {

namespace {

const QString& xhtmlNamespace()
{
    static const QString kUri = QStringLiteral("http://www.w3.org/1999/xhtml");
    return kUri;
}

QString localPart(const QString& qualified)
{
    // lastIndexOf gives -1 when there is no colon, so the +1 keeps the whole name; "svg:rect"
    // gives "rect".
    return qualified.mid(qualified.lastIndexOf(u':') + 1);
}

QString prefixPart(const QString& qualified)
{
    // With no colon the prefix is empty, which push reads as the default namespace.
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? QString() : qualified.left(colon);
}

QStringList classesOf(const QString& attribute)
{
    QStringList classes;
    // Duplicates are dropped and first occurrences keep their order: "a b a" gives [a, b].
    for (QStringView word : htmlWords(attribute)) {
        if (!classes.contains(word))
            classes.append(word.toString());
    }
    return classes;
}

} // namespace

struct ElementFacts::Children {
    int total = 0;
    QHash<QString, int> byType;
};

const ElementFacts::Children& ElementFacts::childCounts() const
{
    // Counted once per parent and kept in m_counts for every later query.
    if (!m_counts) {
        m_counts = std::make_shared<Children>();
        for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
            ++m_counts->total;
            ++m_counts->byType[localPart(child.tagName()).toLower()];
        }
    }
    return *m_counts;
}

int ElementFacts::followingSiblings() const
{
    // With a parent, this is the parent's child count minus this element's 1-based index: the 3rd
    // of 5 children has 2 after it. Roots have no counts, so their siblings are walked on each
    // call.
    if (parent)
        return parent->childCounts().total - index;
    int following = 0;
    for (QDomElement next = element.nextSiblingElement(); !next.isNull(); next = next.nextSiblingElement())
        ++following;
    return following;
}

int ElementFacts::followingOfType() const
{
    if (parent)
        return parent->childCounts().byType.value(name) - indexOfType;
    int following = 0;
    for (QDomElement next = element.nextSiblingElement(); !next.isNull(); next = next.nextSiblingElement())
        following += localPart(next.tagName()).toLower() == name ? 1 : 0;
    return following;
}

const bool* ElementFacts::findAnswer(const void* selector, int step) const
{
    // Once the hash holds anything, every answer lives there and the inline list is empty.
    if (!m_manyAnswers.isEmpty()) {
        const auto found = m_manyAnswers.constFind(qMakePair(selector, step));
        return found == m_manyAnswers.constEnd() ? nullptr : &*found;
    }
    for (const Answer& kept : m_fewAnswers) {
        if (kept.selector == selector && kept.step == step)
            return &kept.answer;
    }
    return nullptr;
}

void ElementFacts::keepAnswer(const void* selector, int step, bool answer) const
{
    // The 17th answer moves all 16 inline ones into the hash and empties the list, so a lookup
    // only ever searches one store.
    if (m_manyAnswers.isEmpty() && m_fewAnswers.size() < kFewAnswers) {
        m_fewAnswers.append({ selector, step, answer });
        return;
    }
    for (const Answer& kept : std::as_const(m_fewAnswers))
        m_manyAnswers.insert(qMakePair(kept.selector, kept.step), kept.answer);
    m_fewAnswers.clear();
    m_manyAnswers.insert(qMakePair(selector, step), answer);
}

bool ElementFacts::empty() const
{
    if (m_emptyState == EmptyState::Unknown) {
        // Only element children, or text and CDATA with characters, make it non-empty; comments
        // and processing instructions do not.
        m_emptyState = EmptyState::Empty;
        for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (child.isElement() || ((child.isText() || child.isCDATASection()) && !child.nodeValue().isEmpty())) {
                m_emptyState = EmptyState::NotEmpty;
                break;
            }
        }
    }
    return m_emptyState == EmptyState::Empty;
}

ElementTree::ElementTree(bool keepsSiblings)
    : m_keepsSiblings(keepsSiblings)
{
    // levels[0] holds the roots, so the first push has a level to write into.
    levels.emplace_back();
}

ElementTree::~ElementTree() = default;

const ElementFacts& ElementTree::push(const QDomElement& element)
{
    // The level at the open count holds the children of the element pushed last.
    Level& level = levels[m_open.size()];
    if (!m_keepsSiblings) {
        // The sibling before the last is no longer anyone's previous one.
        while (level.children.size() > 1)
            level.children.pop_front();
        // The survivor's own previous pointed at facts just freed, so it is cleared.
        if (!level.children.empty())
            level.children.front().previous = nullptr;
    }
    // Taken before emplace_back; a deque's push at the end keeps references to existing elements
    // valid.
    const ElementFacts* previous = level.children.empty() ? nullptr : &level.children.back();
    ElementFacts& facts = level.children.emplace_back(); // built in place: facts are large
    const QString tag = element.tagName();
    facts.name = localPart(tag).toLower();
    if (element.hasAttributes()) {
        facts.id = element.attribute(QStringLiteral("id"));
        facts.classes = classesOf(element.attribute(QStringLiteral("class")));
    }
    facts.element = element;
    facts.parent = m_open.empty() ? nullptr : m_open.back();
    facts.previous = previous;
    // The kept last sibling carries the count on when earlier siblings are dropped.
    facts.index = facts.previous ? facts.previous->index + 1 : 1;
    // Per-level counts by name survive the dropping of earlier siblings.
    facts.indexOfType = ++level.typeCounts[facts.name];
    facts.root = element.parentNode().isDocument();

    if (facts.parent) {
        facts.prefixes = facts.parent->prefixes;
        facts.defaultNamespace = facts.parent->defaultNamespace;
        facts.lang = facts.parent->lang;
    } else {
        facts.prefixes.insert(QStringLiteral("xml"), QStringLiteral("http://www.w3.org/XML/1998/namespace"));
        facts.defaultNamespace = xhtmlNamespace();
    }
    const QDomNamedNodeMap attributes = element.hasAttributes() ? element.attributes() : QDomNamedNodeMap();
    for (int i = 0; i < attributes.length(); ++i) {
        const QDomNode attribute = attributes.item(i);
        const QString name = attribute.nodeName();
        // The element's own xmlns declarations apply to its own tag, because namespaceUri is
        // resolved after this loop.
        if (name == u"xmlns")
            facts.defaultNamespace = attribute.nodeValue();
        else if (name.startsWith(QLatin1String("xmlns:")))
            facts.prefixes.insert(name.mid(6), attribute.nodeValue());
        else if (name == u"lang" || name == u"xml:lang")
            facts.lang = attribute.nodeValue().trimmed();
    }
    const QString prefix = prefixPart(tag);
    // A prefix with no binding in scope gives an empty URI.
    facts.namespaceUri = prefix.isEmpty() ? facts.defaultNamespace : facts.prefixes.value(prefix);

    const ElementFacts* pushed = &facts;
    m_open.push_back(pushed);
    // Makes sure a level exists for the children of the element just pushed.
    if (levels.size() <= m_open.size())
        levels.emplace_back();
    return *pushed;
}

void ElementTree::pop()
{
    if (m_open.empty())
        return;
    // Before pop_back, this index is the popped element's children level. Its own facts stay in
    // its parent's level.
    Level& children = levels[m_open.size()];
    children.children.clear();
    children.typeCounts.clear();
    m_open.pop_back();
}

bool ElementTree::isEmpty() const
{
    return m_open.empty();
}

} // namespace Css
