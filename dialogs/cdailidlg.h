#pragma once

#include "dialogs/localpagedialog.h"

// "代理合作": the agent-cooperation page, from the page "daili".
class CDailiDlg final : public LocalPageDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(CDailiDlg)

public:
    explicit CDailiDlg(QWidget *parent = nullptr);
};
