#include "text/PlainTextParagraphs.h"

#include <QTest>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

constexpr int kBudget = 512;

using PlainTextParagraphs::Block;

// Blocks as short strings: a paragraph is its text, "L:" leads lines laid out by hand, "~" is a
// gap and "#" a section break.
QStringList blocksOf(const QString& text, const PlainTextParagraphs::ForEach& forEach = {})
{
    QStringList blocks;
    PlainTextParagraphs::split(text, kBudget, [&](const Block& block) {
        switch (block.kind) {
        case Block::Paragraph:
            blocks.append(block.text);
            break;
        case Block::Lines:
            blocks.append(QStringLiteral("L:") + block.text);
            break;
        case Block::Gap:
            blocks.append(QStringLiteral("~"));
            break;
        default:
            blocks.append(QStringLiteral("#"));
            break;
        }
    }, forEach);
    return blocks;
}

// The words wrapped greedily at 70 columns, each line ended.
QString wrappedAt70(const QString& words)
{
    QString text;
    qsizetype column = 0;
    for (const QString& word : words.split(QLatin1Char(' '))) {
        if (column > 0 && column + 1 + word.size() > 70) {
            text += QLatin1Char('\n');
            column = 0;
        }
        if (column > 0) {
            text += QLatin1Char(' ');
            ++column;
        }
        text += word;
        column += word.size();
    }
    return text + QLatin1Char('\n');
}

// The texts of the paragraphs alone, the pieces of a cut paragraph one by one.
QStringList paragraphsOf(const QString& text)
{
    QStringList paragraphs;
    PlainTextParagraphs::split(text, kBudget, [&](const Block& block) {
        if (block.kind == Block::Paragraph)
            paragraphs.append(block.text);
    });
    return paragraphs;
}

QString repeated(const QString& unit, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += unit;
    return text;
}

// How a wrapper measures and breaks: in characters or in UTF-8 bytes; like fold -s (a word fits
// only with the space after it, and that space stays at the line's end) or like an editor.
struct Wrapper {
    int width = 70;
    bool bytes = false;
    bool fold = false;      // fold -s: the space after the last word of a line belongs to it
    bool trailing = false;  // the line keeps that space

    qsizetype measure(const QString& text) const { return bytes ? text.toUtf8().size() : text.size(); }

    // Whether the word fits after the line's visible text; last: the paragraph's last word.
    bool fits(const QString& line, const QString& word, bool last) const
    {
        return measure(line) + 1 + measure(word) + (fold && !last ? 1 : 0) <= width;
    }

