#pragma once

#include <QWidget>

// The sign-in panel at the side of the main window.
class CLoginWeb : public QWidget
{
    Q_OBJECT

public:
    explicit CLoginWeb(QWidget *parent = nullptr);
};
