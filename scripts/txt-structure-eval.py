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
vellora-bench. Reads the texts under CORPUS (default /work/shared/corpus/txt: Paradise Lost and the
Project Gutenberg licence at its end, the Sonnets, Onegin, the Turgenev and Chekhov novels, the
Kojiki), the first chapters of Moby-Dick and of the Holmes stories from the EPUBs beside it
(CORPUS/../epub: real English paragraphs with their dialogue and headings, the Holmes written with
straight quotes and "--" as Project Gutenberg's plain texts are), and the texts written for it in
scripts/structure-eval/.

    scripts/txt-structure-eval.py [--bench PATH] [--corpus DIR] [--keep DIR] [--only WORD] [--show N]

--keep writes the variants and the reader's blocks there; --only runs the families whose name holds
WORD; --show prints the first N boundaries each family got wrong, with their context.

Counting. Every text is a list of units (a paragraph, a heading, a verse line, a line of a list or a
letter's closing). Between two units of one stanza or list lies a line boundary; between any other
two, a paragraph boundary (a stanza break is one); between a note's number and its text on the next
line, a boundary that may be kept or not. The reader's units are its paragraphs and the lines
of its blocks laid out by hand. Boundaries are compared by their place in the text's visible letters
(white space and hyphens left out, so that a wrongly joined word does not shift the rest):
- paragraph boundary found: the reader starts a paragraph or a block there, or a line of a block
  laid out by hand (a reader sees a run of one-line paragraphs kept as lines apart all the same; asL
  counts these), but for a stanza break, which only a paragraph or a block start keeps;
- line boundary found: the reader starts a line, a paragraph or a block there;
- invented: a paragraph or block start where the text has no paragraph boundary, or a line start
  where it has no boundary at all (a wrapped line kept, or a verse line's continuation kept apart);
- per cent found is of the true boundaries of that kind, per cent invented of all true boundaries;
- unmarked (unmkd): paragraph boundaries the text shows no mark of (no blank line, no indent, and a
  last line as full as the wrapper leaves its other lines: a greedy wrapper would not have put the
  next word on it, a hard cut stopped it at the width, fmt and par leave all but one in a hundred of
  the lines they break inside paragraphs as short, in the UTF-8 bytes they count): only the words
  could tell them. marked% is the per cent found of the others, the headline found% of all;
- word errors: a space put into a word or lost between two, a hyphen lost or kept wrongly, counted
  against the line ends the wrapper made inside units (joins).
"""

import argparse
import html
import os
import random
import re
import subprocess
import sys
import tempfile
import zipfile
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
TEXTS = os.path.join(HERE, "structure-eval")
HYPHENS = "-\u2010\u00ad"

# ---------------------------------------------------------------------------------------------
# Documents: the true structure.


@dataclass
class Item:
    kind: str  # "para", "heading", "quote", "stanza", "lines", "note" (its number, and its text in lines)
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


def verse_of_lines(lines, notes=None):
    """A text whose every line is a unit and whose blank lines part stanzas, as it stands; a line
    longer than anyone lays out by hand (120 columns) is a paragraph of prose (a note, a preface),
    and so is every line below the heading notes, where a book's notes stand one to a line."""
    items = []
    stanza = []
    prose = False
    for line in lines:
        if prose and line.strip():
            if items[-1].kind == "note" and not items[-1].lines:
                items[-1].lines.append(line.strip())
            elif re.fullmatch(r"\d{1,3}", line.strip()):
                items.append(Item("note", line.strip()))
            else:
                items.append(Item("para", line.strip()))
        elif line.strip() == notes:
            prose = True
            if stanza:
                items.append(Item("stanza", lines=stanza))
                stanza = []
            items.append(Item("heading", notes))
        elif len(line.strip()) > 120:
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
    """Paragraphs of one to seven sentences drawn, in a fixed order, from written sentences. A
    sentence that opens with a quotation mark opens its paragraph, and no paragraph has two: in
    novels a new speaker's words start a paragraph (in Moby-Dick two in five paragraphs open with a
    quotation mark and one sentence in forty-five inside them does, in the Holmes stories nine in
    ten and one in thirteen)."""

    def __init__(self, seed=7):
        with open(os.path.join(TEXTS, "english-sentences.txt"), encoding="utf-8") as f:
            self.sentences = [l.strip() for l in f if l.strip()]
        self.random = random.Random(seed)

    def next(self):
        count = self.random.choice([1, 2, 3, 3, 4, 4, 5, 6, 7])
        drawn = [self.random.choice(self.sentences) for _ in range(count)]
        spoken = [s for s in drawn if s.startswith('"')][:1]
        return " ".join(spoken + [s for s in drawn if not s.startswith('"')])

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


def epub_items(path, names, limit, gutenberg_style=False):
    """The headings and paragraphs of the named chapters of an EPUB, in order, up to limit
    paragraphs: real English prose with its dialogue. A paragraph of a block quotation (a letter)
    is a quote. gutenberg_style writes the quotation marks and dashes as Project Gutenberg's plain
    texts do ("--" for a dash, straight quotes)."""
    items = []
    with zipfile.ZipFile(path) as book:
        for name in names:
            markup = book.read(name).decode("utf-8")
            quoted = set()
            for block in re.finditer(r"<blockquote.*?</blockquote>", markup, re.S):
                quoted.update(range(block.start(), block.end()))
            for element in re.finditer(r"<(p|h[1-6])(?:\s[^>]*)?>(.*?)</\1>", markup, re.S):
                text = html.unescape(re.sub(r"<[^>]+>", "", element.group(2)))
                text = " ".join(text.replace("\u2060", "").split())
                if gutenberg_style:
                    for a, b in (("\u2014", "--"), ("\u201c", '"'), ("\u201d", '"'), ("\u2018", "'"), ("\u2019", "'")):
                        text = text.replace(a, b)
                if not text:
                    continue
                if element.group(1) != "p":
                    items.append(Item("heading", text))
                    continue
                items.append(Item("quote" if element.start() in quoted else "para", text))
                if sum(1 for it in items if it.kind != "heading") >= limit:
                    return items
    return items


def license_paragraphs(text):
    """The paragraphs of the Project Gutenberg licence at a book's end: its blocks of three lines
    or more (the items of its lists among them), a block quotation where every line is indented,
    lines laid out by hand where each is short (a signature)."""
    tail = text[text.index("*** END OF"):]
    items = []
    for block in re.split(r"\n\s*\n", tail):
        lines = block.strip("\n").split("\n")
        if len(lines) >= 3 and all(len(l.strip()) < 40 for l in lines):
            items.append(Item("lines", lines=[l.strip() for l in lines]))  # a name and an address
        elif len(lines) >= 3:
            quote = all(l.startswith(" ") for l in lines)
            items.append(Item("quote" if quote else "para", " ".join(l.strip() for l in lines)))
    return items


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
            lines = greedy(text, style.width - 1, len(text) - len(text.lstrip(" ")))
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
    truth_units: list  # (text, kind of the boundary before it: "L" or "P", whether the text marks it)
    joins: int  # line ends the wrapper made inside units
    unmarked: int = 0  # paragraph boundaries the text shows no mark of


def shortest_broken(wrapped):
    """The length, in UTF-8 bytes as fmt and par count, that all but one in a hundred of the lines
    they broke inside paragraphs reach: the shortest line they leave in mid-paragraph."""
    lengths = sorted(len(l.rstrip().encode()) for lines in wrapped for l in lines[:-1])
    return lengths[len(lengths) // 100] if lengths else 0


def is_full(last, following, style, shortest):
    """Whether a paragraph's last line looks like a line its wrapper broke, so that nothing but the
    words could tell that the paragraph ends there: a greedy wrapper would not have put the next
    word on it (a hyphenating one no part of it either), a hard cut stopped it at the width, and
    fmt or par leave lines in mid-paragraph as short (shortest). fold -s marks every line it broke
    with the space it broke at."""
    if style.wrap in ("fold", "foldreal", "cjk"):
        return len(last) == style.width
    if style.wrap == "folds":
        return False
    if style.wrap in ("fmt", "par"):
        return len(last.rstrip().encode()) >= shortest
    words = following.split()
    word = words[0] if words else ""
    room = style.width - len(last.rstrip()) - 1
    if style.wrap == "hyphen" and len(word) >= 6 and hyphen_point(word, room - 1):
        return False
    return room < len(word)


def write(items, style):
    """The document as the style writes it, with its units."""
    prose_texts = [it.text for it in items if it.kind in ("para", "quote")]
    # The quotes are wrapped narrower, by the same wrapper, and indented.
    paras = [it.text for it in items if it.kind == "para"]
    quotes = [it.text for it in items if it.kind == "quote"]
    wrapped = wrapped_paragraphs(style, paras)
    shortest = shortest_broken(wrapped)
    para_index = 0
    # A quotation stands indented past the text's paragraph indents.
    quote_indent = max(style.indent, style.hang) + style.quote_indent
    if style.wrap in ("fold", "foldreal", "folds", "cjk"):
        # fold cuts the indented text at the full width, and only the first line keeps the indent.
        quote_style = Style(**{**style.__dict__, "indent": 0, "hang": 0})
        quoted = [" " * quote_indent + q for q in quotes]
    else:
        quote_style = Style(**{**style.__dict__, "width": max(20, style.width - 2 * style.quote_indent), "indent": 0, "hang": 0})
        quoted = quotes
    wrapped_quotes = wrapped_paragraphs(quote_style, quoted)
    shortest_quoted = shortest_broken(wrapped_quotes)
    wrapped_q = iter(wrapped_quotes)
    quote_index = 0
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
        # Below a paragraph's full last line, only a blank line marks what follows, or a hanging
        # indent, or for a paragraph its first-line indent; a quotation its own indent.
        first = {"para": lambda: wrapped[para_index][0], "heading": lambda: item.text,
                 "stanza": lambda: item.lines[0], "lines": lambda: item.lines[0]}.get(item.kind)
        marked = not (first and previous is not None and previous.kind == "para" and not style.blank and not style.hang
                      and not (style.indent and item.kind == "para") and is_full(out[-1], first(), style, shortest))
        if previous is not None and previous.kind == "quote" and item.kind == "quote" and not style.blank:
            # Nothing but the last line marks a quotation's paragraphs apart.
            last = out[-1] if quote_style.width == style.width else out[-1].strip()
            marked = not is_full(last, wrapped_quotes[quote_index][0], quote_style, shortest_quoted)
        unmarked += not marked
        if item.kind == "para":
            lines = wrapped[para_index]
            para_index += 1
            if style.wrap in ("foldreal", "hyphen", "folds", "fold") and (style.indent or style.hang):
                lines = indent_lines(lines, style.indent, style.hang)
            if style.wrap == "cjk" and style.indent:
                lines = ["\u3000" * (style.indent // 2) + lines[0].lstrip(" ")] + lines[1:]
            out.extend(lines)
            units.append((item.text, kind_before, marked))
            joins += len(lines) - 1
        elif item.kind == "quote":
            lines = next(wrapped_q)
            quote_index += 1
            if quote_style.width < style.width:
                lines = [" " * quote_indent + l.strip() for l in lines]
            out.extend(lines)
            units.append((item.text, kind_before, marked))
            joins += len(lines) - 1
        elif item.kind == "note":
            # A note's number stands on a line of its own above its text; where no blank line
            # parts them, it may go with the text or stand apart (a boundary counted neither way).
            out.extend([item.text, ""] + item.lines if style.blank else [item.text] + item.lines)
            units.extend([(item.text, kind_before, True), (item.lines[0], "P" if style.blank else "O", True)])
        elif item.kind == "heading":
            out.append(item.text)
            units.append((item.text, kind_before, marked))
        else:
            for k, line in enumerate(item.lines):
                shown = hang_verse(line, style.verse_width, style.verse_hang) if item.kind == "stanza" else [line]
                if style.even_indent and k % 2 == 1 and item.kind == "stanza":
                    shown = [" " * style.even_indent + l for l in shown]
                out.extend(shown)
                joins += len(shown) - 1
                units.append((line, kind_before if k == 0 else "L", marked or k > 0, item.kind == "stanza"))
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
        self.unmarked = set()  # offsets of paragraph boundaries the text shows no mark of
        self.stanza_breaks = set()  # offsets of paragraph boundaries between two stanzas
        self.last_verse = False

    def add_unit(self, text, kind, marked=True, verse=False):
        if self.letters:
            self.bounds[len(self.letters)] = kind
            if not marked:
                self.unmarked.add(len(self.letters))
            if kind == "P" and verse and self.last_verse:
                self.stanza_breaks.add(len(self.letters))
        self.last_verse = verse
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
    for unit in units:
        stream.add_unit(*unit)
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
    as_lines: int = 0  # paragraph boundaries found as the start of a line of a block
    true_marked: int = 0
    found_marked: int = 0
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
        for name in ("true_p", "found_p", "as_lines", "true_marked", "found_marked", "invented_p", "true_l", "found_l", "invented_l",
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
        if kind == "O":
            continue
        if kind == "P":
            # A paragraph shown as a line of a block starts a line of its own, and a reader sees it
            # apart; two stanzas are apart only with the gap between them.
            apart = found == "P" or (found == "L" and offset not in truth.stanza_breaks)
            marked = offset not in truth.unmarked
            s.true_p += 1
            s.true_marked += marked
            s.found_p += apart
            s.found_marked += apart and marked
            s.as_lines += apart and found == "L"
            if not apart:
                s.wrong.append("%s: paragraph missed (%s%s): %s" % (label, found or "joined", "" if marked else ", unmarked",
                                                                   context(truth.letters, offset)))
        else:
            s.true_l += 1
            if found:
                s.found_l += 1
            else:
                s.wrong.append("%s: line missed: %s" % (label, context(truth.letters, offset)))
    for offset, kind in got.bounds.items():
        true = truth.bounds.get(offset)
        if true == "O":
            continue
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
    epubs = os.path.join(os.path.dirname(os.path.abspath(corpus)), "epub")
    moby = epub_items(os.path.join(epubs, "idpf-moby-dick.epub"), ["OPS/chapter_%03d.xhtml" % k for k in range(1, 60)], 300)
    holmes = epub_items(os.path.join(epubs, "standardebooks-the-adventures-of-sherlock-holmes.epub"),
                        ["epub/text/%s.xhtml" % n for n in ("a-scandal-in-bohemia", "the-redheaded-league", "a-case-of-identity")],
                        400, gutenberg_style=True)
    ru = [Item("heading", "Отцы и дети")] + russian_paragraphs(corpus, "ruslit-turgenev-otcy-i-deti.utf8.txt", "utf-8", 700)
    ru2 = russian_paragraphs(corpus, "ruslit-chekhov-anna-na-shee.CONVERTED-koi8r.txt", "koi8-r", 400)
    ja = japanese_paragraphs(corpus)
    zh = chinese_paragraphs()

    paradise = corpus_file(corpus, "gutenberg-20-paradise-lost.txt")
    licence = license_paragraphs(paradise)
    prose = [("en", en), ("moby", moby), ("holmes", holmes), ("licence", licence), ("ru", ru), ("ru2", ru2)]
    paradise_body = body_between(paradise, "BOOK I.", "THE END.")
    sonnets = corpus_file(corpus, "gutenberg-1041-shakespeare-sonnets.txt")
    sonnets_body = body_between(sonnets, "THE SONNETS", "End of Project Gutenberg")
    onegin = corpus_file(corpus, "ruslit-pushkin-evgeniy-onegin.CONVERTED-utf16le-bom.txt", "utf-16")
    real_verse = [("paradise", verse_of_lines(paradise_body)), ("sonnets", verse_of_lines(sonnets_body)),
                  ("onegin", verse_of_lines(onegin.split("\n"), notes="Примечания"))]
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
    family("prose fold -w 60 (cut words, real fold)", [("en", en), ("holmes", holmes)],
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
    print("%-58s %6s %5s %7s %7s %7s %5s %6s %7s %7s %6s %5s %5s" % (
        "family", "para", "unmkd", "found%", "marked%", "inv%", "asL", "lines", "found%", "inv%", "joins", "space", "hyph"))
    for name, s in rows:
        whole = s.true_p + s.true_l
        print("%-58s %6d %5d %7.2f %7.2f %7.2f %5d %6d %7.2f %7.2f %6d %5d %5d%s" % (
            name, s.true_p, s.unmarked, percent(s.found_p, s.true_p), percent(s.found_marked, s.true_marked),
            percent(s.invented_p, whole) if whole else 0, s.as_lines,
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
