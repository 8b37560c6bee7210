#pragma once

#include <QWidget>

// The row of dialog entries under the title bar.
class ToolWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ToolWidget(QWidget *parent = nullptr);
};
