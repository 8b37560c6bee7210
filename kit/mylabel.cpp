/*
 * Lets QLabel finish its own release handling, then emits clicked() whichever button was released.
 */
#include "kit/mylabel.h"

#include <QMouseEvent>

void MyLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    Q_EMIT clicked();
}
