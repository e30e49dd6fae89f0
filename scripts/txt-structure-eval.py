#!/usr/bin/env python3
"""How well the plain-text reader finds the structure a text's author gave it.

A hand-run evaluation, not a test: it takes texts whose true structure is known (prose paragraphs,
verse lines and stanzas, headings, letters, lists, block quotes), writes them the ways a user meets
them (wrapped greedily at several widths, by GNU fmt and by par, cut hard by fold, with hyphenated
line ends, hanging and first-line indents, with and without blank lines, with CRLF line ends,
Chinese and Japanese wrapped every N characters), opens every variant through the real reader
(vellora-bench --dump-blocks) and prints, per family, how many paragraph and verse-line boundaries
were found and how many were invented, and how many words were joined wrongly at a line end.

Needs: python3, GNU coreutils (fmt, fold), par (Debian package "par"), iconv, and a built
vellora-bench. Reads the texts under CORPUS (default /work/shared/corpus/txt: Paradise Lost, the
Sonnets, Onegin, the Turgenev and Chekhov novels, the Kojiki) and the texts written for it in
scripts/structure-eval/.

    scripts/txt-structure-eval.py [--bench PATH] [--corpus DIR] [--keep DIR] [--only WORD] [--show N]

--keep writes the variants and the reader's blocks there; --only runs the families whose name holds
WORD; --show prints the first N boundaries each family got wrong, with their context.

Counting. Every text is a list of units (a paragraph, a heading, a verse line, a line of a list or a
letter's closing). Between two units of one stanza or list lies a line boundary; between any other
two, a paragraph boundary (a stanza break is one). The reader's units are its paragraphs and the lines
of its blocks laid out by hand. Boundaries are compared by their place in the text's visible letters
(white space and hyphens left out, so that a wrongly joined word does not shift the rest):
- paragraph boundary found: the reader starts a paragraph or a block there (not a line of a block);
- line boundary found: the reader starts a line, a paragraph or a block there;
- invented: a paragraph or block start where the text has no paragraph boundary, or a line start
  where it has no boundary at all (a wrapped line kept, or a verse line's continuation kept apart);
- per cent found is of the true boundaries of that kind, per cent invented of all true boundaries;
- unmarked (unmkd): paragraph boundaries the text shows no mark of (no blank line, no indent, and a
  last line as full as the wrapper leaves its other lines): only the words could tell them;
- word errors: a space put into a word or lost between two, a hyphen lost or kept wrongly, counted
  against the line ends the wrapper made inside units (joins).
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "structure-eval")
HYPHENS = "-\u2010\u00ad"

# ---------------------------------------------------------------------------------------------
# Documents: the true structure.


@dataclass
class Item:
    kind: str  # "para", "heading", "quote", "stanza", "lines"
    text: str = ""
    lines: list = field(default_factory=list)


def words_of(text):
    return text.split()


def read_markup(path, prose=None):
    """Blocks separated by blank lines: "= heading", "> quote paragraph", "| " stanza lines,
    "* " lines laid out by hand, "@N" N generated prose paragraphs, else a paragraph."""
    items = []
    with open(path, encoding="utf-8") as f:
        blocks = re.split(r"\n\s*\n", f.read().strip("\n"))
    for block in blocks:
        lines = block.split("\n")
        first = lines[0]
        if first.startswith("= "):
            items.append(Item("heading", first[2:]))
        elif first.startswith("@"):
            items.extend(Item("para", prose.next()) for _ in range(int(first[1:])))
        elif first.startswith("> "):
            items.append(Item("quote", " ".join(l[2:] for l in lines)))
        elif first.startswith("| "):
            items.append(Item("stanza", lines=[l[2:] for l in lines]))
        elif first.startswith("* "):
            items.append(Item("lines", lines=[l[2:] for l in lines]))
        else:
            items.append(Item("para", " ".join(lines)))
    return items


def read_verse(path):
    """Stanzas separated by blank lines; "= " lines are titles."""
    items = []
    with open(path, encoding="utf-8") as f:
        blocks = re.split(r"\n\s*\n", f.read().strip("\n"))
    for block in blocks:
        lines = block.split("\n")
        if lines[0].startswith("= "):
            items.append(Item("heading", lines[0][2:]))
            lines = lines[1:]
        if lines:
            items.append(Item("stanza", lines=lines))
    return items


def verse_of_lines(lines):
    """A text whose every line is a unit and whose blank lines part stanzas, as it stands; a line
    longer than anyone lays out by hand (120 columns) is a paragraph of prose (a note, a preface)."""
    items = []
    stanza = []
    for line in lines:
        if len(line.strip()) > 120:
            if stanza:
                items.append(Item("stanza", lines=stanza))
                stanza = []
            items.append(Item("para", line.strip()))
        elif line.strip():
            stanza.append(line.rstrip())
        elif stanza:
            items.append(Item("stanza", lines=stanza))
            stanza = []
    if stanza:
        items.append(Item("stanza", lines=stanza))
    return items


class EnglishProse:
    """Paragraphs of one to seven sentences drawn, in a fixed order, from written sentences."""

    def __init__(self, seed=7):
        with open(os.path.join(TEXTS, "english-sentences.txt"), encoding="utf-8") as f:
            self.sentences = [l.strip() for l in f if l.strip()]
        self.random = random.Random(seed)

    def next(self):
        count = self.random.choice([1, 2, 3, 3, 4, 4, 5, 6, 7])
        return " ".join(self.random.choice(self.sentences) for _ in range(count))

    def paragraphs(self, count):
        return [Item("para", self.next()) for _ in range(count)]


def corpus_file(corpus, name, encoding="utf-8"):
    with open(os.path.join(corpus, name), "rb") as f:
        data = f.read()
    text = data.decode(encoding)
    return text.lstrip("\ufeff").replace("\r\n", "\n").replace("\r", "\n")


def russian_paragraphs(corpus, name, encoding, limit):
    lines = [l.strip() for l in corpus_file(corpus, name, encoding).split("\n")]
    paragraphs = [l for l in lines if len(l) > 1]
    return [Item("para", p) for p in paragraphs[:limit]]


def japanese_paragraphs(corpus):
    text = corpus_file(corpus, "inquisitor-kojiki.sjis.txt", "cp932")
    paragraphs = []
    for line in text.split("\n"):
        if line.startswith("\u3000") and len(line) > 20 and "［＃" not in line:
            paragraphs.append(line.strip("\u3000 "))
    return [Item("para", p) for p in paragraphs]


def chinese_paragraphs():
    with open(os.path.join(TEXTS, "chinese-prose.txt"), encoding="utf-8") as f:
        return [Item("para", l.strip()) for l in f if l.strip()]


def body_between(text, start, end):
    lines = text.split("\n")
    first = next(i for i, l in enumerate(lines) if l.strip() == start)
    last = next(i for i, l in enumerate(lines) if i > first and l.strip().startswith(end))
    return lines[first:last]


# ---------------------------------------------------------------------------------------------
# Wrappers: each turns a paragraph's text into lines, given the room.


def greedy(text, width, first_indent=0, rest_indent=0):
    lines, line = [], " " * first_indent
    for word in words_of(text):
        if line.strip() and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = " " * rest_indent + word
        else:
            line = line + " " + word if line.strip() else line + word
    lines.append(line)
    return lines


def vowel(c):
    return c.lower() in "aeiouyаеёиоуыэюяäöü"


def hyphen_point(word, room):
    """Where a hyphenating wrapper splits the word so that its head and a hyphen fit the room: after
    a vowel followed by a consonant, at least two letters before and three after; a compound at its
    own hyphen. None when no split fits."""
    best = None
    for k in range(2, len(word) - 2):
        if k + 1 > room:
            break
        head, tail = word[:k], word[k:]
        if head.endswith("-") and k <= room:
            best = (k, True)
        elif head.isalpha() and tail.isalpha() and vowel(head[-1]) and not vowel(tail[0]):
            best = (k, False)
    return best


def hyphenating(text, width):
    lines, line = [], ""
    for word in words_of(text):
        while True:
            gap = 1 if line else 0
            if len(line) + gap + len(word) <= width:
                line = line + " " * gap + word
                break
            point = hyphen_point(word, width - len(line) - gap - 1) if len(word) >= 6 else None
            if point and line:
                k, compound = point
                head = word[:k] if compound else word[:k] + "-"
                lines.append(line + " " + head)
                word = word[k:]
                line = ""
                continue
            if line:
                lines.append(line)
                line = ""
                continue
            line = word
            break
    lines.append(line)
    return lines


def hard_fold(text, width):
    """fold without -s: every line cut at the width, in words or not."""
    return [text[i:i + width] for i in range(0, len(text), width)] or [""]


def run_tool(command, paragraphs, env=None):
    """Runs fmt or par over the paragraphs, blank lines between them, and gives back each one's lines."""
    data = "\n\n".join(paragraphs) + "\n"
    out = subprocess.run(command, input=data.encode(), stdout=subprocess.PIPE, check=True, env=env).stdout.decode()
    result = [block.split("\n") for block in re.split(r"\n\n+", out.strip("\n"))]
    if len(result) != len(paragraphs):
        raise RuntimeError("%s gave %d paragraphs for %d" % (command, len(result), len(paragraphs)))
    return result


