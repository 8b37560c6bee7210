#pragma once

#include <QWidget>

// The second tab, "自定义抢购": the user's own product links.
class ZiQiangPage : public QWidget
{
    Q_OBJECT

public:
    explicit ZiQiangPage(QWidget *parent = nullptr);
};
