#pragma once

#include <QList>
#include <QString>

// What the custom tab says about the links the user types and the rows it
// shows, as prompt texts: widget-free, so tests call it directly.
namespace customlinks {

QString addFailedPrompt();
QString foreignLinkPrompt();
QString duplicatePrompt();
// A change refused while the stored list is not read in full.
QString listIncompletePrompt();

// Why a typed or edited link cannot be kept, as the prompt says it; empty
// when it can. A link is loaded in the signed-in browser, so it must be a
// web address besides naming the site (domainLabel).
QString linkRefusal(const QString &link, const QString &domainLabel);

// "第2、5行": rows numbered from 1.
QString rowListText(const QList<int> &rows);

} // namespace customlinks
