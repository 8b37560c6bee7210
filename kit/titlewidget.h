#pragma once

#include <QWidget>

#include <functional>

class QLabel;

// The frameless main window's title bar: title text, minimise and close.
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

Q_SIGNALS:
    void sigShowMin();

public Q_SLOTS:
    // Ends the process at once with status -1.
    void slotCloseApp();

private:
    static constexpr int kMaxTitleWidth = 600;
    QString m_title;
    QLabel *m_titleLabel = nullptr;
    std::function<bool()> m_closeGuard;
};
