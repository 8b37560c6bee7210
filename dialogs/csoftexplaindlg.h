#pragma once

#include "dialogs/localpagedialog.h"

// "使用介绍": how to use the program, from the page "explain".
class CSoftExplainDlg final : public LocalPageDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(CSoftExplainDlg)

public:
    explicit CSoftExplainDlg(QWidget *parent = nullptr);
};
