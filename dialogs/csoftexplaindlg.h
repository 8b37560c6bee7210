#pragma once

#include "dialogs/localpagedialog.h"

// "使用介绍": how to use the program, from the page "explain".
class CSoftExplainDlg final : public LocalPageDialog
{
    Q_OBJECT

public:
    explicit CSoftExplainDlg(QWidget *parent = nullptr);
};
