// The real question and input boxes: Chinese standard buttons once Qt's
// translation is loaded, and the default button a question asks for.

#include "common/commonsk.h"
#include "support/testmain.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

// Each test arranges its inspector first and then makes a call that blocks until the box closes.
class TestCommonSk : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init() { failOnUnexpectedWarnings(); }
    void questionButtons_data();
    void questionButtons();
    void inputButtonsAreChinese();

private:
    // Runs inspect on the modal box that the next call opens, then closes it.
    void whenModalOpens(std::function<void(QWidget *)> inspect);
};

void TestCommonSk::initTestCase()
{
    // A failure here makes Qt Test skip the test functions, so captions are not compared without
    // the translation.
    QVERIFY2(CommonSk::installQtTranslation(qApp), "qtbase_zh_CN.qm is missing: scripts/setup installs it");
}

// Call this before the blocking call: the timer fires inside the box's own event loop. The inspect
// function has to close the box itself, or the blocked call does not return.
void TestCommonSk::whenModalOpens(std::function<void(QWidget *)> inspect)
{
    auto *poll = new QTimer(this);
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [poll, inspect] {
        QWidget *box = QApplication::activeModalWidget();
        if (!box)
            return;
        // Stopping first keeps a later tick from inspecting twice. deleteLater is needed because
        // this lambda belongs to the timer and is still running.
        poll->stop();
        poll->deleteLater();
        inspect(box);
    });
    poll->start();
}

void TestCommonSk::questionButtons_data()
{
    QTest::addColumn<int>("defaultAnswer");
    QTest::addColumn<bool>("enterGives");
    QTest::newRow("Yes by default") << int(CommonSk::DefaultAnswer::Yes) << true;
    QTest::newRow("No by default") << int(CommonSk::DefaultAnswer::No) << false;
}

void TestCommonSk::questionButtons()
{
    QFETCH(int, defaultAnswer);
    QFETCH(bool, enterGives);
    // Capturing this by reference works because askQuestion returns after the inspector has run.
    QStringList captions;
    whenModalOpens([&captions](QWidget *widget) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        QVERIFY(box);
        for (QAbstractButton *button : box->buttons())
            captions << button->text();
        // Enter presses the default button.
        QTest::keyClick(box, Qt::Key_Return);
    });
    const bool answer = CommonSk::instance()->askQuestion(
        QStringLiteral("提示"), QStringLiteral("是否暂停？"), nullptr, CommonSk::DefaultAnswer(defaultAnswer));
    QCOMPARE(answer, enterGives);
    // Button order can differ between platforms, so the captions are sorted by code point: 否
    // (U+5426) comes before 是 (U+662F).
    captions.sort();
    QCOMPARE(captions, (QStringList{QStringLiteral("否(&N)"), QStringLiteral("是(&Y)")}));
}

void TestCommonSk::inputButtonsAreChinese()
{
    QStringList captions;
    whenModalOpens([&captions](QWidget *widget) {
        auto *buttons = widget->findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        captions << buttons->button(QDialogButtonBox::Ok)->text() << buttons->button(QDialogButtonBox::Cancel)->text();
        buttons->button(QDialogButtonBox::Cancel)->click();
    });
    // Cancel gives nullopt, which a caller can tell from an empty text.
    QCOMPARE(CommonSk::instance()->askText(QStringLiteral("增加"), QStringLiteral("链接:"), nullptr), std::nullopt);
    QCOMPARE(captions, (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
}

VANTREL_TEST_MAIN(TestCommonSk)
#include "tst_commonsk.moc"
