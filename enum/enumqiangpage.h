#pragma once

#include <QWidget>

// The first tab, "枚举抢购": collected products and the rush-apply run over them.
class EnumQiangPage : public QWidget
{
    Q_OBJECT

public:
    explicit EnumQiangPage(QWidget *parent = nullptr);
};
