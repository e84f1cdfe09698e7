#pragma once

#include <QLabel>

/// A one-line label whose text, too long for its width, is cut in the middle (its start and
/// its end stay readable) and shows whole in its tooltip.
class TElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    /// The text as drawn at the current width.
    QString ShownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
