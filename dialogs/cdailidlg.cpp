/*
 * Hands LocalPageDialog a name, an icon, a size and the parent.
 */
#include "dialogs/cdailidlg.h"

CDailiDlg::CDailiDlg(QWidget *parent)
    : LocalPageDialog(QStringLiteral("daili"), QStringLiteral("daili.ico"), QSize(424, 340), parent)
{
}
