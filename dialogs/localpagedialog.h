#pragma once

#include <QDialog>
#include <QUrl>

class QTextBrowser;

// A dialog showing one HTML file from the program folder; its links open in the
// desktop's browser, never inside the dialog.
class LocalPageDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(LocalPageDialog)

public:
    QTextBrowser *browser() const { return m_browser; }

public Q_SLOTS:
    void anchorClickedSlot(const QUrl &url);

protected:
    LocalPageDialog(const QString &fileName, const QString &iconName, const QSize &size, QWidget *parent);

private:
    QTextBrowser *m_browser = nullptr;
};
