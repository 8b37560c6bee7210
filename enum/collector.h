#pragma once

#include <QList>
#include <QString>

// The choices and input checks of a collection, apart from the page that
// shows them (the addresses are the site's: site/listpageaddress.h).
namespace collector {

// The "分类" choices, in button id order (the id is the category code).
constexpr int kCategoryCount = 10;
QString categoryName(int id);

// Sort code of a "排序方式" radio (ids 0 to 4): "0", "1", "3", "5", "7"; empty
// for any other id. Choosing a radio's second combo entry gives its code + 1.
QString sortCodeForRadio(int radioId);
QString sortCodeForSecondEntry(int radioId);

// A page field as a number: decimal, anything else (blank, text, beyond an int) 0.
int pageNumber(const QString &field);

struct PageRange
{
    int first = 0;
    int last = 0;
    QString error; // the message to show; empty when the range can be collected
};
PageRange checkPageRange(const QString &firstField, const QString &lastField);

// The pages that could not be read, for the message that ends a collection:
// "第2-4、7页", neighbours joined into runs. A long list stops after
// kMaxListedRuns runs and gives the count: "第1、3、…、19页等共30页".
constexpr int kMaxListedRuns = 10;
QString pageListText(QList<int> pages);

// How a collection ended.
struct CollectionEnd
{
    int fetched = 0; // pages asked for
    QList<int> failedPages; // of those, the ones that could not be read
    QString firstAddress; // the first page's address
    int added = 0; // products added to the table
    bool stopped = false; // ended by "停止采集" before the last page
};

// The message that ends a collection: the completion message (or, when the
// user stopped it, that it stopped) with the number of products added, naming
// the failed pages when some failed; when every page asked for failed, that
// the site could not be reached, naming the first page's address.
QString collectionEndMessage(const CollectionEnd &end);

} // namespace collector
