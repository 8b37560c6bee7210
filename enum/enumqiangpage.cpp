#include "enum/enumqiangpage.h"

EnumQiangPage::EnumQiangPage(QWidget *parent)
    : QWidget(parent)
{
}
