/*
 * Runs textBetween over a table of texts and markers, each row giving the text, the start marker,
 * the end marker and the piece expected between them. Qt Test calls the data function first and
 * then the test once for each row, handing values over by column name, so the names in the two
 * functions must match. A marker that is not found and an empty piece both come out as an empty
 * string.
 */
#include "core/textutil.h"

#include "support/testmain.h"

#include <QTest>

class TestTextUtil : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init before each data row, not once for the whole table.
    void init() { failOnUnexpectedWarnings(); }
    void textBetween_data();
    void textBetween();
};

void TestTextUtil::textBetween_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "x<b>hello</b>"
                           << "<b>"
                           << "</b>"
                           << "hello";
    // The start marker's index must be above 0, so a match at the very beginning gives nothing.
    // That is why rows meant to succeed have a character in front of the marker.
    QTest::newRow("start at position 0 counts as missing") << "<b>hello</b>"
                                                           << "<b>"
                                                           << "</b>"
                                                           << "";
    QTest::newRow("start missing") << "xhello</b>"
                                   << "<b>"
                                   << "</b>"
                                   << "";
    QTest::newRow("end missing") << "x<b>hello"
                                 << "<b>"
                                 << "</b>"
                                 << "";
    // The piece between the markers loses its quotes first, leaving blanks at both ends of "say
    // hi", which are then trimmed. Trimming first would leave the blanks that stand inside the
    // outer quotes.
    QTest::newRow("quotes removed, ends trimmed") << R"(a title=" say "hi" "!)"
                                                  << "title="
                                                  << "!"
                                                  << "say hi";
    QTest::newRow("first occurrences win") << "x[a][b]"
                                           << "["
                                           << "]"
                                           << "a";
    // The end search starts where the start marker begins, so an end marker that
    // is the start marker's own first character is found there and gives nothing.
    QTest::newRow("end search starts at the start marker") << "x<i>-</i>"
                                                           << "<i>"
                                                           << "<"
                                                           << "";
    // The start marker is at 1, so the piece begins at 4. The end marker is found at 5, which
    // gives one character.
    QTest::newRow("end marker found after start") << "x<i>-</i>"
                                                  << "<i>"
                                                  << "</"
                                                  << "-";
    QTest::newRow("adjacent markers give empty") << "x<b></b>"
                                                 << "<b>"
                                                 << "</b>"
                                                 << "";
    QTest::newRow("case-sensitive markers") << "x<B>hello</B>"
                                            << "<b>"
                                            << "</b>"
                                            << "";
    // The end marker is found at 2, inside the start marker and before the piece could begin at 4,
    // so the result is empty.
    QTest::newRow("end inside start marker") << "xabc"
                                             << "abc"
                                             << "b"
                                             << "";
    QTest::newRow("chinese text") << "前<p>抢购成功</p>"
                                  << "<p>"
                                  << "</p>"
                                  << "抢购成功";
    QTest::newRow("empty text") << ""
                                << "<b>"
                                << "</b>"
                                << "";
}

void TestTextUtil::textBetween()
{
    QFETCH(QString, text);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, expected);
    // The leading :: picks the free function; the plain name would find this test method.
    QCOMPARE(::textBetween(text, start, end), expected);
}

VANTREL_GUILESS_TEST_MAIN(TestTextUtil)
#include "tst_textutil.moc"
