#include "html/XmlDomParser.h"

#include "html/HtmlBlockParser.h"
#include "html/MathFolding.h"
#include "html/MathTree.h"
#include "text/AttributeLimit.h"
#include "text/CancelToken.h"
#include "text/TextEncoding.h"

#include <QHash>
#include <QList>

#include <expat.h>

#include <algorithm>
#include <array>

namespace {

// Names, short texts and indentation repeat all through a chapter: each is held once, shared by
// every node that has it, so that a node costs no text of its own, and is decoded from the
// parser's UTF-8 once.
class SharedStrings {
public:
    // utf8 is whole UTF-8, as expat reports it.
    QString of(QByteArrayView utf8)
    {
        if (const qsizetype spaces = indentSpaces(utf8); spaces >= 0)
            return indent(spaces, utf8);
        if (utf8.isEmpty() || utf8.size() > kShortText)
            return worthSharing(utf8) ? m_entries[lookUp(utf8)].text : QString::fromUtf8(utf8);
        // Most names and short texts are those met a moment before (mi, mo, mrow and their
        // one-letter texts, all through a formula): the last few are compared before any is hashed.
        qsizetype& recent = m_recent[recentSlot(utf8)];
        if (recent < 0 || QByteArrayView(m_entries[recent].utf8) != utf8)
            recent = lookUp(utf8);
        return m_entries[recent].text;
    }

private:
    static constexpr qsizetype kShortText = 32;
    static constexpr qsizetype kLongestIndent = 512;
    static constexpr size_t kRecentSlots = 64;

    struct Entry {
        QByteArray utf8; // the key of m_index views these bytes, which stay where they are
        QString text;
    };

    static size_t recentSlot(QByteArrayView utf8)
    {
        const size_t first = uchar(utf8.front());
        const size_t last = uchar(utf8.back());
        return (first ^ (last << 3) ^ (size_t(utf8.size()) << 1)) % kRecentSlots;
    }

    // The index in m_entries of the entry for utf8, made when there is none.
    qsizetype lookUp(QByteArrayView utf8)
    {
        const auto found = m_index.constFind(utf8);
        if (found != m_index.constEnd())
            return *found;
        m_entries.append({utf8.toByteArray(), QString::fromUtf8(utf8)});
        m_index.insert(QByteArrayView(m_entries.last().utf8), m_entries.size() - 1);
        return m_entries.size() - 1;
    }

    static bool worthSharing(QByteArrayView utf8)
    {
        if (utf8.size() <= kShortText)
            return true;
        if (utf8.size() > kLongestIndent)
            return false;
        return std::all_of(utf8.begin(), utf8.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; });
    }

    // The spaces after the line end that starts text, when that is all it holds (the indentation of
    // most markup, looked up without hashing); else -1.
    static qsizetype indentSpaces(QByteArrayView utf8)
    {
        if (utf8.isEmpty() || utf8.size() > kLongestIndent || utf8.front() != '\n')
            return -1;
        for (qsizetype i = 1; i < utf8.size(); ++i) {
            if (utf8[i] != ' ')
                return -1;
        }
        return utf8.size() - 1;
    }

    QString indent(qsizetype spaces, QByteArrayView utf8)
    {
        if (m_indents.size() <= spaces)
            m_indents.resize(spaces + 1);
        QString& kept = m_indents[spaces];
        if (kept.isNull())
            kept = QString::fromLatin1(utf8);
        return kept;
    }

    QList<Entry> m_entries;
    QHash<QByteArrayView, qsizetype> m_index;
    QList<QString> m_indents; // by their spaces
    std::array<qsizetype, kRecentSlots> m_recent = filled(-1); // indices in m_entries, by recentSlot

    static std::array<qsizetype, kRecentSlots> filled(qsizetype value)
    {
        std::array<qsizetype, kRecentSlots> slots;
        slots.fill(value);
        return slots;
    }
};

// What an open element means to folding its formulas (see MathFolding).
enum class Kind : quint8 {
    Plain,
    Math,
    Keeper, // its content is read as text (rp, style) or copied whole (svg): formulas stay
};

QStringView localPart(QStringView qualifiedName)
{
    return qualifiedName.sliced(qualifiedName.lastIndexOf(u':') + 1);
}

