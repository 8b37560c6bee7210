#include "signin/cloginweb.h"

CLoginWeb::CLoginWeb(QWidget *parent)
    : QWidget(parent)
{
}
