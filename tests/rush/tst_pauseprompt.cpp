// "暂停" on either tab over an empty table: the tab pauses its own run only,
// so with that run idle there is nothing to pause, whatever the other tab's
// run does.

#include "common/commonsk.h"
#include "core/productstore.h"
#include "custom/ziqiangpage.h"
#include "enum/enumqiangpage.h"
#include "rush/applyturns.h"
#include "rush/rushapplystate.h"
#include "rush/tabrun.h"

#include "support/fakeapplydriver.h"
#include "support/pagefinders.h"
#include "support/runtable.h"
#include "support/scopedanswers.h"
#include "support/testmain.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestPausePrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { failOnUnexpectedWarnings(); }
    void emptyTableWhileTheOtherTabRuns_data();
    void emptyTableWhileTheOtherTabRuns();
    void oneSessionPromptForBothTabs();

private:
    QTemporaryDir m_dir;
};

void TestPausePrompt::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The custom tab lists the stored links; an empty store lists none.
    const QString base = m_dir.filePath(QStringLiteral("appdata"));
    QVERIFY(QDir().mkpath(base));
    QVERIFY(productstore::initDatabase(base, m_dir.filePath(QStringLiteral("program"))));
}

void TestPausePrompt::cleanupTestCase()
{
    productstore::closeDatabase();
}

void TestPausePrompt::emptyTableWhileTheOtherTabRuns_data()
{
    QTest::addColumn<bool>("enumerated");
    QTest::newRow("enumerated tab, custom run going") << true;
    QTest::newRow("custom tab, enumerated run going") << false;
}

void TestPausePrompt::emptyTableWhileTheOtherTabRuns()
{
    QFETCH(bool, enumerated);
    const ScopedAnswers answers;
    std::unique_ptr<QWidget> page;
    if (enumerated)
        page = std::make_unique<EnumQiangPage>();
    else
        page = std::make_unique<ZiQiangPage>();
    QPushButton *pause = buttonOf(*page, "暂停");
    QVERIFY(pause);

    {
        const RushApplyActiveScope otherTabsRun;
        QVERIFY(rushApplyActive());
        pause->click();
    }

    QCOMPARE(answers.prompts(),
        QStringList{QStringLiteral("提示|<font size=5 color=red><B>表中没有商品信息,无需暂停。</B></font>")});
    QCOMPARE(answers.questions(), QStringList());
}

void TestPausePrompt::oneSessionPromptForBothTabs()
{
    // Both tabs run when the session ends, with no password stored: each run
    // stops, and one box tells of it while it is open.
    QWidget collectedTab;
    QWidget ownTab;
    RunTable collected(RunKind::Enumerated);
    RunTable own(RunKind::Custom);
    collected.addRow(QStringLiteral("a"), QStringLiteral("http://127.0.0.1:9/goods/a.html"));
    own.addRow(QStringLiteral("b"), QStringLiteral("http://127.0.0.1:9/goods/b.html"));
    auto driver = std::make_shared<FakeApplyDriver>();
    driver->setAnswer(QStringLiteral("http://127.0.0.1:9/goods/a.html"), {ApplyDriver::Outcome::SignedOut, QString()});
    driver->setAnswer(QStringLiteral("http://127.0.0.1:9/goods/b.html"), {ApplyDriver::Outcome::SignedOut, QString()});
    ApplyTurns turns;
    RushApplyRun collectedRun(
        collected.table(), RunKind::Enumerated, [] { return 0; }, fakeDriverSource({driver}));
    RushApplyRun ownRun(
        own.table(), RunKind::Custom, [] { return 0; }, fakeDriverSource({driver}));
    for (RushApplyRun *run : {&collectedRun, &ownRun}) {
        run->setSessionKeeper(nullptr);
        run->setApplyTurns(&turns);
    }
    followRun(collectedRun, collectedTab, nullptr, [](bool) {});
    followRun(ownRun, ownTab, nullptr, [](bool) {});
    collectedRun.setAppliedRecordPath(QString());
    ownRun.setAppliedRecordPath(QString());
    QStringList shown;
    // The box stays open, as a modal one does, until both runs have stopped.
    const CommonSk::PromptHandler previous
        = CommonSk::setPromptHandler([&](const QString &, const QString &message, QWidget *) {
              shown << message;
              driveUntil([&] { return !collectedRun.isRunning() && !ownRun.isRunning(); });
              return 0;
          });
    ownRun.run(RunSettings{false});
    collectedRun.run(RunSettings{false});
    QVERIFY(driveUntil([&] { return !collectedRun.isRunning() && !ownRun.isRunning(); }));
    CommonSk::setPromptHandler(previous);
    QCOMPARE(shown, QStringList{signedOutPrompt()});
}

VANTREL_TEST_MAIN(TestPausePrompt)
#include "tst_pauseprompt.moc"