// Whether local in lower case, the reader's notion of a name, is lower.
bool isNamed(QStringView local, QLatin1String lower)
{
    if (std::any_of(local.begin(), local.end(), [](QChar c) { return c.unicode() >= 0x80; }))
        return local.toString().toLower() == lower; // a letter beyond ASCII may lower into it
    return local.compare(lower, Qt::CaseInsensitive) == 0;
}

Kind kindOf(QStringView qualifiedName)
{
    const QStringView local = localPart(qualifiedName);
    if (isNamed(local, QLatin1String("math")))
        return Kind::Math;
    return isNamed(local, QLatin1String("rp")) || isNamed(local, QLatin1String("svg")) || isNamed(local, QLatin1String("style"))
        ? Kind::Keeper
        : Kind::Plain;
}

// One attribute of a start tag, as the parser reports it: whole UTF-8.
struct Attribute {
    QByteArrayView name;
    QByteArrayView value;
};

// Builds the tree from the parser's events. The open elements have no parent yet: an element joins
// its parent when it ends, complete, so every append happens at the top of a detached tree. The
// content of a formula that may be folded is read into a MathTree instead, and reaches the DOM
// only when the formula is not folded after all.
class TreeBuilder {
public:
    TreeBuilder(QDomDocument& document, XmlDomParser::Formulas formulas)
        : m_document(document), m_folding(formulas == XmlDomParser::Formulas::Folded)
    {
    }

    // The document element once the parser is through, or null.
    QDomElement root() const { return m_root; }

    void startElement(QByteArrayView utf8Name, const QList<Attribute>& attributes)
    {
        if (depth() >= XmlDomParser::kMaxDepth) {
            ++m_skipped;
            appendText(QStringLiteral(" "));
            return;
        }
        const QString name = m_strings.of(utf8Name);
        if (m_inFormula) {
            m_formula.openElement(name);
            addAttributes(attributes);
            noteSheet(name);
            return;
        }
        QDomElement element = m_document.createElement(name);
        for (const Attribute& attribute : attributes)
            element.setAttribute(m_strings.of(attribute.name), m_strings.of(attribute.value));
        if (m_open.isEmpty() && isNamed(localPart(name), QLatin1String("fictionbook")))
            m_folding = false; // its vocabulary has no formulas
        const Kind kind = m_folding ? kindOf(name) : Kind::Plain;
        m_mathOpen += kind == Kind::Math ? 1 : 0;
        m_keepersOpen += kind == Kind::Keeper ? 1 : 0;
        noteSheet(name);
        m_open.append(element);
        m_kinds.append(kind);
        if (kind == Kind::Math && m_mathOpen == 1 && foldable())
            startFormula(element.tagName(), attributes);
    }

    void endElement()
    {
        if (m_skipped > 0) {
            --m_skipped;
            appendText(QStringLiteral(" "));
            return;
        }
        if (m_inFormula && m_formula.openDepth() > 1) {
            m_formula.closeElement();
            return;
        }
        if (m_open.isEmpty())
            return;
        QDomElement element = m_open.takeLast();
        const Kind kind = m_kinds.takeLast();
        if (kind == Kind::Math && --m_mathOpen == 0)
            endFormula(element);
        m_keepersOpen -= kind == Kind::Keeper ? 1 : 0;
        if (m_open.isEmpty())
            m_root = element;
        else
            m_open.last().appendChild(element);
    }

    // text is whole UTF-8.
    void characters(QByteArrayView text, bool cdata)
    {
        // Outside the document element there is only white space, which has no place in a DOM.
        if (m_open.isEmpty())
            return;
        if (m_inFormula)
            m_formula.addText(cdata ? QString::fromUtf8(text) : m_strings.of(text), cdata);
        else if (cdata)
            m_open.last().appendChild(m_document.createCDATASection(QString::fromUtf8(text)));
        else
            m_open.last().appendChild(m_document.createTextNode(m_strings.of(text)));
    }

private:
    // Of the open elements, those of an open formula's content included.
    qsizetype depth() const { return m_open.size() + (m_inFormula ? m_formula.openDepth() - 1 : 0); }

    void appendText(const QString& text)
    {
        if (m_inFormula)
            m_formula.addText(text, false);
        else
            m_open.last().appendChild(m_document.createTextNode(text));
    }

