/*
 * Builds the side column as one tree of widgets and returns plain pointers to those a caller has
 * to reach. Nothing is connected here, so the buttons and the check box have no effect until the
 * caller wires them. Ownership runs through Qt parents up to the given parent, and the returned
 * struct owns nothing.
 */
#include "custom/zisidecolumn.h"

#include "common/commonsk.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZiSideColumn buildZiSideColumn(QWidget *parent)
{
    ZiSideColumn built;
    CommonSk *sk = CommonSk::instance();
    auto *side = new QWidget(parent);
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);

    auto *helpBox = new QGroupBox(QStringLiteral("使用说明"), side);
    auto *helpLayout = new QVBoxLayout(helpBox);
    auto *help = new QLabel(QStringLiteral("1:增加链接，在商品链接一列\r\n"
                                           "里添加需要抢购的商品网址,\r\n"
                                           "申请状态和商品状态无需改变。\r\n"
                                           "2:然后点击抢购即可。"),
        helpBox);
    help->setTextFormat(Qt::PlainText);
    helpLayout->addWidget(help);
    // The stretch factors 1, 3 and 3 share out the column's height: of 700 pixels the help box
    // gets about 100 and each button box about 300, as far as their minimum sizes allow.
    column->addWidget(helpBox, 1);

    // Styled buttons all carry the skin's object name "okButton"; tests find
    // them by their captions.
    auto makeButton = [&](const QString &text, QWidget *box) {
        auto *button = new QPushButton(text, box);
        sk->styleButton(button, QSize(175, 25));
        return button;
    };
    auto *linkBox = new QGroupBox(QStringLiteral("商品链接"), side);
    auto *linkLayout = new QVBoxLayout(linkBox);
    built.add = makeButton(QStringLiteral("增加"), linkBox);
    built.remove = makeButton(QStringLiteral("删除"), linkBox);
    built.clear = makeButton(QStringLiteral("清空所有"), linkBox);
    linkLayout->addWidget(built.add);
    linkLayout->addWidget(built.remove);
    linkLayout->addWidget(built.clear);
    column->addWidget(linkBox, 3);

    auto *runBox = new QGroupBox(QStringLiteral("抢购"), side);
    auto *runLayout = new QVBoxLayout(runBox);
    built.rush = makeButton(QStringLiteral("抢购"), runBox);
    built.pause = makeButton(QStringLiteral("暂停"), runBox);
    built.keepWaiting = new QCheckBox(QStringLiteral("开启待追加"), runBox);
    built.keepWaiting->setObjectName(QStringLiteral("keepWaitingBox"));
    runLayout->addWidget(built.rush);
    runLayout->addWidget(built.pause);
    runLayout->addWidget(built.keepWaiting);
    column->addWidget(runBox, 3);
    // The other pointers in the struct are descendants of this widget and die with it.
    built.widget = side;
    return built;
}
