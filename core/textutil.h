#pragma once

#include <QString>

// The part of text between the first startMarker and the first endMarker found
// from where startMarker begins, without double quotes and trimmed. A start
// marker at position 0 counts as missing: the site's pages never begin with one,
// and callers rely on the empty result there.
QString textBetween(const QString &text, const QString &startMarker, const QString &endMarker);
