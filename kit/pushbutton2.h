#pragma once

#include <QPushButton>

// Image button with one picture per state: path, path + "_hover", path + "_pressed".
// Paths carry no extension; the picture is found by probing image extensions.
class PushButton2 : public QPushButton
{
    Q_OBJECT

public:
    enum ImageState { Normal = 0, Hovered = 1, Pressed = 2 };

    explicit PushButton2(QWidget *parent = nullptr);

    void setImagePath(const QString &path);
    QString imagePath() const { return m_imagePath; }
    int imageState() const { return m_state; }

    // The picture file for a path without extension, empty when none is found.
    static QString findPicture(const QString &pathWithoutExtension);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_state = Normal;
    QString m_imagePath;
    bool m_pressArmed = false;
};