    // The links and styles of a chapter are looked up in its tree.
    void noteSheet(QStringView name)
    {
        if (m_mathOpen > 0 && (name == QLatin1String("link") || name == QLatin1String("style")))
            m_mathNamesSheets = true;
    }

    // Where the reader takes a formula whole (not as text too deep to style).
    bool foldable() const { return m_keepersOpen == 0 && m_open.size() <= HtmlBlockParser::kMaxStyledDepth; }

    void addAttributes(const QList<Attribute>& attributes)
    {
        for (const Attribute& attribute : attributes)
            m_formula.addAttribute(m_strings.of(attribute.name), m_strings.of(attribute.value));
    }

    void startFormula(const QString& name, const QList<Attribute>& attributes)
    {
        m_formula.clear();
        m_formula.openElement(name);
        addAttributes(attributes);
        m_inFormula = true;
    }

    void endFormula(QDomElement& math)
    {
        if (m_inFormula && !m_mathNamesSheets)
            MathFolding::fold(m_document, math, m_formula);
        else if (m_inFormula)
            m_formula.appendContentTo(m_document, math);
        m_inFormula = false;
        m_mathNamesSheets = false;
    }

    QDomDocument& m_document;
    SharedStrings m_strings;
    QList<QDomElement> m_open;
    QList<Kind> m_kinds; // of the open elements
    QDomElement m_root;
    int m_skipped = 0; // open elements below kMaxDepth that are left out
    bool m_folding;
    int m_mathOpen = 0;
    int m_keepersOpen = 0;
    bool m_mathNamesSheets = false; // a link or style element stands in the open formula
    bool m_inFormula = false; // the content of the open formula goes to m_formula
    MathTree m_formula;
};

// Reads XML in UTF-8 with expat, without namespace processing, into a TreeBuilder: a run of text
// between two pieces of markup (references and line ends included) is one text node, a CDATA
// section one of its own, as Qt's reader has them. Expat reports names, values and texts in
// UTF-8, each piece of them whole, which the builder decodes.
class ExpatReader {
public:
    explicit ExpatReader(TreeBuilder& builder)
        : m_builder(builder), m_parser(XML_ParserCreate("UTF-8"))
    {
        XML_SetUserData(m_parser, this);
        XML_SetXmlDeclHandler(m_parser, &ExpatReader::onDeclaration);
        XML_SetElementHandler(m_parser, &ExpatReader::onStart, &ExpatReader::onEnd);
        XML_SetCharacterDataHandler(m_parser, &ExpatReader::onText);
        XML_SetCdataSectionHandler(m_parser, &ExpatReader::onCdataStart, &ExpatReader::onCdataEnd);
        XML_SetCommentHandler(m_parser, &ExpatReader::onComment);
        XML_SetProcessingInstructionHandler(m_parser, &ExpatReader::onInstruction);
        XML_SetSkippedEntityHandler(m_parser, &ExpatReader::onSkippedEntity);
    }
    ~ExpatReader() { XML_ParserFree(m_parser); }
    ExpatReader(const ExpatReader&) = delete;
    ExpatReader& operator=(const ExpatReader&) = delete;

    // False with the error set when the text is not well-formed XML (or the open was cancelled).
    bool read(QByteArrayView utf8)
    {
        // Expat takes lengths as int: a longer text goes in pieces.
        constexpr qsizetype kPiece = qsizetype(1) << 30;
        do {
            const QByteArrayView piece = utf8.first(std::min(utf8.size(), kPiece));
            utf8 = utf8.sliced(piece.size());
            if (XML_Parse(m_parser, piece.data(), int(piece.size()), utf8.isEmpty()) != XML_STATUS_OK)
                return fail();
        } while (!utf8.isEmpty());
        return true;
    }

    QString error() const { return m_error; }
    qint64 droppedAttributes() const { return m_droppedAttributes; }

private:
    static ExpatReader& of(void* data) { return *static_cast<ExpatReader*>(data); }

    void flushText()
    {
        if (m_pendingText.isEmpty())
            return;
        m_builder.characters(m_pendingText, false);
        m_pendingText.truncate(0);
    }