def real_fold(paragraphs, width):
    data = "\n".join(paragraphs) + "\n"
    out = subprocess.run(["fold", "-w", str(width)], input=data.encode(), stdout=subprocess.PIPE, check=True)
    # fold cuts each input line alone: the paragraphs come back in order, each in several lines.
    result, lines = [], out.stdout.decode().split("\n")
    k = 0
    for paragraph in paragraphs:
        got, length = [], 0
        while length < len(paragraph):
            got.append(lines[k])
            length += len(lines[k])
            k += 1
        result.append(got)
    return result


# ---------------------------------------------------------------------------------------------
# Styles: how a document is written out.


@dataclass
class Style:
    name: str
    wrap: str = "greedy"  # greedy, fmt, par, fold, foldreal, folds, hyphen, cjk, none
    width: int = 72
    blank: bool = True  # blank lines between blocks
    indent: int = 0  # first-line indent of paragraphs
    hang: int = 0  # indent of a paragraph's lines after its first
    crlf: bool = False
    verse_hang: int = 0  # verse lines longer than verse_width wrapped, the rest indented this much
    verse_width: int = 0
    even_indent: int = 0  # every second line of a stanza indented this much
    quote_indent: int = 4
    blank_after_title: int = 1  # blank lines after a heading


def wrapped_paragraphs(style, texts):
    if not texts:
        return []
    if style.wrap == "fmt":
        return run_tool(["fmt", "-w", str(style.width)], texts)
    if style.wrap == "par":
        env = dict(os.environ)
        env.pop("PARINIT", None)
        return run_tool(["par", str(style.width)], [" " * style.indent + t for t in texts], env)
    if style.wrap == "foldreal":
        return real_fold(texts, style.width)
    out = []
    for text in texts:
        if style.wrap == "greedy":
            out.append(greedy(text, style.width, style.indent, style.hang))
        elif style.wrap == "hyphen":
            out.append(hyphenating(text, style.width))
        elif style.wrap in ("fold", "cjk"):
            out.append(hard_fold(text, style.width))
        elif style.wrap == "folds":
            lines = greedy(text, style.width - 1)
            out.append([l + " " for l in lines[:-1]] + lines[-1:])
        else:
            out.append([text])
    return out