    QStringList lines(const QString& paragraph) const
    {
        QStringList lines;
        const QStringList words = paragraph.split(QLatin1Char(' '));
        QString line;
        for (qsizetype i = 0; i < words.size(); ++i) {
            if (!line.isEmpty() && !fits(line, words.at(i), i + 1 == words.size())) {
                lines.append(trailing ? line + QLatin1Char(' ') : line);
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + words.at(i);
        }
        lines.append(line);
        return lines;
    }
};

const QStringList kEnglishSentences{
    QStringLiteral("The coach came up the hill slowly, for the road was heavy with the rain of the night."),
    QStringLiteral("Nobody spoke."),
    QStringLiteral("At the inn the landlord had lit a fire in the long room, and the smell of bread came through the door."),
    QStringLiteral("She looked at the letter a long while before she opened it."),
    QStringLiteral("It was from her brother, who had been away at sea for three years and had never once written home."),
    QStringLiteral("Outside, the wind was rising."),
    QStringLiteral("They would have to leave before dawn if they meant to reach the river crossing by noon."),
    QStringLiteral("He counted the coins twice and put them back in the purse."),
    QStringLiteral("A dog barked somewhere in the village, and then another answered it from farther off."),
    QStringLiteral("There was nothing more to be done that evening."),
    QStringLiteral("In the morning the fields were white with frost and the sky was clear as glass."),
    QStringLiteral("Everyone agreed that the winter had come early that year."),
};

const QStringList kRussianSentences{
    QStringLiteral("Карета медленно поднималась в гору, потому что дорога размокла от ночного дождя."),
    QStringLiteral("Все молчали."),
    QStringLiteral("На постоялом дворе хозяин затопил печь в большой комнате, и из двери потянуло свежим хлебом."),
    QStringLiteral("Она долго смотрела на письмо, прежде чем его открыть."),
    QStringLiteral("Письмо было от брата, который три года плавал на корабле и ни разу не написал домой."),
    QStringLiteral("За окном поднимался ветер."),
    QStringLiteral("Им надо было выехать до рассвета, чтобы к полудню добраться до переправы."),
    QStringLiteral("Он дважды пересчитал монеты и убрал их обратно в кошелёк."),
    QStringLiteral("Где-то в деревне залаяла собака, и ей ответила другая, издалека."),
    QStringLiteral("Больше в тот вечер делать было нечего."),
    QStringLiteral("Утром поля побелели от инея, а небо было чистое, как стекло."),
    QStringLiteral("Все согласились, что зима в тот год пришла рано."),
};

// Paragraphs of one to five sentences that a wrapper without blank lines leaves unambiguous:
// the next paragraph's first word would have fit on each last line (short sentences are added
// until it does). Every fourth paragraph gets more of them, where that makes its last line long
// all the same (the next word fits only within the last tenth of the width); near counts those.
QStringList paragraphsFor(const QStringList& sentences, const Wrapper& wrapper, int count, int& near)
{
    QStringList paragraphs;
    for (int k = 0; k < count; ++k) {
        QStringList chosen;
        for (int j = 0; j <= k % 5; ++j)
            chosen.append(sentences.at((k + j * 5) % sentences.size()));
        paragraphs.append(chosen.join(QLatin1Char(' ')));
    }
    // The short sentences of the pool.
    QStringList fillers;
    for (const QString& sentence : sentences) {
        if (sentence.size() < 30)
            fillers.append(sentence);
    }
    near = 0;
    for (int k = 0; k + 1 < count; ++k) {
        const QString word = paragraphs.at(k + 1).section(QLatin1Char(' '), 0, 0);
        const auto fitOf = [&](const QString& paragraph) {
            return wrapper.measure(wrapper.lines(paragraph).last().trimmed()) + 1 + wrapper.measure(word);
        };
        QString& paragraph = paragraphs[k];
        for (int f = 0; f < 20 && fitOf(paragraph) + (wrapper.fold ? 1 : 0) > wrapper.width; ++f)
            paragraph += QLatin1Char(' ') + fillers.at((k + f) % fillers.size());
        QString longer = paragraph;
        for (int f = 0; f < 12 && k % 4 == 0; ++f) {
            longer += QLatin1Char(' ') + fillers.at((k + f) % fillers.size());
            const int fit = int(fitOf(longer)) + (wrapper.fold ? 1 : 0);
            if (fit <= wrapper.width && 10 * fit > 9 * wrapper.width) {
                paragraph = longer;
                break;
            }
        }
        const int fit = int(fitOf(paragraph)) + (wrapper.fold ? 1 : 0);
        if (fit > wrapper.width)
            return {}; // no unambiguous break found
        near += 10 * fit > 9 * wrapper.width;
    }
    return paragraphs;
}

// The lines a balanced wrapper (as fmt and par) makes of a paragraph: of all the ways to break it
// within the width, the one with the least sum of the squares of the room left on each line but
// the last.
QStringList balancedLines(const QString& paragraph, int width)
{
    const QStringList words = paragraph.split(QLatin1Char(' '));
    const qsizetype n = words.size();
    std::vector<qint64> cost(n + 1, 0);
    std::vector<qsizetype> next(n + 1, n);
    for (qsizetype i = n - 1; i >= 0; --i) {
        cost[i] = std::numeric_limits<qint64>::max();
        qsizetype length = -1;
        for (qsizetype j = i; j < n; ++j) {
            length += 1 + words.at(j).size();
            if (length > width && j > i)
                break;
            const qint64 room = width - length;
            const qint64 here = (j + 1 == n ? 0 : room * room) + cost[j + 1];
            if (here < cost[i]) {
                cost[i] = here;
                next[i] = j + 1;
            }
        }
    }
    QStringList lines;
    for (qsizetype i = 0; i < n; i = next[i])
        lines.append(words.mid(i, next[i] - i).join(QLatin1Char(' ')));
    return lines;
}

// The paragraph cut every width characters, inside words too, its white space kept (fold without -s).
QStringList hardCutLines(const QString& paragraph, int width)
{
    QStringList lines;
    for (qsizetype i = 0; i < paragraph.size(); i += width)
        lines.append(paragraph.mid(i, width));
    return lines;
}

// Greedy lines of at most width characters whose words of seven letters or more are split with a
// hyphen where they do not fit (after their third letter or later); a compound is split at its own
// hyphen.
QStringList hyphenatedLines(const QString& paragraph, int width)
{
    QStringList lines;
    QString line;
    for (QString word : paragraph.split(QLatin1Char(' '))) {
        while (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            const qsizetype room = width - line.size() - 1;
            qsizetype cut = word.indexOf(QLatin1Char('-')) + 1; // after a compound's hyphen
            const bool compound = cut > 0 && cut <= room;
            if (!compound)
                cut = word.size() >= 7 && room >= 4 ? qMin(room - 1, word.size() - 3) : 0;
            if (cut < 3) {
                lines.append(line);
                line.clear();
                break;
            }
            lines.append(line + QLatin1Char(' ') + word.left(cut) + (compound ? QString() : QStringLiteral("-")));
            word = word.mid(cut);
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    lines.append(line);
    return lines;
}

// Chinese prose, its sentences drawn into paragraphs of two to four.
const QStringList kChineseSentences{
    QStringLiteral("话说那一年春天，江南连日阴雨，河水涨得满满的，渡口的船家都不敢开船。"),
    QStringLiteral("镇上的人闲着没事，便聚在茶馆里说长道短。"),
    QStringLiteral("茶馆的掌柜姓周，五十来岁年纪，为人和气，见了谁都笑眯眯的。"),
    QStringLiteral("这一天午后，雨下得正紧，茶馆里忽然进来一个外乡人。"),
    QStringLiteral("周掌柜连忙迎上去，请他到炉子边坐下，又叫伙计端来一碗热茶。"),
    QStringLiteral("众人听说他是北方来的，都围了过来，七嘴八舌地打听北边的消息。"),
    QStringLiteral("那外乡人在镇上住了三天，等到雨停了，河水退了，才搭船往杭州去了。"),
};

// Poems of their stanzas, each a list of lines.
using Poem = QList<QStringList>;

// The poems with a title each, stanzas and poems set apart by blank lines or not.
QString versesOf(const QList<std::pair<QString, Poem>>& poems, bool blank)
{
    QStringList blocks;
    for (const auto& [title, poem] : poems) {
        blocks.append(title);
        for (const QStringList& stanza : poem)
            blocks.append(stanza.join(QLatin1Char('\n')));
    }
    return blocks.join(blank ? QStringLiteral("\n\n") : QStringLiteral("\n")) + QLatin1Char('\n');
}

const Poem kLongLines{
    {QStringLiteral("I walk down to the harbour in the morning when the boats are going out, and the gulls are loud,"),
     QStringLiteral("And I see the fishermen coiling their ropes, the old men and the young men, each at his work,"),
     QStringLiteral("I see the women on the quay with their baskets, and the children running between the bollards,"),
     QStringLiteral("I see the tar on the planks and the salt on the stones, and I am glad of all of it.")},
    {QStringLiteral("I do not ask who owns the boats, nor who will buy the fish when they come in at evening,"),
     QStringLiteral("I do not ask what the sea is, nor why it turns grey in the winter and green in the spring,"),
     QStringLiteral("It is enough for me to stand here with my hands in my pockets and the wind in my face,"),
     QStringLiteral("It is enough for me to be one among the many who are alive this morning.")},
};
const Poem kBlankVerse{
    {QStringLiteral("Now falls the evening on the silent town, and all"),
     QStringLiteral("The shutters close along the narrow street,"),
     QStringLiteral("While I, who keep the watch upon the wall, remain"),
     QStringLiteral("Alone with the slow turning of the stars."),
     QStringLiteral("I have no lamp but this, no company"),
     QStringLiteral("But the grey river and the owl that hunts")},
    {QStringLiteral("Below me lies the market, where by day"),
     QStringLiteral("The merchants quarrel over wool and salt,"),
     QStringLiteral("Now it is empty, and the moon has laid a sheet of silver"),
     QStringLiteral("On the cobbles, like a cloth upon a table"),
     QStringLiteral("Set for a guest who never comes to dine.")},
};
const Poem kHexameters{
    {QStringLiteral("Als nun die Sonne sich hob aus den Nebeln des östlichen Meeres,"),
     QStringLiteral("Standen die Männer am Strand und blickten hinaus auf die Wogen,"),
     QStringLiteral("Schweigend, denn keiner vermochte zu sagen, was alle bedrückte;"),
     QStringLiteral("Nur die Möwen erhoben ihr Rufen über den Klippen.")},
    {QStringLiteral("Sprach es und wandte sich ab, und keiner wagte zu folgen,"),
     QStringLiteral("Bis er hinter den Dünen verschwand im Glanze des Mittags;"),
     QStringLiteral("Dann erst lösten die Jüngeren schweigend die Seile vom Pfahle,"),
     QStringLiteral("Und es trug sie das Meer davon zu den fernen Gestaden.")},
};
const Poem kFreeVerse{
    {QStringLiteral("my mother is somewhere upstairs, moving furniture,"),
     QStringLiteral("or perhaps only moving her thoughts from room to room,"),
     QStringLiteral("and the radio in the hall is telling the weather"),
     QStringLiteral("to a coat that hangs there and does not listen.")},
    {QStringLiteral("i have nowhere to be until eleven. i have a cup and a spoon,"),
     QStringLiteral("and a slice of bread gone cold beside the window,"),
     QStringLiteral("and the whole grey morning stretched out in front of me"),
     QStringLiteral("like a road that somebody forgot to finish.")},
};

// Each verse line as it stands, and whether a stanza, a title or a poem starts with it (a gap or a
// new paragraph stands before it).
QList<std::pair<QString, bool>> shownLines(const QStringList& blocks)
{
    QList<std::pair<QString, bool>> shown;
    bool apart = true;
    for (const QString& block : blocks) {
        if (block == QStringLiteral("~")) {
            apart = true;
            continue;
        }
        const QStringList lines = block.startsWith(QStringLiteral("L:")) ? block.mid(2).split(u'\n') : QStringList{block};
        for (const QString& line : lines) {
            shown.append({line, apart || !block.startsWith(QStringLiteral("L:"))});
            apart = false;
        }
    }
    return shown;
}

} // namespace

class TestPlainTextParagraphs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A long text is cut in sections, each starting after a blank line: the gaps and breaks at
    // their edges, and runs of blank lines across them, come out as one pass over the text finds
    // them, in whatever order the sections are cut.
    void longTextIsCutInSections()
    {
        QString text;
        QStringList expected;
        for (int i = 0; i < 3000; ++i) {
            if (i > 0 && i % 7 == 0) {
                text += QStringLiteral("\n\n"); // a blank line more than between paragraphs: a gap
                expected.append(QStringLiteral("~"));
            } else if (i > 0 && i % 11 == 0) {
                text += QStringLiteral("\n* * *\n\n");
                expected.append(QStringLiteral("#"));
            } else if (i > 0) {
                text += QLatin1Char('\n');
            }
            const QString paragraph = QStringLiteral("Paragraph %1 of a long book goes on for a few lines, as the "
                                                     "paragraphs of novels do, until it ends with a full stop.").arg(i).repeated(2);
            text += wrappedAt70(paragraph);
            expected.append(paragraph);
        }
        QCOMPARE(blocksOf(text), expected);
        const auto backwards = [](qsizetype count, const std::function<void(qsizetype)>& job) {
            for (qsizetype k = count - 1; k >= 0; --k)
                job(k);
        };
        QCOMPARE(blocksOf(text, backwards), expected);
    }

    // Lines this short are no wrapped prose: blocks keep their lines, and blank lines between
    // them stay gaps.
    void shortLinesKeepTheirBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("blocks");
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("blank lines only") << "\n\n \t\n" << QStringList();
        // Lines that do not run on (no lower case goes on, none stops in mid-sentence) keep their
        // breaks; a line alone between blank lines is a paragraph of one line.
        QTest::newRow("a block keeps its lines") << "One\nTwo\n\nThree" << QStringList{"L:One\nTwo", "~", "Three"};
        QTest::newRow("CRLF") << "One\r\nTwo\r\n\r\nThree\r\n" << QStringList{"L:One\nTwo", "~", "Three"};
        QTest::newRow("CR alone") << "One\rTwo\r\rThree" << QStringList{"L:One\nTwo", "~", "Three"};
        QTest::newRow("LF then CR is two line ends") << "One\n\rTwo" << QStringList{"One", "Two"};
        QTest::newRow("white space makes a line blank") << "One\n \t \nTwo" << QStringList{"One", "Two"};
        QTest::newRow("blank lines below a title set it apart") << "One\n\n\n\nTwo" << QStringList{"One", "~", "Two"};
        QTest::newRow("no blank line") << "One\nTwo\nThree" << QStringList{"L:One\nTwo\nThree"};
        QTest::newRow("blank lines at the edges separate nothing")
            << "\n\nOne\nTwo\nThree\n\n" << QStringList{"L:One\nTwo\nThree"};
        QTest::newRow("indents past the body kept")
            << "    One\n      Two\n\nThree" << QStringList{"L:    One\n      Two", "~", "Three"};
        QTest::newRow("the body indent removed")
            << "  One\n  Two\n    Three" << QStringList{"L:One\nTwo\n  Three"};
        QTest::newRow("form feed") << "One\fTwo" << QStringList{"One", "#", "Two"};
        QTest::newRow("breaks at the edges vanish") << "\f***\nOne\n---\n\f" << QStringList{"One"};
        const QString longA = QString(44, u'A') + u'.';
        const QString longB = QString(44, u'B') + u'.';
        QTest::newRow("line ends after long lines") << longA + "\r\n" + longB + "\r\n\r\nThree"
                                                    << QStringList{"L:" + longA + "\n" + longB, "~", "Three"};
        QTest::newRow("form feed after a long line") << longA + "\f" + longB << QStringList{longA, "#", longB};
        QTest::newRow("two marks are no break") << "One\n**\nTwo" << QStringList{"L:One\n**\nTwo"};
        QTest::newRow("lower case runs on") << "one\ntwo\n\nthree" << QStringList{"one two", "three"};
    }
    void shortLinesKeepTheirBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, blocks);
        QCOMPARE(blocksOf(text), blocks);
    }

    // Verse whose lines start in lower case, in stanzas or without a blank line, with its title,
    // keeps every line; the same poems many times over, past the short-file rules, too.
    void verseKeepsItsLines_data()
    {
        QTest::addColumn<QString>("text");
        const QString english = QStringLiteral(
            "Harbour at Dusk\n\n"
            "the boats come in along the grey,\nand gulls go wheeling out of sight,\n"
            "the lantern men have gone away\nand left the water to the night.\n\n"
            "a rope lies coiled beside the wall,\nthe nets are drying on the stone,\n"
            "and somewhere far a bell will call\nthe last of us to wander home.\n\n"
            "we stood and watched the tide return,\nwe did not speak, we did not need,\n"
            "the lamps along the quay would burn\nfor anyone who came to read.\n");
        const QString englishLong = QStringLiteral(
            "Letter Not Sent\n\n"
            "i meant to write you when the rains began,\nto tell you how the river took the bridge,\n"
            "and how the orchard flooded past the ridge\nwhere once we sat and made our summer plan.\n\n"
            "but paper waited, white and patient, there,\nand every evening found another cause,\n"
            "a broken gate, a cough, the kitchen floor,\nand so the season passed me unaware.\n");
        const QString russian = QStringLiteral(
            "Вечер\n\n"
            "над рекою туман поднимается,\nи деревья стоят не дыша,\n"
            "за холмом огонёк зажигается,\nи спокойна, как в детстве, душа.\n\n"
            "по тропинке иду неторопливо,\nгде когда-то бродили вдвоём,\n"
            "и шумит над водою крапива,\nи не думаю я ни о чём.\n");
        const QString russianLong = QStringLiteral(
            "Дорога\n\n"
            "мы шли по дороге, и пыль поднималась до неба,\nи солнце висело над полем, как медный фонарь,\n"
            "в деревне пекли на закате горячего хлеба,\nи пахло полынью, и было всё так же, как встарь.\n\n"
            "никто не спросил нас, откуда идём и куда мы,\nникто не окликнул, не вышел навстречу с крыльца,\n"
            "лишь старые ветлы стояли у края, как храмы,\nи ветер молчал, и дорога была без конца.\n");
        const struct {
            const char* name;
            QString text;
        } poems[] = {{"English", english}, {"English, long lines", englishLong},
                     {"Russian", russian}, {"Russian, long lines", russianLong},
                     {"a collection", (english + u'\n' + englishLong + u'\n' + russian + u'\n' + russianLong).repeated(2)}};
        for (const auto& poem : poems) {
            QTest::addRow("%s", poem.name) << poem.text;
            QTest::addRow("%s, no blank lines", poem.name) << QString(poem.text).replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
        }
    }
    void verseKeepsItsLines()
    {
        QFETCH(QString, text);
        QStringList shown;
        for (const QString& block : blocksOf(text)) {
            if (block != QStringLiteral("~"))
                shown += block.startsWith(QStringLiteral("L:")) ? block.mid(2).split(u'\n') : QStringList{block};
        }
        QCOMPARE(shown, text.split(u'\n', Qt::SkipEmptyParts));
    }

    // Verse keeps every line and every stanza break whatever its width: long lines of 90 columns,
    // blank verse past 55, hexameters, free verse in lower case; with blank lines between stanzas
    // or without.
    void verseOfAnyWidthKeepsItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        const struct {
            const char* name;
            Poem poem;
        } poems[] = {{"long lines", kLongLines}, {"blank verse", kBlankVerse}, {"hexameters", kHexameters},
                     {"free verse in lower case", kFreeVerse}};
        for (const auto& [name, poem] : poems) {
            const QList<std::pair<QString, Poem>> three{{"I", poem}, {"II", poem}, {"III", poem}};
            QTest::addRow("%s", name) << versesOf(three, true) << true;
            QTest::addRow("%s, no blank lines", name) << versesOf(three, false) << false;
        }
    }
    void verseOfAnyWidthKeepsItsLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        const QList<std::pair<QString, bool>> shown = shownLines(blocksOf(text));
        const QStringList lines = text.split(u'\n');
        QStringList expected;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines.at(i).isEmpty())
                expected.append(lines.at(i));
        }
        QStringList texts;
        for (const auto& [line, apart] : shown)
            texts.append(line);
        QCOMPARE(texts, expected);
        if (!blank)
            return;
        // A stanza, a title or a poem starts where a blank line stood, and nowhere else.
        qsizetype k = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines.at(i).isEmpty())
                continue;
            QVERIFY2(shown.at(k).second == (i == 0 || lines.at(i - 1).isEmpty()), qPrintable(lines.at(i)));
            ++k;
        }
    }

    // Long verse lines wrapped with a hanging indent, as printed editions of long-line poetry set
    // them, read as one line each; verse whose even lines are indented keeps them as lines of their
    // own. Stanzas stay apart either way.
    void wrappedAndIndentedVerseKeepsItsLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<bool>>("starts");
        for (const auto& [name, width] : {std::pair<const char*, int>{"hanging at 50", 50}, {"hanging at 66", 66}}) {
            QString text;
            QStringList lines;
            QList<bool> starts;
            for (const Poem& poem : {kLongLines, kHexameters, kLongLines, kBlankVerse}) {
                for (const QStringList& stanza : poem) {
                    for (const QString& line : stanza) {
                        const QStringList parts = Wrapper{width}.lines(line);
                        text += parts.first() + u'\n';
                        for (const QString& part : Wrapper{width - 6}.lines(parts.mid(1).join(u' ')))
                            text += part.isEmpty() ? QString() : QStringLiteral("      ") + part + u'\n';
                        starts.append(&line == &stanza.first());
                        lines.append(line);
                    }
                    text += u'\n';
                }
            }
            QTest::addRow("%s", name) << text << lines << starts;
        }
        QString text;
        QStringList lines;
        QList<bool> starts;
        for (const Poem& poem : {kBlankVerse, kHexameters, kFreeVerse, kLongLines}) {
            for (const QStringList& stanza : poem) {
                for (qsizetype i = 0; i < stanza.size(); ++i) {
                    const QString line = (i % 2 == 1 ? QStringLiteral("    ") : QString()) + stanza.at(i);
                    text += line + u'\n';
                    lines.append(line);
                    starts.append(i == 0);
                }
                text += u'\n';
            }
        }
        QTest::addRow("even lines indented") << text << lines << starts;
    }
    void wrappedAndIndentedVerseKeepsItsLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QList<bool>, starts);
        QStringList texts;
        QList<bool> apart;
        for (const auto& [line, first] : shownLines(blocksOf(text))) {
            texts.append(line);
            apart.append(first);
        }
        QCOMPARE(texts, lines);
        QCOMPARE(apart, starts);
    }

    // Prose wrapped by a wrapper that balances its lines (as fmt and par do), cut hard at the width
    // (fold without -s), wrapped with hyphenated line ends, or Chinese broken every 35 characters,
    // gives back its paragraphs word for word: no space put into a cut word or between Chinese
    // characters, a hyphen dropped where it split a word and kept where it joins a compound.
    void otherWrappersGiveTheirParagraphs_data()
    {
        QTest::addColumn<QStringList>("paragraphs");
        QTest::addColumn<QString>("text");
        enum Kind { Balanced, HardCut, Hyphenated, Chinese };
        const struct {
            const char* name;
            Kind kind;
            int width;
            bool blank;
            QString indent;
        } rows[] = {
            {"balanced at 50, blank lines", Balanced, 50, true, {}},
            {"balanced at 66", Balanced, 66, false, {}},
            {"cut at 72, blank lines", HardCut, 72, true, {}},
            {"cut at 72", HardCut, 72, false, {}},
            {"hyphenated at 60, blank lines", Hyphenated, 60, true, {}},
            {"hyphenated at 60", Hyphenated, 60, false, {}},
            {"Chinese every 35, blank lines", Chinese, 35, true, {}},
            {"Chinese every 35", Chinese, 35, false, {}},
            {"Chinese every 20, indented", Chinese, 20, false, QStringLiteral("\u3000\u3000")},
        };
        QStringList english = kEnglishSentences;
        english << QStringLiteral("The fore-topmast went by the board in the night, and the well-known sound of splitting timber woke everyone.")
                << QStringLiteral("By morning the south-west wind had dropped, and the fore-topmast lay in the well-known tangle of rope and canvas.");
        for (const auto& row : rows) {
            const QStringList& sentences = row.kind == Chinese ? kChineseSentences : english;
            const auto linesOf = [&row](const QString& paragraph) {
                switch (row.kind) {
                case Balanced:
                    return balancedLines(paragraph, row.width);
                case HardCut:
                    return hardCutLines(paragraph, row.width);
                case Hyphenated:
                    return hyphenatedLines(paragraph, row.width);
                case Chinese:
                    return hardCutLines(row.indent + paragraph, row.width);
                }
                return QStringList();
            };
            // Without blank lines a paragraph's last line must show that it ends: shorter than a
            // cut, or with room for the next two words. Short sentences are added until it does.
            const auto ends = [&](const QString& paragraph, const QString& next) {
                const QString last = linesOf(paragraph).last();
                if (row.blank)
                    return true;
                if (row.kind == HardCut || row.kind == Chinese)
                    return last.size() < row.width;
                const QStringList words = next.split(QLatin1Char(' '));
                return last.size() + 1 + words.at(0).size() + 1 + words.at(1).size() <= row.width;
            };
            QStringList paragraphs;
            for (int k = 0; k < 30; ++k) {
                QStringList chosen;
                for (int j = 0; j <= k % 4; ++j)
                    chosen.append(sentences.at((k * 5 + j * 3) % sentences.size()));
                paragraphs.append(chosen.join(row.kind == Chinese ? QString() : QStringLiteral(" ")));
            }
            for (int k = 0; k + 1 < paragraphs.size(); ++k) {
                for (int f = 0; f < 12 && !ends(paragraphs.at(k), paragraphs.at(k + 1)); ++f)
                    paragraphs[k] += (row.kind == Chinese ? QString() : QStringLiteral(" ")) + sentences.at(f % sentences.size());
                QVERIFY2(ends(paragraphs.at(k), paragraphs.at(k + 1)), "no paragraph end found for the fixture");
            }
            QString text;
            for (const QString& paragraph : std::as_const(paragraphs))
                text += linesOf(paragraph).join(u'\n') + (row.blank ? QStringLiteral("\n\n") : QStringLiteral("\n"));
            QTest::addRow("%s", row.name) << paragraphs << text;
        }
    }
    void otherWrappersGiveTheirParagraphs()
    {
        QFETCH(QStringList, paragraphs);
        QFETCH(QString, text);
        QCOMPARE(blocksOf(text), paragraphs);
    }

    // In wrapped prose, a quotation indented and wrapped narrower is one paragraph, a heading right
    // above its paragraph stands apart from it, and blank lines below a title set it apart.
    void quotationsAndHeadingsStandApart()
    {
        QStringList paragraphs;
        for (int k = 0; k < 6; ++k) {
            QStringList chosen;
            for (int j = 0; j < 3; ++j)
                chosen.append(kEnglishSentences.at((k * 5 + j * 3) % kEnglishSentences.size()));
            paragraphs.append(chosen.join(QLatin1Char(' ')));
        }
        const Wrapper text70{70};
        const Wrapper quote60{60};
        QString text = QStringLiteral("THE MILL\n\n\n");
        for (int k = 0; k < 2; ++k)
            text += text70.lines(paragraphs.at(k)).join(u'\n') + QStringLiteral("\n\n");
        for (const QString& line : quote60.lines(paragraphs.at(2)))
            text += QStringLiteral("    ") + line + u'\n';
        text += u'\n';
        text += QStringLiteral("DESCRIPTION\n") + text70.lines(paragraphs.at(3)).join(u'\n') + QStringLiteral("\n\n");
        for (int k = 4; k < 6; ++k)
            text += text70.lines(paragraphs.at(k)).join(u'\n') + QStringLiteral("\n\n");
        QStringList expected{QStringLiteral("THE MILL"), QStringLiteral("~")};
        expected << paragraphs.mid(0, 3) << QStringLiteral("DESCRIPTION") << paragraphs.mid(3);
        QCOMPARE(blocksOf(text), expected);
    }

    // Prose hard-wrapped at any width, by a greedy wrapper counting characters or bytes, with or
    // without the white space fold -s leaves, with or without blank lines, gives back its
    // paragraphs: one whose last line is long still ends where the next word would have fit.
    void wrappedProseGivesItsParagraphs_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("bytes");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<bool>("trailing");
        QTest::addColumn<bool>("blank");
        for (int width : {40, 55, 70, 80}) {
            for (bool blank : {false, true}) {
                QTest::addRow("English at %d, editor%s", width, blank ? ", blank lines" : "")
                    << kEnglishSentences << width << false << false << false << blank;
                QTest::addRow("English at %d, fold -s%s", width, blank ? ", blank lines" : "")
                    << kEnglishSentences << width << false << true << true << blank;
                QTest::addRow("English at %d, fold -s stripped%s", width, blank ? ", blank lines" : "")
                    << kEnglishSentences << width << false << true << false << blank;
                QTest::addRow("Russian at %d, editor%s", width, blank ? ", blank lines" : "")
                    << kRussianSentences << width << false << false << false << blank;
                // GNU fold counts bytes: 40 of them hold too few Russian words to say much.
                if (width < 55)
                    continue;
                QTest::addRow("Russian at %d bytes, fold -s%s", width, blank ? ", blank lines" : "")
                    << kRussianSentences << width << true << true << true << blank;
                QTest::addRow("Russian at %d bytes, fold -s stripped%s", width, blank ? ", blank lines" : "")
                    << kRussianSentences << width << true << true << false << blank;
            }
        }
    }
    void wrappedProseGivesItsParagraphs()
    {
        QFETCH(QStringList, sentences);
        QFETCH(int, width);
        QFETCH(bool, bytes);
        QFETCH(bool, fold);
        QFETCH(bool, trailing);
        QFETCH(bool, blank);
        const Wrapper wrapper{width, bytes, fold, trailing};
        int near = 0;
        const QStringList paragraphs = paragraphsFor(sentences, wrapper, 30, near);
        QCOMPARE(paragraphs.size(), 30);
        QVERIFY2(near >= 2, "too few long last lines to show the rule");
        QString text;
        for (const QString& paragraph : paragraphs)
            text += wrapper.lines(paragraph).join(u'\n') + (blank ? QStringLiteral("\n\n") : QStringLiteral("\n"));
        QCOMPARE(blocksOf(text), paragraphs);
    }

    // Books with one paragraph per line often leave blank lines around chapter titles only: their
    // lines stay apart instead of melting into one giant paragraph; a hard-wrapped block is one
    // paragraph, cut into pieces of whole words only past 16 budgets.
    void blockOfParagraphLinesKeepsItsLines_data()
    {
        QTest::addColumn<int>("lineLength");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("paragraphCount");
        QTest::newRow("hard-wrapped paragraph") << 70 << 20 << 1;
        QTest::newRow("lines longer than any wrap width") << 300 << 3 << 3;
        QTest::newRow("paragraph longer than sixteen budgets") << 60 << 200 << 9;
    }
    void blockOfParagraphLinesKeepsItsLines()
    {
        QFETCH(int, lineLength);
        QFETCH(int, lineCount);
        QFETCH(int, paragraphCount);
        const QString line = QString(lineLength, QLatin1Char('x'));
        QStringList lines;
        for (int i = 0; i < lineCount; ++i)
            lines.append(line);
        QStringList paragraphs = paragraphsOf(QStringLiteral("Title\n\n") + lines.join(QLatin1Char('\n')));
        QCOMPARE(paragraphs.size(), 1 + paragraphCount);
        QCOMPARE(paragraphs.takeFirst(), QStringLiteral("Title"));
        const QString separator = paragraphCount == lineCount ? QStringLiteral(" ") : QString();
        QCOMPARE(paragraphs.join(separator), lines.join(QLatin1Char(' ')));
    }

    // A line far longer than a chunk is cut into pieces near the budget, at sentence ends where it
    // has them; nothing is lost and nothing is cut inside a surrogate pair.
    void longLineIsCut_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("pieceEnd");
        QTest::newRow("sentences") << repeated(QStringLiteral("Some words make a sentence. "), 100000).trimmed()
                                   << QStringLiteral(".");
        QTest::newRow("ideographic sentences") << repeated(QStringLiteral("昔々ある所にお爺さんが住んでいました。"), 100000)
                                               << QStringLiteral("。");
        QTest::newRow("words without sentence ends") << repeated(QStringLiteral("word "), 100000).trimmed() << QString();
        QTest::newRow("no spaces at all") << QString(100000, QLatin1Char('x')) << QString();
        QTest::newRow("surrogate pairs") << repeated(QStringLiteral("😀"), 100000) << QString();
    }
    void longLineIsCut()
    {
        QFETCH(QString, line);
        QFETCH(QString, pieceEnd);
        const QStringList pieces = paragraphsOf(line);
        QVERIFY(pieces.size() > 100);
        QCOMPARE(pieces.join(QString()), line);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QString& piece = pieces.at(i);
            QVERIFY(piece.size() <= PlainTextParagraphs::longLineLength(kBudget));
            QVERIFY(!piece.front().isLowSurrogate());
            if (i + 1 < pieces.size()) {
                QVERIFY(piece.size() >= kBudget);
                if (!pieceEnd.isEmpty())
                    QVERIFY(piece.endsWith(pieceEnd));
            }
        }
    }

    // A caller counting what the blocks will cost stops the finder at the record it refuses: the
    // finding ends there (each section at most one record later) and no block is handed on. A
    // caller that refuses nothing gets the blocks it would get without counting.
    void refusedRecordStopsTheFinding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<int>("allowed");
        const QString formFeeds = repeated(QStringLiteral("word\f"), 400000);
        const QString paragraphs = repeated(QStringLiteral("A short paragraph of prose.\n\n"), 600000);
        QTest::newRow("form feeds, refused") << formFeeds << false << 1000;
        QTest::newRow("form feeds side by side, refused") << formFeeds << true << 1000;
        QTest::newRow("paragraphs side by side, refused") << paragraphs << true << 1000;
        QTest::newRow("paragraphs side by side, all allowed") << paragraphs << true << -1;
        QTest::newRow("form feeds, all allowed") << formFeeds << false << -1;
    }
    void refusedRecordStopsTheFinding()
    {
        QFETCH(QString, text);
        QFETCH(bool, sideBySide);
        QFETCH(int, allowed);
        const PlainTextParagraphs::ForEach threads = [](qsizetype count, const std::function<void(qsizetype)>& job) {
            std::atomic<qsizetype> next{0};
            std::vector<std::thread> pool;
            for (int t = 0; t < 4; ++t) {
                pool.emplace_back([&] {
                    for (qsizetype k = next++; k < count; k = next++)
                        job(k);
                });
            }
            for (std::thread& thread : pool)
                thread.join();
        };
        const PlainTextParagraphs::ForEach forEach = sideBySide ? threads : PlainTextParagraphs::ForEach();
        std::atomic<int> told{0}, separated{0};
        QStringList blocks;
        int separators = 0;
        PlainTextParagraphs::split(
            text, kBudget,
            [&](const Block& block) {
                blocks.append(block.text);
                separators += block.kind == Block::Gap || block.kind == Block::Break;
            },
            forEach,
            [&told, &separated, allowed](bool before) {
                separated += before;
                return ++told <= allowed || allowed < 0;
            });
        if (allowed < 0) {
            // Each separator told of is handed on: what is counted for it is never more than it costs.
            QVERIFY(separated.load() <= separators);
            QCOMPARE(blocks, [&] {
                QStringList plain;
                PlainTextParagraphs::split(text, kBudget, [&plain](const Block& block) { plain.append(block.text); });
                return plain;
            }());
            QVERIFY(told.load() > 1000);
            return;
        }
        QVERIFY(blocks.isEmpty());
        // Sections hold 64 Ki characters: each that starts after the refusal records one.
        QVERIFY2(told.load() <= allowed + 1 + text.size() / 65536 + 1, qPrintable(QString::number(told.load())));
    }

    // The paragraphs of a book share the memory they were joined into: each outlives the text and
    // the finding, and a change to one, on any thread, changes none of the others.
    void paragraphsAreStringsOfTheirOwn()
    {
        QList<Block> blocks;
        QStringList expected;
        {
            QString text;
            for (int i = 0; i < 6000; ++i) { // past the size that takes huge pages
                const QString paragraph = QStringLiteral("Paragraph %1 is wrapped on three lines or so, "
                                                         "as the paragraphs of an old novel are.").arg(i).repeated(2);
                text += wrappedAt70(paragraph) + QLatin1Char('\n');
                expected.append(paragraph);
            }
            const auto onThreads = [](qsizetype count, const std::function<void(qsizetype)>& job) {
                std::vector<std::thread> threads;
                for (qsizetype k = 0; k < count; ++k)
                    threads.emplace_back(job, k);
                for (std::thread& thread : threads)
                    thread.join();
            };
            PlainTextParagraphs::split(text, kBudget, [&blocks](const Block& block) { blocks.append(block); }, onThreads);
            text.fill(u'x');
        }
        QCOMPARE(blocks.size(), expected.size());
        std::vector<std::thread> writers;
        for (qsizetype i = 0; i < blocks.size(); i += 2)
            writers.emplace_back([&blocks, i] { blocks[i].text.append(QStringLiteral(" And more.")); });
        for (qsizetype i = 1; i < blocks.size(); i += 2)
            blocks[i].text[0] = u'p';
        for (std::thread& writer : writers)
            writer.join();
        for (qsizetype i = 0; i < blocks.size(); ++i) {
            QString paragraph = expected.at(i);
            if (i % 2 == 0)
                paragraph += QStringLiteral(" And more.");
            else
                paragraph[0] = u'p';
            QCOMPARE(blocks.at(i).text, paragraph);
        }
    }

    void numbersAreNoSentenceEnds()
    {
        const QString line = repeated(QStringLiteral("3.14 "), 20000);
        for (const QString& piece : paragraphsOf(line))
            QVERIFY(!piece.endsWith(QLatin1String("3.")));
    }
};

QTEST_GUILESS_MAIN(TestPlainTextParagraphs)
#include "tst_plaintextparagraphs.moc"
