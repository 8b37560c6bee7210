/*
 * Fixes the page name, icon and size that LocalPageDialog receives.
 */
#include "dialogs/csoftexplaindlg.h"

CSoftExplainDlg::CSoftExplainDlg(QWidget *parent)
    : LocalPageDialog(QStringLiteral("explain"), QStringLiteral("explain.ico"), QSize(546, 188), parent)
{
}