def indent_lines(lines, first, rest):
    return [" " * first + lines[0].lstrip(" ")] + [" " * rest + l.lstrip(" ") for l in lines[1:]]


def hang_verse(line, width, hang):
    lines = greedy(line, width) if width > 0 else [line]
    if len(lines) == 1:
        return [line]
    return lines[:1] + [" " * hang + l for l in greedy(" ".join(lines[1:]), width - hang)]


@dataclass
class Written:
    text: str
    truth_units: list  # (text, kind of the boundary before it: "L" or "P")
    joins: int  # line ends the wrapper made inside units
    unmarked: int = 0  # paragraph boundaries the text shows no mark of


def is_full(last, following, style):
    """Whether a paragraph's last line looks like a line its wrapper broke: nothing but the words
    could tell that the paragraph ends there."""
    if style.wrap in ("fold", "foldreal", "cjk"):
        return len(last) == style.width
    words = following.split()
    room = style.width - len(last.rstrip()) - 1 - (len(words[0]) if words else 0)
    if style.wrap in ("fmt", "par"):
        return room < (style.width + 9) // 10  # these leave up to a tenth of the width
    return room < 0


def write(items, style):
    """The document as the style writes it, with its units."""
    prose_texts = [it.text for it in items if it.kind in ("para", "quote")]
    # The quotes are wrapped narrower, by the same wrapper, and indented.
    paras = [it.text for it in items if it.kind == "para"]
    quotes = [it.text for it in items if it.kind == "quote"]
    wrapped_p = iter(wrapped_paragraphs(style, paras))
    quote_style = Style(**{**style.__dict__, "width": max(20, style.width - 2 * style.quote_indent), "indent": 0, "hang": 0})
    wrapped_q = iter(wrapped_paragraphs(quote_style, quotes))
    del prose_texts
    out = []  # lines
    units = []
    joins = 0
    unmarked = 0
    previous = None
    for item in items:
        kind_before = "P"
        verse_like = ("stanza", "heading")
        if previous is not None and not style.blank and previous.kind in verse_like and item.kind in verse_like:
            kind_before = "L"  # without blank lines nothing parts two stanzas, or a title from its poem
        if previous is not None and style.blank:
            out.append("")
            if previous.kind == "heading":
                out.extend([""] * (style.blank_after_title - 1))
        if item.kind == "para":
            lines = next(wrapped_p)
            if (previous is not None and previous.kind == "para" and not style.blank and not style.indent
                    and not style.hang and is_full(out[-1], lines[0], style)):
                unmarked += 1
            if style.wrap in ("foldreal", "hyphen", "folds", "fold") and (style.indent or style.hang):
                lines = indent_lines(lines, style.indent, style.hang)
            if style.wrap == "cjk" and style.indent:
                lines = ["\u3000" * (style.indent // 2) + lines[0].lstrip(" ")] + lines[1:]
            out.extend(lines)
            units.append((item.text, kind_before))
            joins += len(lines) - 1
        elif item.kind == "quote":
            lines = [" " * style.quote_indent + l.strip() for l in next(wrapped_q)]
            out.extend(lines)
            units.append((item.text, kind_before))
            joins += len(lines) - 1
        elif item.kind == "heading":
            out.append(item.text)
            units.append((item.text, kind_before))
        else:
            for k, line in enumerate(item.lines):
                shown = hang_verse(line, style.verse_width, style.verse_hang) if item.kind == "stanza" else [line]
                if style.even_indent and k % 2 == 1 and item.kind == "stanza":
                    shown = [" " * style.even_indent + l for l in shown]
                out.extend(shown)
                joins += len(shown) - 1
                units.append((line, kind_before if k == 0 else "L"))
        previous = item
    text = "\n".join(out) + "\n"
    if style.crlf:
        text = text.replace("\n", "\r\n")
    return Written(text, units, joins, unmarked)


# ---------------------------------------------------------------------------------------------
# Scoring.


class Stream:
    """A text's visible letters without white space or hyphens, and what stood between them."""

    def __init__(self):
        self.letters = []
        self.spaces = set()  # offsets a space stood before
        self.hyphens = {}  # offset: hyphens that stood before it
        self.bounds = {}  # offset: "L" or "P"

    def add_unit(self, text, kind):
        if self.letters:
            self.bounds[len(self.letters)] = kind
        space = False
        for c in text:
            if c.isspace():
                space = True
                continue
            if c in HYPHENS:
                self.hyphens[len(self.letters)] = self.hyphens.get(len(self.letters), 0) + 1
                continue
            if space and self.letters and len(self.letters) not in self.bounds:
                self.spaces.add(len(self.letters))
            space = False
            self.letters.append(c)


def stream_of_units(units):
    stream = Stream()
    for text, kind in units:
        stream.add_unit(text, kind)
    return stream


def reader_units(block_lines):
    """The reader's units. A paragraph or a block of lines cut for its length goes on in a block with
    no gap before it and no first-line indent: a paragraph's piece joins it, a block's piece starts
    a line."""
    units = []
    after = None  # the tag of the line before, None after a gap or a rule
    for line in block_lines:
        if line in ("~", "#"):
            after = None
            continue
        tag, text = line[:1], line[2:]
        if tag == "P" and after in ("P", ">"):
            units[-1] = (units[-1][0] + " " + text, units[-1][1])
        elif tag == "L" and after in ("L", "|"):
            units.append((text, "L"))
        else:
            units.append((text, "L" if tag == "|" else "P"))
        after = tag
    return units


@dataclass
class Score:
    true_p: int = 0
    found_p: int = 0
    invented_p: int = 0
    true_l: int = 0
    found_l: int = 0
    invented_l: int = 0
    space_errors: int = 0
    hyphen_errors: int = 0
    joins: int = 0
    unmarked: int = 0
    mismatched: int = 0  # texts whose letters the reader changed
    wrong: list = field(default_factory=list)

    def add(self, other):
        for name in ("true_p", "found_p", "invented_p", "true_l", "found_l", "invented_l",
                     "space_errors", "hyphen_errors", "joins", "unmarked", "mismatched"):
            setattr(self, name, getattr(self, name) + getattr(other, name))
        self.wrong.extend(other.wrong)


def context(letters, offset):
    return "".join(letters[max(0, offset - 25):offset]) + " ‖ " + "".join(letters[offset:offset + 25])


def score(written, block_lines, label):
    truth = stream_of_units(written.truth_units)
    got = stream_of_units(reader_units(block_lines))
    s = Score(joins=written.joins, unmarked=written.unmarked)
    if truth.letters != got.letters:
        s.mismatched = 1
        at = next((i for i, (a, b) in enumerate(zip(truth.letters, got.letters)) if a != b),
                  min(len(truth.letters), len(got.letters)))
        s.wrong.append("%s: letters differ at %d: %s / %s" % (label, at, context(truth.letters, at), context(got.letters, at)))
        return s
    for offset, kind in truth.bounds.items():
        found = got.bounds.get(offset)
        if kind == "P":
            s.true_p += 1
            if found == "P":
                s.found_p += 1
            else:
                s.wrong.append("%s: paragraph missed (%s): %s" % (label, found or "joined", context(truth.letters, offset)))
        else:
            s.true_l += 1
            if found:
                s.found_l += 1
            else:
                s.wrong.append("%s: line missed: %s" % (label, context(truth.letters, offset)))
    for offset, kind in got.bounds.items():
        true = truth.bounds.get(offset)
        if kind == "P" and true != "P":
            s.invented_p += 1
            s.wrong.append("%s: paragraph invented (%s): %s" % (label, true or "inside", context(truth.letters, offset)))
        elif kind == "L" and not true:
            s.invented_l += 1
            s.wrong.append("%s: line invented: %s" % (label, context(truth.letters, offset)))
    bounds = set(truth.bounds) | set(got.bounds)
    spaces = (truth.spaces ^ got.spaces) - bounds
    s.space_errors = len(spaces)
    for offset in sorted(spaces)[:3]:
        s.wrong.append("%s: space %s: %s" % (label, "lost" if offset in truth.spaces else "put in", context(truth.letters, offset)))
    hyphen_offsets = set(truth.hyphens) | set(got.hyphens)
    bad = [o for o in hyphen_offsets if truth.hyphens.get(o, 0) != got.hyphens.get(o, 0)]
    s.hyphen_errors = len(bad)
    for offset in sorted(bad)[:3]:
        s.wrong.append("%s: hyphen %s: %s" % (label, "lost" if truth.hyphens.get(offset, 0) > got.hyphens.get(offset, 0) else "kept",
                                               context(truth.letters, offset)))
    return s


# ---------------------------------------------------------------------------------------------
# Families.


def families(corpus):
    english = EnglishProse()
    en = [Item("heading", "THE ISLAND")] + english.paragraphs(160)
    en_dialogue = english.paragraphs(60)
    ru = [Item("heading", "Отцы и дети")] + russian_paragraphs(corpus, "ruslit-turgenev-otcy-i-deti.utf8.txt", "utf-8", 700)
    ru2 = russian_paragraphs(corpus, "ruslit-chekhov-anna-na-shee.CONVERTED-koi8r.txt", "koi8-r", 400)
    prose = [("en", en), ("en2", en_dialogue), ("ru", ru), ("ru2", ru2)]
    ja = japanese_paragraphs(corpus)
    zh = chinese_paragraphs()

    paradise = corpus_file(corpus, "gutenberg-20-paradise-lost.txt")
    paradise_body = body_between(paradise, "BOOK I.", "THE END.")
    sonnets = corpus_file(corpus, "gutenberg-1041-shakespeare-sonnets.txt")
    sonnets_body = body_between(sonnets, "THE SONNETS", "End of Project Gutenberg")
    onegin = corpus_file(corpus, "ruslit-pushkin-evgeniy-onegin.CONVERTED-utf16le-bom.txt", "utf-16")
    real_verse = [("paradise", verse_of_lines(paradise_body)), ("sonnets", verse_of_lines(sonnets_body)),
                  ("onegin", verse_of_lines(onegin.split("\n")))]
    written = {name: read_verse(os.path.join(TEXTS, "verse-%s.txt" % name))
               for name in ("long-lines", "free", "blank", "german")}
    written_verse = list(written.items())
    mixed = [("mixed%d" % k, read_markup(os.path.join(TEXTS, "mixed.txt"), EnglishProse(seed=k))) for k in range(4)]

    f = []

    def family(name, docs, styles):
        f.append((name, [(doc_name, items, style) for doc_name, items in docs for style in styles]))

    for width in (40, 55, 66, 72, 80, 100):
        family("prose greedy %d, blank lines" % width, prose, [Style("g%d" % width, width=width)])
        family("prose greedy %d, no blank lines" % width, prose, [Style("g%dn" % width, width=width, blank=False)])
    family("prose greedy, first-line indent", prose,
           [Style("i%d" % w, width=w, blank=False, indent=i) for w, i in ((60, 2), (72, 4), (80, 8))])
    family("prose greedy, indent and blank lines", prose, [Style("ib72", width=72, indent=4)])
    family("prose hanging indent", prose,
           [Style("h72", width=72, hang=4), Style("h72n", width=72, hang=4, blank=False), Style("h60n", width=60, hang=2, blank=False)])
    family("prose fmt -w 50, blank lines", prose, [Style("fmt50", wrap="fmt", width=50)])
    family("prose fmt -w 66, no blank lines", prose, [Style("fmt66n", wrap="fmt", width=66, blank=False)])
    family("prose fmt -w 72/60, par 72 indented", prose, [Style("fmt72", wrap="fmt", width=72), Style("fmt60n", wrap="fmt", width=60, blank=False),
                                               Style("par72i", wrap="par", width=72, blank=False, indent=4)])
    family("prose par 60/72", prose, [Style("par60", wrap="par", width=60), Style("par72n", wrap="par", width=72, blank=False)])
    family("prose fold -w 72 (cut words)", prose,
           [Style("fold72", wrap="fold", width=72), Style("fold72n", wrap="fold", width=72, blank=False)])
    family("prose fold -w 60 (cut words, real fold)", [("en", en), ("en2", en_dialogue)],
           [Style("rfold60", wrap="foldreal", width=60), Style("rfold60n", wrap="foldreal", width=60, blank=False)])
    family("prose fold -s -w 72", prose, [Style("folds72", wrap="folds", width=72), Style("folds72n", wrap="folds", width=72, blank=False)])
    family("prose hyphenated line ends", prose,
           [Style("hy60", wrap="hyphen", width=60), Style("hy72n", wrap="hyphen", width=72, blank=False)])
    family("prose CRLF", prose, [Style("crlf72", width=72, crlf=True), Style("crlf66n", width=66, blank=False, crlf=True)])
    family("CJK every N characters", [("ja", ja), ("zh", zh)],
           [Style("cjk35", wrap="cjk", width=35), Style("cjk35n", wrap="cjk", width=35, blank=False),
            Style("cjk20i", wrap="cjk", width=20, blank=False, indent=4), Style("cjk35crlf", wrap="cjk", width=35, crlf=True)])
    family("verse: Paradise Lost, Sonnets, Onegin", real_verse, [Style("asis", wrap="none"), Style("crlf", wrap="none", crlf=True)])
    family("verse: real, no blank lines", real_verse, [Style("n", wrap="none", blank=False)])
    for name, items in written_verse:
        family("verse: %s" % name, [(name, items)],
               [Style("asis", wrap="none"), Style("n", wrap="none", blank=False), Style("crlf", wrap="none", crlf=True),
                Style("t3", wrap="none", blank_after_title=3)])
    family("verse: hanging-indent wrapped lines", [("paradise", real_verse[0][1][:300])] + [x for x in written_verse if x[0] in ("long-lines", "german")],
           [Style("vh40", wrap="none", verse_width=40, verse_hang=6), Style("vh60", wrap="none", verse_width=60, verse_hang=6),
            Style("vh66n", wrap="none", verse_width=66, verse_hang=4, blank=False)])
    family("verse: indented even lines", [("sonnets", real_verse[1][1][:200])] + written_verse,
           [Style("e2", wrap="none", even_indent=2), Style("e4n", wrap="none", even_indent=4, blank=False)])
    family("mixed: prose with verse, letters, lists, quotes, headings", mixed,
           [Style("g72", width=72), Style("g72n", width=72, blank=False), Style("fmt66", wrap="fmt", width=66),
            Style("i72", width=72, indent=4, blank=False)])
    return f


# ---------------------------------------------------------------------------------------------


def run_bench(bench, paths):
    out = subprocess.run([bench, "--dump-blocks"] + paths, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         check=True, env={**os.environ, "QT_HASH_SEED": "0"}).stdout.decode("utf-8")
    results, current = [], None
    for line in out.split("\n"):
        if line.startswith("file="):
            current = []
            results.append(current)
            if " ok=1 " not in line:
                raise RuntimeError("the reader failed: " + line)
        elif current is not None and line:
            current.append(line)
    if len(results) != len(paths):
        raise RuntimeError("the bench answered for %d of %d texts" % (len(results), len(paths)))
    return results


def percent(part, whole):
    return 100.0 * part / whole if whole else 100.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bench", default=os.path.join(HERE, "..", "build-release", "bench", "vellora-bench"))
    parser.add_argument("--corpus", default="/work/shared/corpus/txt")
    parser.add_argument("--keep")
    parser.add_argument("--only")
    parser.add_argument("--show", type=int, default=0)
    args = parser.parse_args()
    workdir = args.keep or tempfile.mkdtemp(prefix="txt-structure-")
    os.makedirs(workdir, exist_ok=True)
    rows = []
    total = Score()
    for name, variants in families(args.corpus):
        if args.only and args.only not in name:
            continue
        paths, written = [], []
        for doc_name, items, style in variants:
            w = write(items, style)
            path = os.path.join(workdir, re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-") + "--%s--%s.txt" % (doc_name, style.name))
            with open(path, "wb") as out:
                out.write(w.text.encode("utf-8"))
            paths.append(path)
            written.append(w)
        family_score = Score()
        for path, w, blocks in zip(paths, written, run_bench(args.bench, paths)):
            if args.keep:
                with open(path + ".blocks", "w", encoding="utf-8") as out:
                    out.write("\n".join(blocks) + "\n")
            family_score.add(score(w, blocks, os.path.basename(path)))
        rows.append((name, family_score))
        total.add(family_score)
    print("%-58s %7s %6s %7s %7s %7s %7s %7s %6s %6s %6s" % ("family", "para", "unmkd", "found%", "inv%", "lines", "found%",
                                                              "inv%", "joins", "space", "hyph"))
    for name, s in rows:
        whole = s.true_p + s.true_l
        print("%-58s %7d %6d %7.2f %7.2f %7d %7.2f %7.2f %6d %6d %6d%s" % (
            name, s.true_p, s.unmarked, percent(s.found_p, s.true_p), percent(s.invented_p, whole) if whole else 0,
            s.true_l, percent(s.found_l, s.true_l), percent(s.invented_l, whole) if whole else 0,
            s.joins, s.space_errors, s.hyphen_errors, "  (%d texts changed)" % s.mismatched if s.mismatched else ""))
        for line in s.wrong[:args.show]:
            print("    " + line)
    print("texts in", workdir if args.keep else "(removed)")
    if not args.keep:
        for entry in os.listdir(workdir):
            os.remove(os.path.join(workdir, entry))
        os.rmdir(workdir)


if __name__ == "__main__":
    main()
