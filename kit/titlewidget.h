#pragma once

#include <QWidget>

#include <functional>

class PushButton2;
class QLabel;

// The frameless main window's title bar: title text, minimise, maximise or
// restore, and close. A double click on the bar maximises or restores too.
class TitleWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TitleWidget)

public:
    explicit TitleWidget(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Asked before the close entry ends the process; false keeps it running.
    void setCloseGuard(std::function<bool()> guard);
    // The window is maximised: the middle entry offers to restore it.
    void setMaximized(bool maximized);

Q_SIGNALS:
    void sigShowMin();
    // The maximise entry, or a double click on the bar: maximise, or restore when maximised.
    void sigToggleMaximize();

public Q_SLOTS:
    // Ends the process at once with status -1.
    void slotCloseApp();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    static constexpr int kMaxTitleWidth = 600;
    QString m_title;
    QLabel *m_titleLabel = nullptr;
    PushButton2 *m_maxButton = nullptr;
    std::function<bool()> m_closeGuard;
};
