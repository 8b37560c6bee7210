#pragma once

class QCheckBox;
class QPushButton;
class QWidget;

// The custom tab's column beside its table: the help text and the buttons,
// which the page connects.
struct ZiSideColumn
{
    QWidget *widget = nullptr;
    QPushButton *add = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *clear = nullptr;
    QPushButton *rush = nullptr;
    QPushButton *pause = nullptr;
    QCheckBox *keepWaiting = nullptr;
};

ZiSideColumn buildZiSideColumn(QWidget *parent);
