#pragma once
// CMeterView: one output's level meter on the output page. It shows the
// last image the page composed for it (the scale with the unlit top shaded)
// and takes no mouse input, so moves and clicks over it reach the page.
#include <QImage>
#include <QWidget>

class CMeterView : public QWidget {
    Q_OBJECT
public:
    explicit CMeterView(QWidget* parent = nullptr);
    void ShowImage(const QImage& image);
    const QImage& Shown() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
