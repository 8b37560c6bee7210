/*
 * Fixes the row's height at 70 pixels and leaves its width free.
 */
#include "kit/toolwidget.h"

ToolWidget::ToolWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(70);
}
