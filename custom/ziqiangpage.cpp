#include "custom/ziqiangpage.h"

ZiQiangPage::ZiQiangPage(QWidget *parent)
    : QWidget(parent)
{
}
