#pragma once

// The text transforms of CSS applied to a run's text before it is measured: upper and lower case,
// capitals at the start of words, and the full-width forms that set Latin letters, digits and
// punctuation (and half-width katakana and hangul) as wide as the ideographs around them.
//
// Pure; any thread.

#include "content/ContentModel.h"

#include <QString>

namespace TextTransforms {

// text as style transforms it. atWordStart tells whether text starts a word, and on return
// whether what follows it does (a run may end inside a word another run goes on with).
QString applied(const QString& text, const TextStyle& style, bool& atWordStart);

} // namespace TextTransforms
