/*
 * Turns style sheet text into rule declarations, with shorthands already expanded, and selector
 * entries, files each entry in an index by its selector's key, and answers which declarations
 * apply to an element in cascade order. parse fills m_ruleDeclarations and, through addEntry,
 * m_entries and the key indexes; append merges another sheet by shifting its rule indices.
 * declarationsFor asks matchingEntries for the matching entries. matchingEntries gathers
 * candidates from the id, class, attribute, type and any-element indexes through collectMatches,
 * then sorts them by specificity and source order. An optional MatchBudget caps the matching work,
 * and entries at or past its rule limit are skipped.
 */
#include "css/CssStyleSheet.h"

#include <QDomNamedNodeMap>
#include <QVarLengthArray>

#include <algorithm>

namespace Css {

namespace {

// The weights of a font-weight descriptor: "normal", "bold", a number or a range of two.
void parseFaceWeight(const QString& value, FontFace* face)
{
    // Two words give a range in either order, so "700 300" sets min 300 and max 700. An empty
    // value gives low -1. More than two words, or a word parseFontWeight does not rate above zero,
    // leaves the face at its default of 400 to 400.
    const QStringList parts = splitValue(value);
    const int low = parts.isEmpty() ? -1 : parseFontWeight(parts.first(), 400);
    const int high = parts.size() == 2 ? parseFontWeight(parts.last(), 400) : low;
    if (low > 0 && high > 0 && parts.size() <= 2) {
        face->minWeight = qMin(low, high);
        face->maxWeight = qMax(low, high);
    }
}

FontFace parseFontFace(const QList<Declaration>& body, const QString& directory)
{
    FontFace face;
    face.directory = directory;
    // A property declared twice keeps its later value. Only the first family of font-family and
    // the first url() of src are kept.
    for (const Declaration& declaration : body) {
        if (declaration.property == u"font-family") {
            const QStringList families = parseFontFamilies(declaration.value);
            face.family = families.isEmpty() ? QString() : families.first();
        } else if (declaration.property == u"src") {
            face.source = firstUrl(declaration.value);
        } else if (declaration.property == u"font-weight") {
            parseFaceWeight(declaration.value, &face);
        } else if (declaration.property == u"font-style") {
            const QString style = declaration.value.trimmed().toLower();
            // Any value that starts with italic or oblique, such as "oblique 10deg", counts as
            // italic; any other value clears the flag.
            face.italic = style.startsWith(u"italic") || style.startsWith(u"oblique");
        }
    }
    return face;
}

} // namespace

StyleSheet StyleSheet::parse(const QString& text, const ImportLoader& loadImport, const MediaContext& media,
                             const QString& directory)
{
    StyleSheet sheet;
    const ParsedSheet parsed = Parser::parseSheet(text, media);
    sheet.m_colourSchemeAsked = parsed.asksColourScheme;
    // Imported rules are appended before this sheet's own rules. At equal specificity, this
    // sheet's rules therefore come later in source order and win.
    if (loadImport) {
        for (const QString& url : parsed.imports)
            sheet.append(loadImport(url));
    }
    NamespaceMap namespaces;
    // An empty prefix sets the default namespace. A prefix declared twice keeps its later URI,
    // because QHash::insert replaces the earlier one.
    for (const Namespace& declared : parsed.namespaces) {
        if (declared.prefix.isEmpty())
            namespaces.defaultUri = declared.uri;
        else
            namespaces.prefixes.insert(declared.prefix, declared.uri);
    }
    // Sheets repeat selectors; each text is compiled once, and its copies share the compiled form.
    QHash<QString, QList<Selector>> compiled;
    for (const Rule& rule : parsed.rules) {
        auto found = compiled.constFind(rule.selectors);
        if (found == compiled.constEnd())
            found = compiled.insert(rule.selectors, Selector::parseList(rule.selectors, namespaces));
        // A selector text that parses to no selectors drops the whole rule, and no declarations
        // are recorded for it. The empty result stays in the cache, so copies of that text are
        // dropped without being parsed again.
        if (found->isEmpty())
            continue;
        // The index is taken before the append, so every selector in the list points at this same
        // declaration list.
        const int index = int(sheet.m_ruleDeclarations.size());
        // Shorthands are expanded here, once, not for every element the rule matches.
        QList<Declaration> longhands;
        for (const Declaration& declaration : rule.declarations)
            longhands += expandShorthand(declaration);
        sheet.m_ruleDeclarations.append(longhands);
        for (const Selector& selector : *found)
            sheet.addEntry({ selector, index });
    }
    for (const QList<Declaration>& body : parsed.fontFaces) {
        const FontFace face = parseFontFace(body, directory);
        // A face with neither a family nor a source is dropped.
        if (!face.family.isEmpty() || !face.source.isEmpty())
            sheet.m_faces.append(face);
    }
    return sheet;
}

void StyleSheet::addEntry(Entry entry)
{
    const int index = int(m_entries.size());
    // Each entry is filed under the one index chosen by its selector's key kind. Entries are added
    // in order, so every index list stays ascending, and collectMatches relies on that to stop
    // early.
    switch (entry.selector.keyKind()) {
    case Selector::KeyKind::Id:
        m_byId[entry.selector.key()].append(index);
        break;
    case Selector::KeyKind::Class:
        m_byClass[entry.selector.key()].append(index);
        break;
    case Selector::KeyKind::Attribute:
        m_byAttribute[entry.selector.key()].append(index);
        break;
    case Selector::KeyKind::Type:
        m_byType[entry.selector.key()].append(index);
        break;
    case Selector::KeyKind::Any:
        m_anyElement.append(index);
        break;
    }
    m_looksAtSiblings = m_looksAtSiblings || entry.selector.looksAtSiblings();
    m_entries.append(std::move(entry));
}

void StyleSheet::append(const StyleSheet& other)
{
    // Appending a sheet to itself would read other's lists while they grow, so a copy is appended
    // instead.
    if (&other == this) {
        const StyleSheet copy = other;
        append(copy);
        return;
    }
    // other's rule numbers are shifted past this sheet's declarations. With 3 rules here, other's
    // rule 0 becomes 3.
    const int ruleOffset = int(m_ruleDeclarations.size());
    m_ruleDeclarations += other.m_ruleDeclarations;
    for (const Entry& entry : other.m_entries)
        addEntry({ entry.selector, entry.rule + ruleOffset });
    m_faces += other.m_faces;
    m_colourSchemeAsked = m_colourSchemeAsked || other.m_colourSchemeAsked;
}

QList<FontFace> StyleSheet::fontFaces() const
{
    return m_faces;
}

bool StyleSheet::isEmpty() const
{
    return m_entries.isEmpty() && m_faces.isEmpty();
}

QList<Declaration> StyleSheet::declarationsFor(const ElementFacts& subject, const QString& styleAttribute,
                                               MatchBudget* budget) const
{
    const RuleIndices matched = matchingEntries(subject, budget);
    const QList<Declaration> inlineDeclarations = styleAttribute.isEmpty()
        ? QList<Declaration>() : Parser::parseDeclarations(styleAttribute);
    QList<Declaration> out;
    // Every normal declaration is laid out first, then every important one, and in each pass the
    // rule declarations come before the inline ones. So a normal inline declaration beats a normal
    // rule declaration, an important rule declaration beats both, and an important inline
    // declaration beats everything.
    for (const bool important : { false, true }) {
        for (int index : matched) {
            for (const Declaration& declaration : m_ruleDeclarations[m_entries[index].rule]) {
                if (declaration.important == important)
                    out.append(declaration);
            }
        }
        for (const Declaration& declaration : inlineDeclarations) {
            if (declaration.important == important)
                out.append(declaration);
        }
    }
    return out;
}

StyleSheet::RuleIndices StyleSheet::matchingEntries(const ElementFacts& subject, MatchBudget* budget) const
{
    RuleIndices matched;
    // An empty sheet returns before the budget is charged for the element.
    if (m_entries.isEmpty())
        return matched;
    if (budget)
        budget->enterElement();
    // Only the entries indexed under one of the subject's keys can match it.
    if (!subject.id.isEmpty())
        collectMatches(m_byId.value(subject.id), subject, budget, &matched);
    for (const QString& name : subject.classes)
        collectMatches(m_byClass.value(name), subject, budget, &matched);
    // Attributes are looked up by local name, prefix dropped, in lower case: "epub:Type" looks up
    // "type".
    if (!m_byAttribute.isEmpty()) {
        const QDomNamedNodeMap attributes = subject.element.attributes();
        for (int i = 0; i < attributes.length(); ++i) {
            QString name = attributes.item(i).nodeName();
            if (name.contains(u':'))
                name = name.mid(name.lastIndexOf(u':') + 1);
            const auto found = m_byAttribute.constFind(name.isLower() ? name : name.toLower());
            if (found != m_byAttribute.constEnd())
                collectMatches(*found, subject, budget, &matched);
        }
    }
    collectMatches(m_byType.value(subject.name), subject, budget, &matched);
    collectMatches(m_anyElement, subject, budget, &matched);
    // Entry indices are source order, so this orders by specificity, then source order.
    std::sort(matched.begin(), matched.end(), [&](int a, int b) {
        const int sa = m_entries[a].selector.specificity(), sb = m_entries[b].selector.specificity();
        return sa != sb ? sa < sb : a < b;
    });
    // An element may carry two attributes of one local name ("type", "epub:type").
    matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
    return matched;
}

void StyleSheet::collectMatches(const QList<int>& candidates, const ElementFacts& subject, MatchBudget* budget,
                                RuleIndices* matched) const
{
    for (int index : candidates) {
        // Without a budget, every candidate is tested and nothing is counted.
        if (!budget) {
            if (m_entries[index].selector.matches(subject))
                matched->append(index);
            continue;
        }
        // Candidate lists are ascending, so the first index at or past the budget's rule limit
        // ends this list.
        if (index >= budget->ruleLimit())
            break; // candidates are in source order
        // Once the budget is spent, it is told that matching stopped at this entry, and the rest
        // of the list is not tested.
        if (budget->exhausted()) {
            budget->cutAt(index);
            break;
        }
        qint64 steps = 0;
        if (m_entries[index].selector.matches(subject, &steps)) {
            matched->append(index);
            // A match also costs one step for each declaration of its rule, since declarationsFor
            // copies them all.
            steps += m_ruleDeclarations[m_entries[index].rule].size();
        }
        budget->spend(steps);
    }
}

} // namespace Css
