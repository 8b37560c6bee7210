/*
 * Declares a dialog whose constructor builds all its content and whose mouse handlers turn a
 * left-button press into a window drag.
 */
#pragma once

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;

// The about box: title, slogan, version and web site, draggable by its face.
class AboutUsDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(AboutUsDialog)

public:
    explicit AboutUsDialog(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    static constexpr int kMaxValueWidth = 320;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_sloganLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_siteLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    bool m_pressed = false;
    // Pointer position relative to the window's top-left corner at the last press, in pixels.
    QPoint m_dragOffset;
};