    bool fail(const QString& message = QString())
    {
        if (m_error.isEmpty()) {
            m_error = QStringLiteral("%1 (line %2, column %3)")
                          .arg(message.isEmpty() ? QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser))) : message)
                          .arg(XML_GetCurrentLineNumber(m_parser))
                          .arg(XML_GetCurrentColumnNumber(m_parser) + 1);
        }
        return false;
    }

    void stop(const QString& message)
    {
        fail(message);
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void XMLCALL onDeclaration(void* data, const XML_Char* version, const XML_Char*, int)
    {
        if (version && qstrcmp(version, "1.0") != 0)
            of(data).stop(QStringLiteral("Unsupported XML version"));
    }

    static void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
    {
        ExpatReader& reader = of(data);
        if (CancelToken::requested()) {
            reader.stop(QStringLiteral("Cancelled"));
            return;
        }
        reader.flushText();
        qsizetype count = 0;
        while (attributes[2 * count])
            ++count;
        // Expat checks each attribute against the others in constant time; the DOM does not.
        if (count > AttributeLimit::kMaxAttributes) {
            reader.m_droppedAttributes += count - AttributeLimit::kMaxAttributes;
            count = AttributeLimit::kMaxAttributes;
        }
        reader.m_attributes.clear();
        for (qsizetype i = 0; i < count; ++i)
            reader.m_attributes.append({QByteArrayView(attributes[2 * i]), QByteArrayView(attributes[2 * i + 1])});
        reader.m_builder.startElement(QByteArrayView(name), reader.m_attributes);
    }

    static void XMLCALL onEnd(void* data, const XML_Char*)
    {
        ExpatReader& reader = of(data);
        reader.flushText();
        reader.m_builder.endElement();
    }

    static void XMLCALL onText(void* data, const XML_Char* text, int size) { of(data).m_pendingText.append(text, size); }

    static void XMLCALL onCdataStart(void* data) { of(data).flushText(); }

    static void XMLCALL onCdataEnd(void* data)
    {
        ExpatReader& reader = of(data);
        reader.m_builder.characters(reader.m_pendingText, true);
        reader.m_pendingText.truncate(0);
    }

    static void XMLCALL onComment(void* data, const XML_Char*) { of(data).flushText(); }
    static void XMLCALL onInstruction(void* data, const XML_Char*, const XML_Char*) { of(data).flushText(); }
    // An entity the document's external subset may declare, which is not read: left out.
    static void XMLCALL onSkippedEntity(void* data, const XML_Char*, int) { of(data).flushText(); }

    TreeBuilder& m_builder;
    XML_Parser m_parser;
    QString m_error;
    QByteArray m_pendingText; // the text since the last markup, in UTF-8
    QList<Attribute> m_attributes;
    qint64 m_droppedAttributes = 0;
};

bool parseBytes(QByteArrayView utf8, QDomDocument* document, QString* errorText, XmlDomParser::Formulas formulas)
{
    *document = QDomDocument();
    TreeBuilder builder(*document, formulas);
    QString error;
    {
        ExpatReader reader(builder);
        if (!reader.read(utf8))
            error = reader.error();
        if (reader.droppedAttributes() > 0)
            AttributeLimit::warnDropped(reader.droppedAttributes());
    }
    const QDomElement root = builder.root();
    if (!error.isEmpty() || root.isNull()) {
        if (errorText)
            *errorText = error.isEmpty() ? QStringLiteral("No document element") : error;
        *document = QDomDocument();
        return false;
    }
    document->appendChild(root);
    return true;
}

} // namespace

bool XmlDomParser::parse(const QString& xml, QDomDocument* document, QString* errorText, Formulas formulas)
{
    return parseBytes(xml.toUtf8(), document, errorText, formulas);
}

bool XmlDomParser::parseUtf8(const QByteArray& utf8, QDomDocument* document, QString* errorText, Formulas formulas)
{
    QString error;
    if (parseBytes(utf8, document, &error, formulas))
        return true;
    if (isValidUtf8(utf8.constData(), utf8.size())) {
        if (errorText)
            *errorText = error;
        return false;
    }
    // Bytes that are not UTF-8, which expat refuses, are read as QString::fromUtf8 reads them,
    // each bad one a replacement character.
    return parse(QString::fromUtf8(utf8), document, errorText, formulas);
}
